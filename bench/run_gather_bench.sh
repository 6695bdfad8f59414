#!/usr/bin/env bash
# Times the gathering of standard input, `cat stream | gather_bench`, against
# the pipe floor, `cat stream | cat > /dev/null`, in one run, and prints both
# as MB/s with their ratio.
#
#   bench/run_gather_bench.sh [SIZE_MB]     (default: 300)
#
# Environment: RUNS (timed runs per command; default 10), BUILD_DIR (default
# build/bench). The stream is generated into build/bench-data/ and reused
# when present. Uses hyperfine when installed (tools/install_deps.sh --bench)
# and takes the median; otherwise times the runs itself and takes the best.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${RUNS:-10}
build_dir=${BUILD_DIR:-build/bench}
data_dir=build/bench-data
size=${1:-300}

generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
cmake -S . -B "$build_dir" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release \
  -DQELT_BUILD_TESTS=OFF -DQELT_BUILD_BENCH=ON >/dev/null
cmake --build "$build_dir" -j 6 --target gather_bench >/dev/null
bench="$build_dir/bench/gather_bench"

stream="$data_dir/stream-${size}mb.yaml"
if [ ! -f "$stream" ]; then
  mkdir -p "$data_dir"
  echo "generating $stream" >&2
  python3 bench/gen_stream.py --size-mb "$size" --out "$stream"
fi
bytes=$(stat -c %s "$stream")

# One run first, to check that everything was gathered and to show memory.
"$bench" <"$stream" 2>&1 >/dev/null | sed 's/^/gather_bench: /'
gathered=$(cat "$stream" | "$bench" 2>&1 >/dev/null)
case $gathered in
  "gathered $bytes bytes"*) ;;
  *) echo "gather_bench did not gather the whole stream: $gathered" >&2; exit 1 ;;
esac

gather_command="cat $stream | $bench 2>/dev/null"
cat_command="cat $stream | cat >/dev/null"

# Prints the seconds of one command: the median under hyperfine, else the
# best of $runs.
seconds_of() {
  local command=$1
  if command -v hyperfine >/dev/null; then
    local json
    json=$(mktemp)
    hyperfine --style none --warmup 2 --runs "$runs" --export-json "$json" \
      "$command" >/dev/null
    python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["results"][0]["median"])' "$json"
    rm -f "$json"
  else
    local best="" start end took
    for ((i = 0; i < runs; i++)); do
      start=$(date +%s%N)
      bash -c "$command"
      end=$(date +%s%N)
      took=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f", (b - a) / 1e9 }')
      if [ -z "$best" ] || awk -v a="$took" -v b="$best" 'BEGIN { exit !(a < b) }'; then
        best=$took
      fi
    done
    echo "$best"
  fi
}

gather_s=$(seconds_of "$gather_command")
cat_s=$(seconds_of "$cat_command")
how=$(command -v hyperfine >/dev/null && echo "median of $runs, hyperfine" || echo "best of $runs")
awk -v bytes="$bytes" -v g="$gather_s" -v c="$cat_s" -v how="$how" 'BEGIN {
  printf "stream: %.0f MB (%s)\n", bytes / 1e6, how
  printf "cat | gather_bench : %8.1f MB/s  (%.3f s)\n", bytes / 1e6 / g, g
  printf "cat | cat          : %8.1f MB/s  (%.3f s)\n", bytes / 1e6 / c, c
  printf "gathering takes %.2fx the time of cat\n", g / c
}'
