#!/usr/bin/env bash
# Times the whole program as users run it, `cat FILE | qelt NAME`, beside
# the pipe's floor (`cat FILE | cat` through the default 64 KiB pipe, and
# through a 1 MiB pipe, as qelt widens its own: the fair floor), libyaml's
# bare event pass and the serial path (QELT_THREADS=1), and prints the
# medians of paired runs (each round runs every program once, in turn) with
# peak memory. Parts:
#
#   small      a 500 KB kustomize-like stream with one match, with none, and
#              with about 56% of its documents matching, under hyperfine
#   callgrind  user-space instructions per input byte on the serial path
#              (QELT_THREADS=1) and libyaml's, counted by callgrind: the
#              figure that a busy machine does not move
#   stream     a 300 MB stream on every CPU at hand, with a match and without
#   two-cpus   the same, qelt and the peers held to two CPUs (taskset -c 0,1;
#              the cat that feeds them is not), beside the program's reading
#              alone (the pump and the UTF-8 check, gather_bench --pieces):
#              the floor under any search
#   file       the 300 MB stream as a regular file on standard input
#              (`qelt NAME < FILE`), on 6 CPUs and on every CPU, beside
#              cat reading it to /dev/null
#   threads    the thread curve: QELT_THREADS from 1 to one past the CPUs
#              and the default, on 2, 4, 6 and every CPU (taskset); then the
#              default and the curve's best count again, in pairs
#   json       a 22 MB one-line JSON List (metadata.name: read all, no match)
#   bigdoc     one large document, a 49 MB pretty-printed JSON List: the
#              default against one thread
#   huge       a 1 GB stream: peak memory, to show that it stays flat
#   peers      a 30 MB stream beside the libfyaml and PyYAML filters
#              (PEERS_MB sets its size: the peers take minutes on 300 MB)
#
#   bench/run_e2e_bench.sh [PART...]     (default: every part)
#
# Environment: RUNS (paired rounds; default 5), FIRST_CPU (the CPUs that
# taskset names start here, default 0: CPUs below it are left to other
# work, and "every CPU" is every one from it), BUILD_DIR (default
# build/bench), QELT (the qelt to time; default the one built there, say
# another build's for a before-and-after), SIZE_MB (default 300), SMALL_MB (default 0.5), CALLGRIND_MB
# (default 3), THREAD_CPUS (default "2 4 6 all"), JSON_MB (default 22),
# HUGE_MB (default 1000), PEERS_MB (default 30). Streams are generated into
# build/bench-data/ and reused when present. tools/install_deps.sh --bench
# installs the peers' libraries, hyperfine and valgrind; a peer or a tool
# that is missing is skipped.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${RUNS:-5}
first_cpu=${FIRST_CPU:-0}
build_dir=${BUILD_DIR:-build/bench}
data_dir=build/bench-data
parts=("$@")
[ ${#parts[@]} -gt 0 ] ||
  parts=(small callgrind stream two-cpus file threads json bigdoc huge peers)

generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
cmake -S . -B "$build_dir" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release \
  -DQELT_BUILD_TESTS=OFF -DQELT_BUILD_BENCH=ON >/dev/null
cmake --build "$build_dir" -j 6 >/dev/null

qelt=${QELT:-$build_dir/qelt}
measure="$build_dir/bench/bench_run_measured"
libyaml="$build_dir/bench/bench_peer_libyaml_events"
libfyaml="$build_dir/bench/bench_peer_libfyaml_filter"
wide_cat="$build_dir/bench/bench_wide_pipe_cat"
reading="$build_dir/bench/gather_bench --pieces"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The stream of a kind and size, generated on first use. shared: about 56%
# of the documents in the namespace bench-shared; pretty: one JSON List
# document indented by two spaces, of about size MB.
stream_file() {
  local kind=$1 size=$2 file
  case $kind in
    yaml) file="$data_dir/stream-${size}mb.yaml" ;;
    shared) file="$data_dir/stream-${size}mb-shared.yaml" ;;
    json) file="$data_dir/list-${size}mb.json" ;;
    pretty) file="$data_dir/list-${size}mb-pretty.json" ;;
  esac
  if [ ! -f "$file" ]; then
    mkdir -p "$data_dir"
    echo "generating $file" >&2
    case $kind in
      yaml) python3 bench/gen_stream.py --size-mb "$size" --out "$file" ;;
      shared) python3 bench/gen_stream.py --size-mb "$size" --shared-share 0.56 \
        --out "$file" ;;
      json) python3 bench/gen_stream.py --size-mb "$size" --json-list --out "$file" ;;
      # The indented text is about twice what the generator counts.
      pretty) python3 bench/gen_json_list.py --size-mb "$(awk -v s="$size" \
        'BEGIN { print s / 2.06 }')" --indent 2 --out "$file" ;;
    esac
  fi
  echo "$file"
}

# Whether every program a command names is there.
available() {
  local word
  for word in $1; do
    case $word in
      *bench_peer_* | *bench_wide_* | *gather_bench) [ -x "$word" ] || return 1 ;;
      python3) python3 -c 'import yaml; yaml.CSafeLoader' 2>/dev/null || return 1 ;;
    esac
  done
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

rows=()
notes=()  # the parts' own tables and lines, printed after the main table
# Runs each "name|command" entry once per round, in turn, on file, under
# $wrap (taskset, say). Adds one row per program: median seconds and MB/s,
# the ratios to the entries named "cat" (64 KiB pipe) and "cat, 1 MiB
# pipe", the median processor time (user and system, all threads) and
# peak memory, both of the command alone (not of the cat that feeds it).
# Every CPU from first_cpu on; nothing to say when that is all of them.
every=""
[ "$first_cpu" -gt 0 ] && every="taskset -c $first_cpu-$(($(nproc) - 1))"
wrap=$every
from_file=""  # set: each command reads file as its standard input, no pipe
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
      # What a floor (cat) copies goes to /dev/null: writing a file of
      # hundreds of MB would be timed instead of the pipe.
      local out=/dev/null
      [[ $name == qelt* ]] && out="$work/out-$key"
      if [ -n "$from_file" ]; then
        $wrap "$measure" "$work/report" $command <"$file" >"$out" 2>/dev/null || true
      else
        cat "$file" | $wrap "$measure" "$work/report" $command >"$out" 2>/dev/null || true
      fi
      cat "$work/report" >>"$work/times-$key"
      if [[ $command == *" bench-target" ]] && [[ $name == qelt* ]] &&
        [ "$part" != json ] && [ "$part" != bigdoc ] &&
        ! grep -q '^  name: bench-target$' "$work/out-$key"; then
        echo "$name did not print the bench-target document" >&2
      fi
    done
  done
  local cat_seconds="" wide_seconds=""
  for entry in "${entries[@]}"; do
    name=${entry%%|*}
    local key=${name//[^a-zA-Z0-9]/_}
    local seconds rss cpu status
    seconds=$(awk '{ print $1 }' "$work/times-$key" | median)
    rss=$(awk '{ print $2 }' "$work/times-$key" | median)
    cpu=$(awk '{ print $4 }' "$work/times-$key" | median)
    status=$(awk '{ print $3 }' "$work/times-$key" | sort -u | tr '\n' ' ')
    rm -f "$work/times-$key"
    [ "$name" = cat ] && cat_seconds=$seconds
    [ "$name" = "cat, 1 MiB pipe" ] && wide_seconds=$seconds
    rows+=("$(awk -v part="$part" -v name="$name" -v b="$bytes" -v s="$seconds" \
      -v c="${cat_seconds:-0}" -v w="${wide_seconds:-0}" -v r="$rss" \
      -v cpu="$cpu" -v st="$status" 'BEGIN {
        ratio = c > 0 ? sprintf("%.2f", s / c) : "-"
        wide = w > 0 ? sprintf("%.2f", s / w) : "-"
        printf "| %-9s | %-26s | %8.1f MB | %8.3f | %8.1f | %6s | %7s | %8.3f | %8.1f | %6.2f | %s|",
          part, name, b / 1e6, s, b / 1e6 / s, ratio, wide, cpu, r / 1024, r * 1024 / b, st }')")
  done
}

# The small stream's commands, as "name|shell command" entries, timed by
# hyperfine in rounds (every command's runs in turn, so that a busy moment
# weighs on each alike); the median of the rounds' medians counts.
hyperfine_rounds() {
  local title=$1 bytes=$2
  shift 2
  local i c entries=("$@")
  for ((i = 0; i < runs; i++)); do
    for ((c = 0; c < ${#entries[@]}; c++)); do
      hyperfine --style none --warmup 10 --runs 60 -i \
        --export-json "$work/small-$c-$i.json" "${entries[$c]#*|}" >/dev/null 2>&1
    done
  done
  local names=()
  for entry in "${entries[@]}"; do names+=("${entry%%|*}"); done
  while IFS= read -r line; do notes+=("$line"); done < <(
    python3 - "$work" "$runs" "$title" "$bytes" "${names[@]}" <<'PY'
import json, statistics, sys
work, runs, title, size = sys.argv[1], int(sys.argv[2]), sys.argv[3], int(sys.argv[4])
names = sys.argv[5:]
medians = [statistics.median(
    json.load(open("%s/small-%d-%d.json" % (work, c, i)))["results"][0]["median"]
    for i in range(runs)) for c in range(len(names))]
cat = dict(zip(names, medians))
floor, wide = cat.get("cat"), cat.get("cat, 1 MiB pipe")
print()
print("%s (%.0f KB), medians of %d hyperfine rounds:" % (title, size / 1e3, runs))
print()
print("| program                                  | ms      | x cat  | x cat1M |")
print("|------------------------------------------|---------|--------|---------|")
for name, m in zip(names, medians):
    print("| %-40s | %7.2f | %6s | %7s |" % (
        name, m * 1e3, "%.2f" % (m / floor) if floor else "-",
        "%.2f" % (m / wide) if wide else "-"))
match, none = cat.get("qelt, 56% matching"), cat.get("qelt, same stream, no match")
if match and none:
    print()
    print("56%% of the documents matching: %.2f x the time of no match" % (match / none))
PY
  )
}

# User-space instructions of one command on file (callgrind, deterministic).
# A search that finds nothing ends with status 101, which is fine here.
instructions() {
  local file=$1
  shift
  { valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" <"$file" \
    2>&1 >/dev/null || true; } | awk '/refs:/ { gsub(",", "", $NF); print $NF }'
}

for part in "${parts[@]}"; do
  case $part in
    small)
      file=$(stream_file yaml "${SMALL_MB:-0.5}")
      shared=$(stream_file shared "${SMALL_MB:-0.5}")
      if command -v hyperfine >/dev/null; then
        hyperfine_rounds "small stream" "$(stat -c %s "$file")" \
          "cat|cat $file | cat >/dev/null" \
          "cat, 1 MiB pipe|cat $file | $wide_cat >/dev/null" \
          "qelt, one match|cat $file | $qelt bench-target >/dev/null" \
          "qelt, no match|cat $file | $qelt no-such-name >/dev/null" \
          "qelt, one match, QELT_THREADS=1|cat $file | QELT_THREADS=1 $qelt bench-target >/dev/null" \
          "qelt, 56% matching|cat $shared | $qelt bench-shared metadata.namespace >/dev/null" \
          "qelt, same stream, no match|cat $shared | $qelt no-such-namespace metadata.namespace >/dev/null" \
          "libyaml event pass|cat $file | $libyaml >/dev/null"
      else
        echo "skipping small: hyperfine not installed" >&2
      fi
      ;;
    callgrind)
      if ! command -v valgrind >/dev/null; then
        echo "skipping callgrind: valgrind not installed" >&2
        continue
      fi
      file=$(stream_file yaml "${CALLGRIND_MB:-3}")
      shared=$(stream_file shared "${CALLGRIND_MB:-3}")
      bytes=$(stat -c %s "$file")
      notes+=("" "User-space instructions per input byte (callgrind; the serial path, QELT_THREADS=1):" "")
      notes+=("| program                                  | instructions   | per byte |")
      notes+=("|------------------------------------------|----------------|----------|")
      for entry in "qelt, one match|$file|bench-target" \
        "qelt, no match|$file|no-such-name" \
        "qelt, 56% matching|$shared|bench-shared metadata.namespace" \
        "libyaml event pass|$file|"; do
        IFS='|' read -r name input query <<<"$entry"
        if [[ $name == libyaml* ]]; then
          [ -x "$libyaml" ] || continue
          count=$(instructions "$input" "$libyaml")
        else
          # shellcheck disable=SC2086  # the query is split on purpose
          count=$(QELT_THREADS=1 instructions "$input" "$qelt" $query)
        fi
        notes+=("$(awk -v n="$name" -v c="$count" -v b="$(stat -c %s "$input")" \
          'BEGIN { printf "| %-40s | %14d | %8.2f |", n, c, c / b }')")
      done
      unset bytes
      ;;
    stream)
      file=$(stream_file yaml "${SIZE_MB:-300}")
      paired stream "$file" \
        "cat|cat" \
        "cat, 1 MiB pipe|$wide_cat" \
        "qelt|$qelt bench-target" \
        "qelt, no match|$qelt no-such-name" \
        "qelt, QELT_THREADS=1|env QELT_THREADS=1 $qelt bench-target" \
        "libyaml event pass|$libyaml"
      ;;
    two-cpus)
      file=$(stream_file yaml "${SIZE_MB:-300}")
      wrap="taskset -c $first_cpu,$((first_cpu + 1))"
      paired two-cpus "$file" \
        "cat|cat" \
        "cat, 1 MiB pipe|$wide_cat" \
        "reading alone, 2 CPUs|$reading" \
        "qelt, 2 CPUs|$qelt bench-target" \
        "qelt, 2 CPUs, no match|$qelt no-such-name" \
        "libyaml, 2 CPUs|$libyaml"
      wrap=$every
      ;;
    file)
      file=$(stream_file yaml "${SIZE_MB:-300}")
      from_file=1
      for cpus in 6 all; do
        [ "$cpus" = all ] && cpus=$(($(nproc) - first_cpu))
        [ "$cpus" -le "$(($(nproc) - first_cpu))" ] || continue
        wrap="taskset -c $first_cpu-$((first_cpu + cpus - 1))"
        paired "file, $cpus" "$file" \
          "cat, file to /dev/null|cat" \
          "qelt, file|$qelt bench-target" \
          "qelt, file, no match|$qelt no-such-name"
      done
      from_file=""
      wrap=$every
      ;;
    threads)
      file=$(stream_file yaml "${SIZE_MB:-300}")
      at_hand=$(nproc)
      for cpus in ${THREAD_CPUS:-2 4 6 all}; do
        [ "$cpus" = all ] && cpus=$((at_hand - first_cpu))
        [ "$cpus" -le "$((at_hand - first_cpu))" ] || continue
        wrap="taskset -c $first_cpu-$((first_cpu + cpus - 1))"
        entries=("qelt, default|$qelt bench-target")
        for ((count = 1; count <= cpus + 1; count++)); do
          entries+=("qelt, QELT_THREADS=$count|env QELT_THREADS=$count $qelt bench-target")
        done
        rows_before=${#rows[@]}
        paired "$cpus CPUs" "$file" "${entries[@]}"
        # The best count of the curve; the smallest of many noisy medians
        # is lucky more often than not, so the default and that count are
        # timed again, alone in pairs, and that ratio is the one quoted.
        best=$(printf '%s\n' "${rows[@]:$rows_before}" | awk -F'|' '
          { name = $3; gsub(/^ +| +$/, "", name); s = $5 + 0
            if (name != "qelt, default" && (best == "" || s < best)) { best = s; count = name } }
          END { sub(/.*=/, "", count); print count }')
        rows_before=${#rows[@]}
        runs_before=$runs
        runs=$((runs * 3))
        paired "$cpus, pair" "$file" \
          "qelt, default|$qelt bench-target" \
          "qelt, QELT_THREADS=$best|env QELT_THREADS=$best $qelt bench-target"
        runs=$runs_before
        notes+=("$(printf '%s\n' "${rows[@]:$rows_before}" | awk -F'|' -v cpus="$cpus" -v best="$best" '
          { name = $3; gsub(/^ +| +$/, "", name); s = $5 + 0
            if (name == "qelt, default") d = s; else b = s }
          END { printf "%s CPUs: the default %.3f s, the curve'"'"'s best (QELT_THREADS=%s) %.3f s, timed again in pairs: %.2f x the best\n",
                  cpus, d, best, b, d / b }')")
      done
      wrap=$every
      ;;
    json)
      file=$(stream_file json "${JSON_MB:-22}")
      paired json "$file" \
        "cat|cat" \
        "cat, 1 MiB pipe|$wide_cat" \
        "qelt|$qelt bench-target" \
        "qelt, QELT_THREADS=1|env QELT_THREADS=1 $qelt bench-target" \
        "libyaml event pass|$libyaml"
      ;;
    bigdoc)
      file=$(stream_file pretty 49)
      paired bigdoc "$file" \
        "cat|cat" \
        "cat, 1 MiB pipe|$wide_cat" \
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
        "cat, 1 MiB pipe|$wide_cat" \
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
echo "x cat: the time over cat | cat's through the default 64 KiB pipe; x cat1M:"
echo "over cat's through a 1 MiB pipe, as qelt widens its own (the fair floor)."
echo
echo "CPU s: the command's own processor time, user and system, all threads."
echo
echo "| part      | program                    | stream      | seconds  | MB/s     | x cat  | x cat1M | CPU s    | RSS MiB  | RSS/in | status |"
echo "|-----------|----------------------------|-------------|----------|----------|--------|---------|----------|----------|--------|--------|"
printf '%s\n' "${rows[@]}"
for line in "${notes[@]}"; do echo "$line"; done
