// The argument rules, run against the built binary.
#include <gtest/gtest.h>

#include "e2e/run_qelt.h"

namespace {

using qelt::testing::piped;
using qelt::testing::run_qelt;

TEST(arguments, argument_that_is_not_utf8_is_a_silent_stop) {
  for (const auto& args : {std::vector<std::string>{"\xff"},
                           std::vector<std::string>{"web", "meta\xc3"}}) {
    const auto result = run_qelt(piped(args, "a: 1\n"));
    EXPECT_EQ(result.status, 101);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
  }
}

}  // namespace
