#!/usr/bin/env bash
# Measures the YAML reader alone: read_stream and libyaml's event parser on
# generated kustomize-like streams held in memory, in one run, as MB/s.
#
#   bench/run_reader_bench.sh [SIZE_MB...]     (default: 30 300)
#
# Environment: RUNS (passes per parser and stream, best one counts; default
# 5), BUILD_DIR (default build/bench). Installs what is missing, generates
# the streams into build/bench-data/ (reused when present) and builds in
# Release.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${RUNS:-5}
build_dir=${BUILD_DIR:-build/bench}
data_dir=build/bench-data
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(30 300)

tools/install_deps.sh --bench

generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
cmake -S . -B "$build_dir" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release \
  -DQELT_BUILD_TESTS=OFF -DQELT_BUILD_BENCH=ON >/dev/null
cmake --build "$build_dir" -j 6 --target reader_bench >/dev/null

streams=()
for size in "${sizes[@]}"; do
  stream="$data_dir/stream-${size}mb.yaml"
  if [ ! -f "$stream" ]; then
    mkdir -p "$data_dir"
    echo "generating $stream" >&2
    python3 bench/gen_stream.py --size-mb "$size" --out "$stream"
  fi
  streams+=("$stream")
done

"$build_dir/bench/reader_bench" --runs "$runs" "${streams[@]}"
