#!/usr/bin/env bash
# The data center: installs what building and running need, builds the
# programs in Release (quoridesk, quorisim, quoricfg, quoriscript) and
# starts the console in its working folder (scripts/start-desk.sh), where it
# listens for DTUs on port 65000. Without a display it runs on Qt's
# offscreen platform and prints its log on standard output; Ctrl+C or
# SIGTERM stops its service and ends it.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/install-deps.sh" --run
build="${QUORI_RELEASE_BUILD:-$here/build-release}"
jobs="${QUORI_JOBS:-$(nproc)}"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORI_TESTS=OFF -DQUORI_BENCH=OFF > /dev/null
cmake --build "$build" -j "$jobs" --target quoridesk quorisim quoricfg quoriscript
exec "$here/scripts/start-desk.sh" "$build/bin"
