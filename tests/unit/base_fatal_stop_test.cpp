#include <gtest/gtest.h>

#include <string>

#include "base/fatal_stop.h"

namespace {

using qelt::base::FatalStop;
using qelt::base::StopKind;

TEST(fatal_stop, fixed_stop_carries_message_kind_and_callers_place) {
  const unsigned line = __LINE__ + 2;
  try {
    qelt::base::stop_fixed("invalid parameter. Type qelt for help");
  } catch (const FatalStop& stop) {
    EXPECT_EQ(stop.kind(), StopKind::fixed);
    EXPECT_EQ(stop.message(), "invalid parameter. Type qelt for help");
    EXPECT_EQ(stop.place().line, line);
    EXPECT_NE(std::string(stop.place().file).find("base_fatal_stop_test.cpp"),
              std::string::npos);
    return;
  }
  FAIL() << "no stop raised";
}

TEST(fatal_stop, composed_stop_is_told_apart_from_fixed) {
  try {
    qelt::base::stop_composed("read failed: " + std::to_string(5));
  } catch (const FatalStop& stop) {
    EXPECT_EQ(stop.kind(), StopKind::composed);
    EXPECT_EQ(stop.message(), "read failed: 5");
    return;
  }
  FAIL() << "no stop raised";
}

int hook_calls = 0;
void counting_hook(const FatalStop&) {
  ++hook_calls;
}

TEST(fatal_stop, report_runs_the_installed_hook_once) {
  hook_calls = 0;
  qelt::base::install_failure_hook(&counting_hook);
  qelt::base::report_stop(
      FatalStop(StopKind::composed, "x", qelt::base::SourcePlace::here()));
  EXPECT_EQ(hook_calls, 1);
  qelt::base::install_failure_hook(nullptr);
}

void raising_hook(const FatalStop& stop) {
  if (stop.kind() == StopKind::fixed) qelt::base::stop_composed("write failed");
}

TEST(fatal_stop_death, stop_inside_the_hook_aborts) {
  EXPECT_DEATH(
      {
        qelt::base::install_failure_hook(&raising_hook);
        qelt::base::report_stop(FatalStop(StopKind::fixed, "boom",
                                          qelt::base::SourcePlace::here()));
      },
      "aborting");
}

}  // namespace
