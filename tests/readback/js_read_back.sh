#!/bin/sh
# Runs js_read_back.cjs with js-yaml and the npm yaml package at the versions
# that js/package-lock.json pins, installed from the npm registry into
# MODULES_DIRECTORY (a folder of the build tree) the first time and again
# when the lock file changes. Exits 77, the skip status, with a note when
# node or npm is missing or the registry cannot be reached.
#
#   js_read_back.sh MODULES_DIRECTORY CASE_WRITER SUITE_DIRECTORY CORPUS_DIRECTORY
set -eu
here=$(cd "$(dirname "$0")" && pwd)
modules=$1
shift

if ! command -v node >/dev/null 2>&1; then
  echo "no node: js-yaml and yaml skipped"
  exit 77
fi
if [ ! -f "$modules/node_modules/yaml/package.json" ] ||
  [ ! -f "$modules/node_modules/js-yaml/package.json" ] ||
  ! cmp -s "$here/js/package-lock.json" "$modules/package-lock.json"; then
  if ! command -v npm >/dev/null 2>&1; then
    echo "no npm to install js-yaml and yaml: skipped"
    exit 77
  fi
  mkdir -p "$modules"
  cp "$here/js/package.json" "$here/js/package-lock.json" "$modules/"
  if ! npm ci --prefix "$modules" --no-audit --no-fund --fetch-retries=1 \
    >"$modules/npm.log" 2>&1; then
    echo "npm could not install js-yaml and yaml (see $modules/npm.log): skipped"
    exit 77
  fi
fi
exec node "$here/js_read_back.cjs" "$modules" "$@"
