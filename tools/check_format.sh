#!/usr/bin/env bash
# Fails when a C++ source is not as clang-format (.clang-format) would write it.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v clang-format >/dev/null; then
  echo "check_format: clang-format not found, skipped"
  exit 0
fi
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror
echo "check_format: every source is formatted"
