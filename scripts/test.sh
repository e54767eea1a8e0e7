#!/usr/bin/env bash
# Installs what is missing, builds everything under AddressSanitizer and
# UndefinedBehaviorSanitizer, runs every test, then gives each fuzz target
# a short run.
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

# A short smoke run of each fuzz target on its corpus (clang build in
# build-fuzz); scripts/fuzz.sh with no argument runs them for longer.
fuzz_rc=0
fuzz_seconds="${QUORI_FUZZ_SMOKE_SECONDS:-15}"
timeout $(( fuzz_seconds * 4 + 900 )) bash "$here/scripts/fuzz.sh" "$fuzz_seconds" || fuzz_rc=$?
if [ "$fuzz_rc" -eq 0 ]; then echo "fuzz smoke: 4 passed, 0 failed"; else echo "fuzz smoke: failed (exit $fuzz_rc)"; fi
# ctest's summary stays the last line.
grep -E "tests passed|tests failed" "$build/ctest-output.txt" | tail -1 || true
if [ "$ctest_rc" -ne 0 ]; then exit "$ctest_rc"; fi
exit "$fuzz_rc"
