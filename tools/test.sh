#!/usr/bin/env bash
# Builds qelt and runs every test: a release build, then the same tests under
# AddressSanitizer with UndefinedBehaviorSanitizer, then under ThreadSanitizer;
# first, checks that every source is formatted and that includes point down.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc 2>/dev/null || echo 2)
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
tools/install_deps.sh
tools/check_format.sh
tools/check_layers.sh

run_build() {
  local dir=$1
  shift
  cmake -S . -B "$dir" "${generator[@]}" -DQELT_WERROR=ON -DQELT_BUILD_BENCH=OFF "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure --timeout 600
}

run_build build/release -DCMAKE_BUILD_TYPE=Release
run_build build/asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQELT_SANITIZE=address,undefined
run_build build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQELT_SANITIZE=thread
