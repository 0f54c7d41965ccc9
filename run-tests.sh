#!/usr/bin/env bash
# Builds RAPORIX twice (plain and with the address and undefined-behaviour
# sanitizers) and runs every test in both builds.
set -euo pipefail
cd "$(dirname "$0")"
bash tools/deps.sh
jobs=$(nproc)

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DRAPORIX_SANITIZE=ON >/dev/null
cmake --build build-asan -j"$jobs"

echo "== ujian (binaan biasa) =="
ctest --test-dir build --output-on-failure -j"$jobs"
echo "== ujian (binaan sanitizer) =="
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp" \
  ctest --test-dir build-asan --output-on-failure -j"$jobs"
