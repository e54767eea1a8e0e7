#!/usr/bin/env bash
# Builds the benchmarks in Release (a build folder of their own, no
# sanitizers, no tests), runs every scenario against the control and the
# baseline server, and prints the table; its last line sums the run up in
# key=value pairs. Options are passed to quoribench (e.g. --dtus=5000).
# Each run stops itself after --time-limit seconds (170 by default).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build="${QUORI_BENCH_BUILD:-$here/build-bench}"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORI_SANITIZE=OFF -DQUORI_TESTS=OFF >/dev/null
cmake --build "$build" --target quoribench -j "$(nproc)"
exec "$build/bin/quoribench" "$@"
