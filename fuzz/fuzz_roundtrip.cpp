// Fuzz target: every document that loads is written, the text is loaded
// again, and the two trees must be the same document (a bad value may come
// back a null, a real reading as an integer that integer). Input that is
// not UTF-8 never reaches the loader in the program, so it is left out.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "../tests/unit/writer_roundtrip_check.h"
#include "base/utf8.h"
#include "document/loader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (!qelt::base::is_valid_utf8(input)) return 0;
  const qelt::document::LoadResult loaded =
      qelt::document::load_documents(input);
  if (!loaded.ok()) return 0;
  for (const qelt::document::Node* root : loaded.documents().roots()) {
    if (const auto fault = qelt::testing::round_trip_fault(*root)) {
      std::fprintf(stderr, "round trip fault: %s\n", fault->c_str());
      std::abort();
    }
  }
  return 0;
}
