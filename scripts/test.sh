#!/usr/bin/env bash
# Installs what is missing, builds everything under AddressSanitizer and
# UndefinedBehaviorSanitizer, runs every test, runs the engine, platform,
# automation and download worker tests again under ThreadSanitizer, then
# gives each fuzz target a short run.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/install-deps.sh"
build="${QUORI_TEST_BUILD:-$here/build-test}"
jobs="${QUORI_JOBS:-$(nproc)}"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUORI_SANITIZE=ON
cmake --build "$build" -j "$jobs"
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1"
export LSAN_OPTIONS="suppressions=$here/tests/support/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
cd "$build"
ctest_rc=0
ctest --output-on-failure -j "$jobs" --timeout 300 2>&1 | tee "$build/ctest-output.txt" || ctest_rc=$?

# The drive thread and the firmware download worker against the loop
# thread: the engine, platform and automation tests and the download
# worker's tests again under ThreadSanitizer (their own build in
# build-tsan; a race fails the test it shows up in).
tsan_build="${QUORI_TSAN_BUILD:-$here/build-tsan}"
tsan_rc=0
cmake -S "$here" -B "$tsan_build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUORI_TSAN=ON >/dev/null
cmake --build "$tsan_build" -j "$jobs"
(cd "$tsan_build" && TSAN_OPTIONS="second_deadlock_stack=1" \
   ctest --output-on-failure -j "$jobs" --timeout 300) > "$tsan_build/ctest-output.txt" 2>&1 || tsan_rc=$?
grep -E "WARNING: ThreadSanitizer|SUMMARY: ThreadSanitizer|\*\*\*Failed|tests passed|tests failed" \
  "$tsan_build/ctest-output.txt" || true

# A short smoke run of each fuzz target on its corpus (clang build in
# build-fuzz); scripts/fuzz.sh with no argument runs them for longer.
fuzz_rc=0
fuzz_seconds="${QUORI_FUZZ_SMOKE_SECONDS:-15}"
fuzz_log="$build/fuzz-smoke.txt"
timeout $(( fuzz_seconds * 4 + 900 )) bash "$here/scripts/fuzz.sh" "$fuzz_seconds" 2>&1 | tee "$fuzz_log" || fuzz_rc=$?
fuzz_summary=$(grep -E "^fuzz: [0-9]+ passed, [0-9]+ failed" "$fuzz_log" | tail -1 || true)
echo "fuzz smoke: ${fuzz_summary#fuzz: }${fuzz_summary:+, }exit $fuzz_rc"
echo "thread sanitizer: $(grep -E "tests passed|tests failed" "$tsan_build/ctest-output.txt" | tail -1 || echo "no result"), exit $tsan_rc"
# ctest's summary stays the last line.
grep -E "tests passed|tests failed" "$build/ctest-output.txt" | tail -1 || true
if [ "$ctest_rc" -ne 0 ]; then exit "$ctest_rc"; fi
if [ "$tsan_rc" -ne 0 ]; then exit "$tsan_rc"; fi
exit "$fuzz_rc"
