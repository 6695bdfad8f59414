#!/usr/bin/env bash
# The hostile inputs, run as users run qelt: keys that crowd the
# unseeded index beside ordinary keys, a 60,000-segment path beside one
# that misses at once, a document of a million and of two million entries
# that each carry an anchor beside the same without anchors (each pair run
# in turn, medians quoted: anchors should cost a bounded factor, the same
# at both sizes); the status,
# time and peak memory of input whose output would grow far past it; and
# what a run under a 300 MiB address space prints when its second match
# does not fit. Then the load benchmark over the same pairs, which leaves
# out gathering, the pump and printing.
#
#   bench/run_hostile_bench.sh
#
# Environment: RUNS (pairs of timed runs, default 11), BUILD_DIR (default
# build/bench). Inputs are generated into build/bench-data/hostile/ and
# reused when present.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${RUNS:-11}
build_dir=${BUILD_DIR:-build/bench}
data_dir=build/bench-data/hostile

generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
cmake -S . -B "$build_dir" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release \
  -DQELT_BUILD_TESTS=OFF -DQELT_BUILD_BENCH=ON >/dev/null
cmake --build "$build_dir" -j 6 --target qelt bench_run_measured \
  qelt_hostile_streams qelt_load_bench >/dev/null

qelt="$build_dir/qelt"
measure="$build_dir/bench/bench_run_measured"
if [ ! -f "$data_dir/large-second.yaml" ] || [ ! -f "$data_dir/entries-2m.yaml" ]; then
  mkdir -p "$data_dir"
  echo "generating the hostile inputs into $data_dir" >&2
  "$build_dir/bench/qelt_hostile_streams" "$data_dir"
fi
report=$(mktemp)
output=$(mktemp)
trap 'rm -f "$report" "$output"' EXIT

# Prints "SECONDS MAX_RSS_KIB STATUS CPU_SECONDS OUTPUT_BYTES" of one run
# of qelt on the input file $1 with the arguments after it.
run_once() {
  local input=$1
  shift
  "$measure" "$report" "$qelt" "$@" <"$input" >"$output" || true
  echo "$(cat "$report") $(stat -c %s "$output")"
}

median() {
  sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}

# Runs two cases in turn $runs times and prints their median seconds and
# the ratio. A case is "LABEL|INPUT|ARGUMENTS..." with | between the words.
paired() {
  local -a first second
  IFS='|' read -r -a first <<<"$1"
  IFS='|' read -r -a second <<<"$2"
  local a=() b=() line
  for ((i = 0; i < runs; i++)); do
    line=$(run_once "${first[@]:1}")
    a+=("${line%% *}")
    line=$(run_once "${second[@]:1}")
    b+=("${line%% *}")
  done
  local ma mb
  ma=$(printf '%s\n' "${a[@]}" | median)
  mb=$(printf '%s\n' "${b[@]}" | median)
  printf '%-34s %8.3f s\n%-34s %8.3f s\n%-34s %8.2f\n' \
    "${first[0]}" "$ma" "${second[0]}" "$mb" "ratio" \
    "$(awk -v a="$ma" -v b="$mb" 'BEGIN { print a / b }')"
}

long_path=$(printf 'a.%.0s' $(seq 1 59999))a

echo "== medians of $runs runs in turn (qelt flood / qelt x PATH)"
paired "50,000 flooding keys|$data_dir/flooding-keys.yaml|flood" \
  "50,000 ordinary keys|$data_dir/ordinary-keys.yaml|flood"
paired "60,000-segment path, 250,000 docs|$data_dir/documents.yaml|x|$long_path" \
  "path missing at once, 250,000 docs|$data_dir/documents.yaml|x|b"
paired "1,000,000 anchored entries|$data_dir/anchors-1m.yaml|x" \
  "1,000,000 entries|$data_dir/entries-1m.yaml|x"
paired "2,000,000 anchored entries|$data_dir/anchors-2m.yaml|x" \
  "2,000,000 entries|$data_dir/entries-2m.yaml|x"

echo
echo "== output far beyond the input (budget: 64 MiB + 64 x input)"
printf '%-26s %10s %8s %9s %12s %s\n' input "input B" seconds "peak MiB" \
  "printed B" status
for name in deep-items deeper-items anchor-copies; do
  read -r seconds rss status _ printed < <(run_once "$data_dir/$name.yaml" flood)
  printf '%-26s %10s %8s %9.1f %12s %s\n' "$name" \
    "$(stat -c %s "$data_dir/$name.yaml")" "$seconds" \
    "$(awk -v r="$rss" 'BEGIN { print r / 1024 }')" "$printed" "$status"
done

echo
echo "== two matches, the second a 150 MB scalar, under prlimit --as=300M"
status=0
prlimit --as=$((300 << 20)) "$qelt" flood <"$data_dir/large-second.yaml" \
  >"$output" || status=$?
echo "printed $(stat -c %s "$output") bytes, status $status"

echo
echo "== loading alone (bench/load_bench.cpp)"
"$build_dir/bench/qelt_load_bench" --search flood \
  "$data_dir/flooding-keys.yaml" "$data_dir/ordinary-keys.yaml"
"$build_dir/bench/qelt_load_bench" --search x --path "$long_path" \
  "$data_dir/documents.yaml"
"$build_dir/bench/qelt_load_bench" --search x --path b "$data_dir/documents.yaml"
