#!/usr/bin/env bash
# Builds the benchmarks in Release (a build folder of their own, no
# sanitizers, no tests), runs every scenario against the control, the
# baseline server and the broker a user would pick instead (mosquitto, with
# one subscriber), and prints the table; its last line sums the run up in
# key=value pairs. Options are passed to quoribench (e.g. --dtus=5000,
# --scenarios=compare). Each run stops itself after --time-limit seconds
# (300 by default).
#
# "scripts/bench.sh console [options]" runs the console's benchmark instead
# (quorideskbench: the console's data event rate with its main window
# shown, and a burst's delay to another DTU's heartbeat reply; its options
# are listed in bench/console/ConsoleBenchMain.cpp).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build="${QUORI_BENCH_BUILD:-$here/build-bench}"
cmake_release() {
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORI_SANITIZE=OFF -DQUORI_TESTS=OFF >/dev/null
}
if [ "${1:-}" = console ]; then
  shift
  cmake_release
  cmake --build "$build" --target quorideskbench -j "$(nproc)"
  exec "$build/bin/quorideskbench" "$@"
fi
command -v mosquitto >/dev/null || [ -x /usr/sbin/mosquitto ] || "$here/scripts/install-deps.sh"
cmake_release
cmake --build "$build" --target quoribench -j "$(nproc)"
exec "$build/bin/quoribench" "$@"
