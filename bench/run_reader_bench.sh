#!/usr/bin/env bash
# Measures the YAML reader alone: read_stream and libyaml's event parser on
# generated kustomize-like streams held in memory, and on a Kubernetes List
# as one line of JSON, in one run, as MB/s.
#
#   bench/run_reader_bench.sh [SIZE_MB...]     (default: 30 300)
#
# Environment: RUNS (passes per parser and stream, best one counts; default
# 5), BUILD_DIR (default build/bench), JSON_MB (size of the JSON List;
# default 25, 0 for none). Installs what is missing, generates the inputs
# into build/bench-data/ (reused when present) and builds in Release.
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

json_mb=${JSON_MB:-25}
if [ "$json_mb" != 0 ]; then
  list="$data_dir/list-${json_mb}mb.json"
  if [ ! -f "$list" ]; then
    mkdir -p "$data_dir"
    echo "generating $list" >&2
    /usr/bin/python3 bench/gen_json_list.py --size-mb "$json_mb" --out "$list"
  fi
  streams+=("$list")
fi

"$build_dir/bench/reader_bench" --runs "$runs" "${streams[@]}"
