/*
 * Checks that a stop travels as a thrown exception with its kind, message and failure, and that
 * reporting one calls the installed hook. The raising tests catch the stop and compare its parts;
 * the reporting tests build one by hand and read what the hook left in two globals. Those globals
 * and the hook outlast a test, so each reporting test zeroes the counter first and takes its hook
 * out again.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/fatal_stop.h"

namespace {

using qelt::base::FailureKind;
using qelt::base::FatalStop;
using qelt::base::StopKind;

TEST(fatal_stop, fixed_stop_carries_its_kind_and_message) {
  try {
    qelt::base::stop_fixed(FailureKind::bad_arguments,
                           "invalid parameter. Type qelt for help");
  } catch (const FatalStop& stop) {
    EXPECT_EQ(stop.kind(), StopKind::fixed);
    EXPECT_EQ(stop.failure().kind, FailureKind::bad_arguments);
    EXPECT_EQ(stop.message(), "invalid parameter. Type qelt for help");
    return;
  }
  // Reached only if the call returned without throwing, as the handler leaves the test itself.
  FAIL() << "no stop raised";
}

TEST(fatal_stop, composed_stop_carries_the_failure_whole) {
  try {
    qelt::base::stop_composed(qelt::base::Failure(
        FailureKind::read_failed, "read failed: " + std::to_string(5), 3, 4));
  } catch (const FatalStop& stop) {
    EXPECT_EQ(stop.kind(), StopKind::composed);
    EXPECT_EQ(stop.failure().kind, FailureKind::read_failed);
    EXPECT_EQ(stop.message(), "read failed: 5");
    EXPECT_EQ(stop.failure().line, 3u);
    EXPECT_EQ(stop.failure().column, 4u);
    return;
  }
  FAIL() << "no stop raised";
}

int hook_calls = 0;
FailureKind last_kind = FailureKind::internal;
void counting_hook(const FatalStop& stop) {
  ++hook_calls;
  last_kind = stop.failure().kind;
}

TEST(fatal_stop, report_runs_the_installed_hook_once) {
  hook_calls = 0;
  qelt::base::install_failure_hook(&counting_hook);
  qelt::base::report_stop(FatalStop(
      StopKind::composed, qelt::base::Failure(FailureKind::bad_setting, "x")));
  EXPECT_EQ(hook_calls, 1);
  qelt::base::install_failure_hook(nullptr);
}

// A hook that fails as a failure screen that cannot be written does.
void raising_hook(const FatalStop& stop) {
  ++hook_calls;
  last_kind = stop.failure().kind;
  // Only a fixed stop raises another, and the one raised is composed, so the second run of the
  // hook returns and the chain ends.
  if (stop.kind() == StopKind::fixed) {
    qelt::base::stop_composed(
        qelt::base::Failure(FailureKind::write_failed, "no space"));
  }
}

TEST(fatal_stop, stop_inside_the_hook_is_reported_in_its_place) {
  hook_calls = 0;
  qelt::base::install_failure_hook(&raising_hook);
  qelt::base::report_stop(FatalStop(
      StopKind::fixed, qelt::base::Failure(FailureKind::no_match, "boom")));
  qelt::base::install_failure_hook(nullptr);
  // One run for "boom", one for the write failure raised inside it.
  EXPECT_EQ(hook_calls, 2);
  EXPECT_EQ(last_kind, FailureKind::write_failed);
}

}  // namespace
