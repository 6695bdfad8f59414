#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <optional>
#include <string>

#include "app/gather.h"
#include "base/fatal_stop.h"

namespace {

using qelt::app::read_attempt_limit;
using qelt::base::FatalStop;
using qelt::base::StopKind;

// Sets QELT_LIMIT_ATTEMPT for one scope; nullopt unsets it.
class AttemptVariable {
 public:
  explicit AttemptVariable(std::optional<std::string> value) {
    if (value) {
      ::setenv("QELT_LIMIT_ATTEMPT", value->c_str(), 1);
    } else {
      ::unsetenv("QELT_LIMIT_ATTEMPT");
    }
  }
  ~AttemptVariable() { ::unsetenv("QELT_LIMIT_ATTEMPT"); }
  AttemptVariable(const AttemptVariable&) = delete;
  AttemptVariable& operator=(const AttemptVariable&) = delete;
};

TEST(read_attempt_limit, accepted_values) {
  struct Case {
    std::optional<std::string> value;
    std::uint32_t expected;
  };
  const Case cases[] = {
      {std::nullopt, 1500},
      {"1500", 1500},
      {"+20", 20},
      {"0020", 20},
      {"0", 0},
      {"+0", 0},
      {"4294967295", 4294967295U},
      {"000000000000000000000004294967295", 4294967295U},
      {"1", 1},
      // Not UTF-8: counts as unset.
      {"\xff", 1500},
      {"2\xc3", 1500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.value_or("<unset>"));
    const AttemptVariable variable(c.value);
    EXPECT_EQ(read_attempt_limit(), c.expected);
  }
}

TEST(read_attempt_limit, rejected_values_are_composed_stops) {
  constexpr const char* cases[] = {
      "",     "+",        "-1",         "-0",
      "abc",  "12a",      "4294967296", "99999999999999999999",
      " 20",  "20 ",      "2 0",        "20\n",
      "++20", "+-20",     "1_000",      "0x10",
      "1e3",  "\xd9\xa3",  // an Arabic-Indic digit three: valid UTF-8, no ASCII
  };
  for (const char* value : cases) {
    SCOPED_TRACE(value);
    const AttemptVariable variable{std::string(value)};
    try {
      static_cast<void>(read_attempt_limit());
      ADD_FAILURE() << "no stop raised";
    } catch (const FatalStop& stop) {
      EXPECT_EQ(stop.kind(), StopKind::composed);
    }
  }
}

}  // namespace
