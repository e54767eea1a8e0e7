#!/usr/bin/env bash
# Builds the libFuzzer targets of the link engine, of the console's OPC
# command parser, of the dialogs' replies and of the serial tool's frames
# (clang, AddressSanitizer and UndefinedBehaviorSanitizer) in build-fuzz and
# runs each in turn for the given seconds (600 by default), on all cores but
# three, nice'd.
# New inputs go to build-fuzz/fuzz-work/<target>; a crash, hang or leak
# stops that target with its input in build-fuzz/fuzz-findings/<target>,
# kept there until the next run (keep it in tests/fuzz/corpus/<target>
# once fixed). Exits non-zero when
# any target found something. QUORI_FUZZ_JOBS sets the parallel jobs.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
seconds="${1:-600}"
build="${QUORI_FUZZ_BUILD:-$here/build-fuzz}"
cores=$(nproc)
jobs="${QUORI_FUZZ_JOBS:-$(( cores > 4 ? cores - 3 : 1 ))}"
targets=(fuzz_tcp_stream fuzz_udp_datagram fuzz_remote_reply fuzz_status_page fuzz_opc_command fuzz_dialog_replies fuzz_serial_frame)

"$here/scripts/install-deps.sh"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS=-O1 \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DQUORI_FUZZ=ON >/dev/null
cmake --build "$build" --target "${targets[@]}" -j "$jobs"

# A small quarantine and no fill of fresh blocks: the fuzzer spends its time
# on inputs rather than on page faults; use-after-free is still caught.
export ASAN_OPTIONS="quarantine_size_mb=16:max_malloc_fill_size=0:detect_leaks=1"
export LSAN_OPTIONS="suppressions=$here/tests/support/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export QT_QPA_PLATFORM=offscreen

status=0
passed=0
failed=0
for t in "${targets[@]}"; do
  work="$build/fuzz-work/$t"
  findings="$build/fuzz-findings/$t"
  log="$build/fuzz-work/$t.log"
  rm -rf "$findings"
  mkdir -p "$work" "$findings"
  rc=0
  (cd "$work" && nice -n 10 timeout $((seconds + 120)) "$build/bin/$t" \
     -fork="$jobs" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 \
     -artifact_prefix="$findings/" "$work" "$here/tests/fuzz/corpus/$t") >"$log" 2>&1 || rc=$?
  runs=$(grep -oE '^#[0-9]+' "$log" | tail -1 | tr -d '#' || true)
  echo "$t: ${runs:-0} inputs in ${seconds} s, exit $rc (log: $log)"
  if [ "$rc" -ne 0 ] || [ -n "$(ls -A "$findings")" ]; then
    echo "$t: findings in $findings" >&2
    status=1
    failed=$((failed + 1))
  else
    passed=$((passed + 1))
  fi
done
echo "fuzz: $passed passed, $failed failed"
exit "$status"
