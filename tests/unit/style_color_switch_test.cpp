#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "style/color_switch.h"

namespace {

using qelt::style::color_switch;
using qelt::style::ColorSwitch;

// Sets a variable for one test and puts the old value back after it.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value, 1);
  }
  ~ScopedVariable() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(color_switch, made_once_shared_by_threads_and_never_changed) {
  const ColorSwitch* seen[2] = {nullptr, nullptr};
  std::thread first([&seen] { seen[0] = &color_switch(); });
  std::thread second([&seen] { seen[1] = &color_switch(); });
  first.join();
  second.join();
  ASSERT_EQ(seen[0], seen[1]);
  const bool was_on = seen[0]->is_on();

  // Whichever way it went, the variables below would now decide the other
  // way on a fresh decision.
  const ScopedVariable force("CLICOLOR_FORCE", was_on ? "0" : "1");
  const ScopedVariable no_color("NO_COLOR", "1");
  const ScopedVariable clicolor("CLICOLOR", "0");
  EXPECT_EQ(&color_switch(), seen[0]);
  EXPECT_EQ(color_switch().is_on(), was_on);
}

}  // namespace
