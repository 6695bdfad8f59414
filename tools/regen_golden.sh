#!/usr/bin/env bash
# Rewrites the stdout and status of golden cases with the built binary.
# Usage: tools/regen_golden.sh [BUILD_DIR] [CASE...]   (default build/dev,
# every case). Read every diff this makes before committing it.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/dev}
shift || true
qelt=$build/qelt
runner=$build/tests/qelt_golden_runner
for tool in "$qelt" "$runner"; do
  if [ ! -x "$tool" ]; then
    echo "regen_golden: $tool is missing; build $build first" >&2
    exit 2
  fi
done
cases=("$@")
if [ ${#cases[@]} -eq 0 ]; then
  for dir in tests/golden/*/; do cases+=("$(basename "$dir")"); done
fi
for name in "${cases[@]}"; do
  dir=tests/golden/$name
  if [ ! -d "$dir" ]; then
    echo "regen_golden: no case $dir" >&2
    exit 2
  fi
  "$runner" "$qelt" "$dir" --regen
done
git status --short tests/golden
