#!/usr/bin/env bash
# Installs what building and testing qelt needs, when it is missing (Debian),
# and says what it installs; through sudo when not run as root.
set -euo pipefail
# With --build, only what building the program takes (CMake and a compiler).
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
need=()
if [ "${1:-}" = "--build" ]; then
  command -v cmake >/dev/null || need+=(cmake)
  command -v g++ >/dev/null || need+=(g++)
  if [ ${#need[@]} -gt 0 ]; then
    echo "install_deps: installing ${need[*]}"
    "${as_root[@]}" apt-get update -qq
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}" >/dev/null
  fi
  exit 0
fi
command -v cmake >/dev/null || need+=(cmake)
command -v ninja >/dev/null || need+=(ninja-build)
command -v g++ >/dev/null || need+=(g++)
command -v clang++ >/dev/null || need+=(clang)
command -v clang-format >/dev/null || need+=(clang-format)
[ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
# The package check: cpack's Debian generator, the man page's lint.
command -v dpkg-shlibdeps >/dev/null || need+=(dpkg-dev)
command -v file >/dev/null || need+=(file)
command -v groff >/dev/null || need+=(groff-base)
command -v lintian >/dev/null || need+=(lintian)
# The arm64 tree: Debian's cross compiler, user-mode QEMU to run what it
# builds, and arm64's GoogleTest from dpkg's arm64 architecture. Not
# libc6:arm64: with it the programs under qemu-aarch64 -L
# /usr/aarch64-linux-gnu find its C library through this machine's
# ld.so.cache and load it with the cross compiler's loader, a mismatch that
# can hang them.
arm64_need=()
command -v aarch64-linux-gnu-g++ >/dev/null || need+=(g++-aarch64-linux-gnu)
command -v qemu-aarch64 >/dev/null || need+=(qemu-user)
[ -f /usr/lib/aarch64-linux-gnu/libgtest.a ] || arm64_need+=(libgtest-dev:arm64)
# The read-back check (readback.pyyaml) and the benchmarks' PyYAML peer.
/usr/bin/python3 -c 'import yaml' 2>/dev/null || need+=(python3-yaml)
# fuzz_differential's second reader (fuzz.differential is skipped without
# it) and the benchmarks' libfyaml peer.
[ -f /usr/include/libfyaml.h ] || need+=(libfyaml-dev)
# The Go read-back check (readback.goyaml): go-yaml v2 and v3, kubectl's
# and kustomize's readers, built offline; without Go's recommended extras.
go_need=()
command -v go >/dev/null || go_need+=(golang-go)
[ -f /usr/share/gocode/src/gopkg.in/yaml.v2/yaml.go ] || go_need+=(golang-gopkg-yaml.v2-dev)
[ -f /usr/share/gocode/src/gopkg.in/yaml.v3/yaml.go ] || go_need+=(golang-gopkg-yaml.v3-dev)
if [ "${1:-}" = "--bench" ]; then
  [ -f /usr/include/yaml.h ] || need+=(libyaml-dev)
  command -v hyperfine >/dev/null || need+=(hyperfine)
  command -v valgrind >/dev/null || need+=(valgrind)
fi
if [ "${1:-}" = "--fuzz" ]; then
  ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1 \
    || need+=(libclang-rt-dev)
fi
if [ ${#arm64_need[@]} -gt 0 ] && ! dpkg --print-foreign-architectures | grep -qx arm64; then
  echo "install_deps: adding dpkg's arm64 architecture (dpkg --add-architecture arm64)"
  "${as_root[@]}" dpkg --add-architecture arm64
fi
need+=("${arm64_need[@]}")
if [ ${#need[@]} -gt 0 ] || [ ${#go_need[@]} -gt 0 ]; then
  echo "install_deps: installing ${need[*]} ${go_need[*]}"
  "${as_root[@]}" apt-get update -qq
  [ ${#need[@]} -eq 0 ] ||
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}" >/dev/null
  [ ${#go_need[@]} -eq 0 ] ||
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
      apt-get install -y -qq --no-install-recommends "${go_need[@]}" >/dev/null
fi
