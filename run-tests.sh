#!/usr/bin/env bash
# Builds RAPORIX twice (plain and with the address and undefined-behaviour
# sanitizers) and runs every test in both builds; then the tests whose
# code runs on two threads under the thread sanitizer (build-tsan, that
# test binary alone); then a short pass of the import fuzz target (clang,
# libFuzzer) over a copy of fuzz/corpus, and one of the sheet fuzz target
# over fuzz/sheet_corpus and the test workbook saved by LibreOffice. Every
# build treats a warning as an error (RAPORIX_WERROR).
set -euo pipefail
cd "$(dirname "$0")"
bash tools/deps.sh --test
jobs=$(nproc)

# BUILD_TESTING is named each time: a build directory that ./run-demo.sh
# made without the tests gets them here.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON -DRAPORIX_WERROR=ON >/dev/null
cmake --build build -j"$jobs"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DRAPORIX_SANITIZE=ON -DBUILD_TESTING=ON \
  -DRAPORIX_WERROR=ON >/dev/null
cmake --build build-asan -j"$jobs"
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRAPORIX_TSAN=ON -DBUILD_TESTING=ON \
  -DRAPORIX_WERROR=ON >/dev/null
cmake --build build-tsan -j"$jobs" --target raporix_threads_tests
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRAPORIX_FUZZ=ON \
  -DRAPORIX_WERROR=ON >/dev/null
cmake --build build-fuzz -j"$jobs" --target import_fuzz sheet_fuzz

# A build directory that lists no test is a fault of the build, never a pass.
for dir in build build-asan "build-tsan -L threads"; do
  # shellcheck disable=SC2086 # the directory and its label, as two words
  count=$(ctest --test-dir $dir -N | sed -n 's/^Total Tests: //p')
  [ "${count:-0}" -gt 0 ] || { echo "Tiada ujian dalam $dir." >&2; exit 1; }
done

echo "== ujian (binaan biasa) =="
ctest --test-dir build --output-on-failure -j"$jobs"
echo "== ujian (binaan sanitizer) =="
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp" \
  ctest --test-dir build-asan --output-on-failure -j"$jobs"
echo "== ujian berbenang (binaan thread sanitizer) =="
# Races only: the test that the two parts start on two processors asks
# the scheduler for what the sanitizer's slowed threads do not keep to
# (it runs in the other two builds).
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build-tsan -L threads --output-on-failure -j"$jobs" \
  -E '^SideBySide[.]TheSecondRunsMeanwhileOnAnotherProcessorTakingNoSignals$'
echo "== fuzz (import, 15 s) =="
corpus=$(mktemp -d)
sheets=$(mktemp -d)
trap 'rm -rf "$corpus" "$sheets"' EXIT
cp fuzz/corpus/* "$corpus"
if ! build-fuzz/import_fuzz -max_total_time=15 -timeout=10 -print_final_stats=1 \
  -artifact_prefix=build-fuzz/ "$corpus" >build-fuzz/fuzz.log 2>&1; then
  cat build-fuzz/fuzz.log
  exit 1
fi
grep -E '^Done' build-fuzz/fuzz.log
echo "== fuzz (helaian, 10 s) =="
cp fuzz/sheet_corpus/* tests/platform/sheet/fixtures/*.xlsx "$sheets"
if ! build-fuzz/sheet_fuzz -max_total_time=10 -timeout=10 -print_final_stats=1 \
  -artifact_prefix=build-fuzz/ "$sheets" >build-fuzz/sheet_fuzz.log 2>&1; then
  cat build-fuzz/sheet_fuzz.log
  exit 1
fi
grep -E '^Done' build-fuzz/sheet_fuzz.log
