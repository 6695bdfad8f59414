#!/usr/bin/env bash
# Times the whole program as users run it, `cat FILE | qelt bench-target`,
# beside the pipe floor `cat FILE | cat` (through the default pipe and
# through a 1 MiB one, as qelt widens its own), libyaml's bare event pass
# and the serial path (QELT_THREADS=1), and prints the medians of paired
# runs (each round runs every program once, in turn) with peak memory.
# Parts:
#
#   small     a stream of a few KB (one overlay), under hyperfine
#   stream    a 300 MB kustomize-like stream, on every CPU at hand
#   two-cpus  the same, qelt and libyaml held to two CPUs (taskset -c 0,1)
#   json      a 22 MB one-line JSON List (metadata.name: read all, no match)
#   huge      a 1 GB stream: peak memory, to show that it stays flat
#   peers     a 30 MB stream beside the libfyaml and PyYAML filters
#             (PEERS_MB sets its size: the peers take minutes on 300 MB)
#
#   bench/run_e2e_bench.sh [PART...]     (default: every part)
#
# Environment: RUNS (paired rounds; default 5), BUILD_DIR (default
# build/bench), SIZE_MB (default 300), JSON_MB (default 22), HUGE_MB
# (default 1000), PEERS_MB (default 30). Streams are generated into
# build/bench-data/ and reused when present. tools/install_deps.sh --bench
# installs the peers' libraries and hyperfine; a peer that is missing is
# skipped.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${RUNS:-5}
build_dir=${BUILD_DIR:-build/bench}
data_dir=build/bench-data
parts=("$@")
[ ${#parts[@]} -gt 0 ] || parts=(small stream two-cpus json huge peers)

generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
cmake -S . -B "$build_dir" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release \
  -DQELT_BUILD_TESTS=OFF -DQELT_BUILD_BENCH=ON >/dev/null
cmake --build "$build_dir" -j 6 >/dev/null

qelt="$build_dir/qelt"
measure="$build_dir/bench/bench_run_measured"
# cat through a 1 MiB pipe, the size qelt gives its own input pipe.
wide_cat="$build_dir/bench/bench_wide_pipe 1048576 cat"
libyaml="$build_dir/bench/bench_peer_libyaml_events"
libfyaml="$build_dir/bench/bench_peer_libfyaml_filter"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The stream of a kind and size, generated on first use.
stream_file() {
  local kind=$1 size=$2 file
  case $kind in
    yaml) file="$data_dir/stream-${size}mb.yaml" ;;
    json) file="$data_dir/list-${size}mb.json" ;;
  esac
  if [ ! -f "$file" ]; then
    mkdir -p "$data_dir"
    echo "generating $file" >&2
    local flags=()
    [ "$kind" = json ] && flags=(--json-list)
    python3 bench/gen_stream.py --size-mb "$size" "${flags[@]}" --out "$file"
  fi
  echo "$file"
}

# Whether every program a command names is there.
available() {
  local word
  for word in $1; do
    case $word in
      *bench_peer_* | *bench_wide_pipe) [ -x "$word" ] || return 1 ;;
      python3) python3 -c 'import yaml; yaml.CSafeLoader' 2>/dev/null || return 1 ;;
    esac
  done
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

rows=()
# Runs each "name|command" entry once per round, in turn, on file, under
# $wrap (taskset, say). Adds one row per program: median seconds and MB/s,
# the ratio to cat, the median peak memory (of the command alone).
wrap=""
paired() {
  local part=$1 file=$2
  shift 2
  local bytes entries=() name command i
  bytes=$(stat -c %s "$file")
  for entry in "$@"; do
    command=${entry#*|}
    if available "$command"; then
      entries+=("$entry")
    else
      echo "skipping ${entry%%|*}: not built or not installed" >&2
    fi
  done
  for ((i = 0; i < runs; i++)); do
    for entry in "${entries[@]}"; do
      name=${entry%%|*}
      command=${entry#*|}
      local key=${name//[^a-zA-Z0-9]/_}
      # shellcheck disable=SC2086  # the command is split on purpose
      # A program that stops reading early ends cat with a broken pipe.
      cat "$file" | $wrap "$measure" "$work/report" $command >"$work/out-$key" 2>/dev/null || true
      cat "$work/report" >>"$work/times-$key"
      if [ "$name" != cat ] && [[ $name == qelt* ]] &&
        [ "$part" != json ] && ! grep -q '^  name: bench-target$' "$work/out-$key"; then
        echo "$name did not print the bench-target document" >&2
      fi
    done
  done
  local cat_seconds=""
  for entry in "${entries[@]}"; do
    name=${entry%%|*}
    local key=${name//[^a-zA-Z0-9]/_}
    local seconds rss status
    seconds=$(awk '{ print $1 }' "$work/times-$key" | median)
    rss=$(awk '{ print $2 }' "$work/times-$key" | median)
    status=$(awk '{ print $3 }' "$work/times-$key" | sort -u | tr '\n' ' ')
    rm -f "$work/times-$key"
    [ "$name" = cat ] && cat_seconds=$seconds
    rows+=("$(awk -v part="$part" -v name="$name" -v b="$bytes" -v s="$seconds" \
      -v c="${cat_seconds:-0}" -v r="$rss" -v st="$status" 'BEGIN {
        ratio = c > 0 ? sprintf("%.2f", s / c) : "-"
        printf "| %-9s | %-22s | %7.0f MB | %8.3f | %8.1f | %6s | %8.1f | %6.2f | %s|",
          part, name, b / 1e6, s, b / 1e6 / s, ratio, r / 1024, r * 1024 / b, st }')")
  done
}

for part in "${parts[@]}"; do
  case $part in
    small)
      file=$(stream_file yaml 0.005)
      if command -v hyperfine >/dev/null; then
        # Rounds of hyperfine runs, the commands in turn, so that a busy
        # moment of the machine weighs on every command alike; the median
        # of the rounds' medians counts.
        small=("cat $file | cat >/dev/null"
          "cat $file | $qelt bench-target >/dev/null"
          "cat $file | QELT_THREADS=1 $qelt bench-target >/dev/null")
        for ((i = 0; i < runs; i++)); do
          for c in 0 1 2; do
            hyperfine --style none --warmup 10 --runs 100 \
              --export-json "$work/small-$c-$i.json" "${small[$c]}" >/dev/null 2>&1
          done
        done
        python3 - "$work" "$runs" <<'PY'
import json, statistics, sys
work, runs = sys.argv[1], int(sys.argv[2])
names = ["cat | cat", "cat | qelt", "cat | qelt (QELT_THREADS=1)"]
medians = [statistics.median(
    json.load(open("%s/small-%d-%d.json" % (work, c, i)))["results"][0]["median"]
    for i in range(runs)) for c in range(3)]
for name, m in zip(names, medians):
    print("small stream (5.9 KB): %-28s median %.2f ms  (%.2f x cat)"
          % (name, m * 1e3, m / medians[0]))
PY
      else
        echo "skipping small: hyperfine not installed" >&2
      fi
      ;;
    stream)
      file=$(stream_file yaml "${SIZE_MB:-300}")
      paired stream "$file" \
        "cat|cat" \
        "cat, 1 MiB pipe|$wide_cat" \
        "qelt|$qelt bench-target" \
        "qelt, QELT_THREADS=1|env QELT_THREADS=1 $qelt bench-target" \
        "libyaml event pass|$libyaml"
      ;;
    two-cpus)
      file=$(stream_file yaml "${SIZE_MB:-300}")
      wrap="taskset -c 0,1"
      paired two-cpus "$file" \
        "cat|cat" \
        "cat, 1 MiB pipe|$wide_cat" \
        "qelt, 2 CPUs|$qelt bench-target" \
        "libyaml, 2 CPUs|$libyaml"
      wrap=""
      ;;
    json)
      file=$(stream_file json "${JSON_MB:-22}")
      paired json "$file" \
        "cat|cat" \
        "qelt|$qelt bench-target" \
        "qelt, QELT_THREADS=1|env QELT_THREADS=1 $qelt bench-target" \
        "libyaml event pass|$libyaml"
      ;;
    huge)
      file=$(stream_file yaml "${HUGE_MB:-1000}")
      runs_before=$runs
      runs=1
      paired huge "$file" \
        "cat|cat" \
        "qelt|$qelt bench-target" \
        "qelt, QELT_THREADS=1|env QELT_THREADS=1 $qelt bench-target"
      runs=$runs_before
      ;;
    peers)
      file=$(stream_file yaml "${PEERS_MB:-30}")
      paired peers "$file" \
        "cat|cat" \
        "cat, 1 MiB pipe|$wide_cat" \
        "qelt|$qelt bench-target" \
        "libyaml event pass|$libyaml" \
        "libfyaml filter|$libfyaml bench-target" \
        "PyYAML C filter|python3 bench/peers/pyyaml_filter.py bench-target"
      ;;
    *)
      echo "unknown part: $part" >&2
      exit 2
      ;;
  esac
done

echo
echo "Medians of $runs paired rounds (the huge part: one round)."
echo
echo "| part      | program                | stream    | seconds  | MB/s     | x cat  | RSS MiB  | RSS/in | status |"
echo "|-----------|------------------------|-----------|----------|----------|--------|----------|--------|--------|"
printf '%s\n' "${rows[@]}"
