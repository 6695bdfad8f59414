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

# run_build DIR CMAKE-ARGS...; with target and tests set, builds only that
# target and runs only the tests whose names match tests.
run_build() {
  local dir=$1
  shift
  cmake -S . -B "$dir" "${generator[@]}" -DQELT_WERROR=ON -DQELT_BUILD_BENCH=OFF "$@" >/dev/null
  cmake --build "$dir" -j "$jobs" ${target:+--target "$target"}
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure --timeout 600 ${tests:+-R "$tests"}
}

run_build build/release -DCMAKE_BUILD_TYPE=Release
# The reader's byte-at-a-time paths, under its own tests, the suite and the fuzz corpora.
target=reader_tests tests='^(read_stream|Parser|BlockScalarText|append_escape|trim_trailing_blanks|suite|fuzz)\.' \
  run_build build/novector -DCMAKE_BUILD_TYPE=Release -DQELT_NO_VECTOR=ON
run_build build/asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQELT_SANITIZE=address,undefined
run_build build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQELT_SANITIZE=thread
