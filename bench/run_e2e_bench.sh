#!/usr/bin/env bash
# Times the whole program as users run it, `cat stream | qelt bench-target`,
# on generated kustomize-like streams, beside peers doing the same job with
# general YAML libraries, all in one run, and prints MB/s and peak memory.
#
#   bench/run_e2e_bench.sh [SIZE_MB...]     (default: 30 300)
#
# Environment: RUNS (timed runs per program and stream, best one counts;
# default 3), BUILD_DIR (default build/bench). Streams are generated into
# build/bench-data/ and reused when present. tools/install_deps.sh --bench
# installs the peers' libraries; a peer whose library is missing is skipped.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${RUNS:-3}
build_dir=${BUILD_DIR:-build/bench}
data_dir=build/bench-data
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(30 300)

generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
cmake -S . -B "$build_dir" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release \
  -DQELT_BUILD_TESTS=OFF -DQELT_BUILD_BENCH=ON >/dev/null
cmake --build "$build_dir" -j 6 >/dev/null

qelt="$build_dir/qelt"
measure="$build_dir/bench/bench_run_measured"
report=$(mktemp)
output=$(mktemp)
trap 'rm -f "$report" "$output"' EXIT

# name, then the command; a command whose program is absent is left out.
programs=(
  "cat (pipe floor)|cat"
  "qelt|$qelt bench-target"
  "libyaml event pass|$build_dir/bench/bench_peer_libyaml_events"
  "libfyaml filter|$build_dir/bench/bench_peer_libfyaml_filter bench-target"
  "PyYAML C filter|python3 bench/peers/pyyaml_filter.py bench-target"
)
available() {
  case $1 in
    *bench_peer_*) [ -x "${1%% *}" ] ;;
    python3*) python3 -c 'import yaml; yaml.CSafeLoader' 2>/dev/null ;;
    *) return 0 ;;
  esac
}

# Prints "SECONDS MAX_RSS_KIB STATUS" of the best of $runs runs.
measure_best() {
  local stream=$1 command=$2 best="" line
  for ((i = 0; i < runs; i++)); do
    # shellcheck disable=SC2086  # the command is split on purpose
    # A program that stops reading early ends cat with a broken pipe.
    cat "$stream" | "$measure" "$report" $command >"$output" || true
    line=$(cat "$report")
    if [ -z "$best" ] || awk -v a="${line%% *}" -v b="${best%% *}" \
      'BEGIN { exit !(a < b) }'; then
      best=$line
    fi
  done
  echo "$best"
}

rows=()
summary=()
declare -A speed
for size in "${sizes[@]}"; do
  stream="$data_dir/stream-${size}mb.yaml"
  if [ ! -f "$stream" ]; then
    mkdir -p "$data_dir"
    echo "generating $stream" >&2
    python3 bench/gen_stream.py --size-mb "$size" --out "$stream"
  fi
  bytes=$(stat -c %s "$stream")
  for entry in "${programs[@]}"; do
    name=${entry%%|*}
    command=${entry#*|}
    if ! available "$command"; then
      echo "skipping $name: not built or not installed" >&2
      continue
    fi
    echo "timing $name on $stream" >&2
    read -r seconds rss_kib status < <(measure_best "$stream" "$command")
    if [ "$name" = qelt ] && ! grep -q '^  name: bench-target$' "$output"; then
      echo "qelt did not print the bench-target document (status $status)" >&2
      status="$status, no match printed"
    fi
    mbps=$(awk -v b="$bytes" -v s="$seconds" 'BEGIN { printf "%.1f", b / 1e6 / s }')
    rss_mib=$(awk -v r="$rss_kib" 'BEGIN { printf "%.1f", r / 1024 }')
    rss_ratio=$(awk -v r="$rss_kib" -v b="$bytes" 'BEGIN { printf "%.2f", r * 1024 / b }')
    speed["$name|$size"]=$mbps
    [ "$name" = qelt ] && rss_ratio_qelt=$rss_ratio
    rows+=("$(printf '| %-20s | %6s MB | %8s | %11s | %9s | %s |' \
      "$name" "$size" "$mbps" "$rss_mib" "$rss_ratio" "$status")")
  done
  if [ -n "${speed[qelt|$size]:-}" ] && [ -n "${speed[libyaml event pass|$size]:-}" ]; then
    summary+=("$size MB: qelt runs $(awk -v q="${speed[qelt|$size]}" \
      -v l="${speed[libyaml event pass|$size]}" 'BEGIN { printf "%.1f", q / l }') times the libyaml event pass (target: 6 or more), peak memory $rss_ratio_qelt of the input (target: 1.5 or less)")
  fi
done

echo
echo "| program              | stream    | MB/s     | max RSS MiB | RSS/input | status |"
echo "|----------------------|-----------|----------|-------------|-----------|--------|"
printf '%s\n' "${rows[@]}"
echo
printf '%s\n' "${summary[@]}"
