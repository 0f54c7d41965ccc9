#!/usr/bin/env bash
# Runs clang-tidy with the checks of .clang-tidy over the tree's own
# sources (src, tests, tools, bench, fuzz), compiled as BUILD_DIR compiles
# them (its compile_commands.json; default build), and ends with the count
# of findings by check. Not part of the test command: the tree is not yet
# clean. Exit 1 when there is a finding.
#   [TIDY_JOBS=N] tools/tidy.sh [BUILD_DIR] [FILE_REGEX]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
# The layer probe that must not compile is left out.
files=${2:-"^$root/(?!tests/layers/upward_include)(src|tests|tools|bench|fuzz)/"}
[ -f "$build/compile_commands.json" ] || {
  echo "tidy: $build/compile_commands.json tiada; jalankan cmake -S . -B $build dahulu." >&2
  exit 2
}
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# The headers of the tree, also where the build's include roots link them.
# Colours stripped: clang-tidy colours its output even into a file.
run-clang-tidy -quiet -p "$build" -j "${TIDY_JOBS:-$(nproc)}" -header-filter="^$root/" "$files" \
  2>/dev/null | sed 's/\x1b\[[0-9;]*m//g' >"$log" || true
grep -v '^clang-tidy\|^[0-9]* warnings\? generated\|^Suppressed\|^Use -header-filter' "$log" || true
echo "== temuan mengikut semakan =="
grep -oE '^/[^ ]+:[0-9]+:[0-9]+: (warning|error): .* \[[a-z.,-]+\]$' "$log" | sort -u |
  sed -E 's/.*\[([^]]+)\]$/\1/' | sort | uniq -c | sort -rn
count=$(grep -oE '^/[^ ]+:[0-9]+:[0-9]+: (warning|error): ' "$log" | sort -u | wc -l)
echo "$count temuan."
[ "$count" -eq 0 ]
