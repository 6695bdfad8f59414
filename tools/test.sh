#!/usr/bin/env bash
# Builds qelt and runs every test: first, checks that every source is
# formatted, that includes point down and that the man page reads cleanly;
# then a GCC release build, with its Debian package unpacked, run and passed
# through lintian; a clang release build; the same tests under
# AddressSanitizer with UndefinedBehaviorSanitizer, then under
# ThreadSanitizer; an arm64 cross build whose tests and package run under
# qemu-aarch64; and a build and install without GoogleTest, as a user who
# only wants the program makes it. Build trees under build/ are reused from
# run to run.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc 2>/dev/null || echo 2)
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
tools/install_deps.sh
tools/check_format.sh
tools/check_layers.sh

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() {
  echo "test.sh: $*" >&2
  exit 1
}

lint=$(groff -man -ww -z doc/qelt.1 2>&1)
[ -z "$lint" ] || fail "the man page has warnings:"$'\n'"$lint"

# run_build DIR CMAKE-ARGS...; with target and tests set, builds only that
# target and runs only the tests whose names match tests.
run_build() {
  local dir=$1
  shift
  cmake -S . -B "$dir" "${generator[@]}" -DQELT_WERROR=ON -DQELT_BUILD_TESTS=ON \
    -DQELT_BUILD_BENCH=OFF -DQELT_BUILD_FUZZ=ON -DQELT_BUILD_READBACK=ON "$@" >/dev/null
  cmake --build "$dir" -j "$jobs" ${target:+--target "$target"}
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure --timeout 600 ${tests:+-R "$tests"}
}

# The packages of a built tree: the .deb, unpacked as dpkg would install it,
# holds a qelt that prints what the tree's own qelt prints for the sample
# stream, and the version CMake's project gives; lintian finds no error or
# warning in it; the .tar.gz holds the program and its man page.
# check_package DIR [EMULATOR...]: a cross tree's programs run under the
# emulator given.
check_package() {
  local dir=$1 unpacked=$scratch/deb version
  shift
  local run=("$@")
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$dir/CMakeCache.txt")
  rm -rf "$dir/packages" "$unpacked"
  cpack --config "$dir/CPackConfig.cmake" -G "DEB;TGZ" -B "$dir/packages" >/dev/null
  local debs=("$dir"/packages/*.deb) tars=("$dir"/packages/*.tar.gz)
  [ ${#debs[@]} -eq 1 ] && [ ${#tars[@]} -eq 1 ] ||
    fail "cpack made ${#debs[@]} .deb and ${#tars[@]} .tar.gz packages"
  [ "$(tar -tzf "${tars[0]}" | grep -cE '/(bin/qelt|share/man/man1/qelt\.1\.gz)$')" -eq 2 ] ||
    fail "${tars[0]} lacks bin/qelt or its man page"
  local deb=${debs[0]}
  dpkg-deb -x "$deb" "$unpacked"
  [ -f "$unpacked/usr/share/man/man1/qelt.1.gz" ] || fail "$deb has no man page"
  dpkg-deb -f "$deb" Depends | grep -q libc6 || fail "$deb has no Depends"
  cat examples/stream.yaml | "${run[@]}" "$dir/qelt" web >"$scratch/built.out"
  cat examples/stream.yaml | "${run[@]}" "$unpacked/usr/bin/qelt" web >"$scratch/unpacked.out"
  cmp "$scratch/built.out" "$scratch/unpacked.out" ||
    fail "the packaged qelt prints otherwise than the built one"
  [ -s "$scratch/built.out" ] || fail "qelt printed nothing for the sample"
  [ -n "$version" ] && [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] ||
    fail "$deb's version is not CMake's project version '$version'"
  [ "$("${run[@]}" "$unpacked/usr/bin/qelt" --version)" = "qelt $version" ] ||
    fail "the packaged qelt's --version is not CMake's project version '$version'"
  if command -v lintian >/dev/null; then
    local report linted=0
    report=$(lintian --fail-on error,warning "$deb" 2>&1) || linted=$?
    report=$(grep -v '^running with root privileges' <<<"$report" || true)
    [ "$linted" -eq 0 ] || fail "lintian rejects $deb:"$'\n'"$report"
    echo "lintian $(basename "$deb"): ${report:-no error or warning}"
  else
    echo "lintian is not installed: $(basename "$deb") not linted"
  fi
  echo "package check: $(basename "$deb") runs, $(basename "${tars[0]}") holds it"
}

# No GoogleTest at all: a plain configure, build and install must still
# succeed and install the program and its man page.
check_plain_install() {
  local dir=build/plain prefix=$scratch/prefix
  cmake -S . -B "$dir" "${generator[@]}" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON >/dev/null
  cmake --build "$dir" -j "$jobs"
  cmake --install "$dir" --prefix "$prefix" >/dev/null
  [ -x "$prefix/bin/qelt" ] && [ -f "$prefix/share/man/man1/qelt.1.gz" ] ||
    fail "the install without GoogleTest lacks bin/qelt or share/man/man1/qelt.1.gz"
  echo "plain install check: bin/qelt and share/man/man1/qelt.1.gz installed"
}

run_build build/release -DCMAKE_BUILD_TYPE=Release
check_package build/release
run_build build/clang -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=clang++
run_build build/asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQELT_SANITIZE=address,undefined
run_build build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQELT_SANITIZE=thread
# arm64, with Debian's cross compiler: the unit, end-to-end, golden and suite
# tests and the fuzz replays run under qemu-aarch64, as does its package.
run_build build/arm64 -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
check_package build/arm64 qemu-aarch64 -L /usr/aarch64-linux-gnu
check_plain_install
