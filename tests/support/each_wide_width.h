// Runs a check once with each width of block this machine's wide scans
// have: for the tests of the scans that come in more than one width (the
// boundary search and the UTF-8 check), which must agree at every width.
#pragma once

#include <gtest/gtest.h>

#include "base/wide_scan.h"
#include "base/wide_scan32.h"

namespace qelt::testing {

/// Runs check once with each width (32 bytes with AVX2, and 16), or once
/// when the tests run byte at a time; then goes back to the widest.
template <typename Check>
void for_each_width(Check check) {
  using base::WideWidth;
  if (base::wide_scans() == base::WideScans::off) {
    check();
    return;
  }
  for (const WideWidth width : {WideWidth::bytes32, WideWidth::bytes16}) {
    if (!base::set_wide_width(width)) continue;
    SCOPED_TRACE(width == WideWidth::bytes32 ? "32 bytes" : "16 bytes");
    check();
  }
  // Back to the widest, which the machine chose (16 where it lacks 32).
  static_cast<void>(base::set_wide_width(WideWidth::bytes32));
}

}  // namespace qelt::testing
