// The unit tests' main(). With QELT_TEST_SCANS=bytes in the environment the
// scans of 16 and 8 bytes at a time are off, so that the tests of the
// scanning code run the byte-at-a-time loops too (ctest runs those tests
// both ways). Only the tests read this variable; the program never does.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

#include "base/wide_scan.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const char* scans = std::getenv("QELT_TEST_SCANS");
  if (scans != nullptr && std::string_view(scans) == "bytes") {
    qelt::base::set_wide_scans(qelt::base::WideScans::off);
  }
  return RUN_ALL_TESTS();
}
