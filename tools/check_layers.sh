#!/usr/bin/env bash
# Checks that every quoted include in src/ points down the program's layers:
# a file in a folder of src/ (or src/main.cpp) may include files of its own
# folder and of the folders before it in the order below, lowest first, and
# nothing else. Prints what it checked, or names every include that
# points up or at a folder not in the order, and fails. Tests, fuzz targets
# and benchmarks may include anything, and are not checked.
set -euo pipefail
cd "$(dirname "$0")/.."

layers=(base pipin reader document writer style screens app main.cpp)

rank() {
  local i
  for i in "${!layers[@]}"; do
    if [[ ${layers[$i]} == "$1" ]]; then
      echo "$i"
      return
    fi
  done
  echo "-1"
}

status=0
while IFS= read -r line; do
  file=${line%%:*}
  target=$(sed -E 's/.*#include "([^"]+)".*/\1/' <<<"$line")
  from=${file#src/}
  from=${from%%/*}
  to=${target%%/*}
  [[ $to == "$target" ]] && continue  # a file beside it, no folder named
  from_rank=$(rank "$from")
  to_rank=$(rank "$to")
  if ((from_rank < 0 || to_rank < 0)); then
    echo "check_layers: $file includes $target: folder not in the order" >&2
    status=1
  elif ((to_rank > from_rank)); then
    echo "check_layers: $file includes $target, which is above it" >&2
    status=1
  fi
done < <(grep -rn --include='*.h' --include='*.cpp' '^#include "' src)

if ((status == 0)); then
  echo "check_layers: every include points down (${layers[*]})"
fi
exit "$status"
