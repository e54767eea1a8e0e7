#!/usr/bin/env bash
# The data center: installs what is missing, builds the console in Release
# and starts it in its working folder (prepared once; QUORI_DESK_DIR, by
# default desk/ in the repository), where it listens for DTUs on port
# 65000. Without a display it runs on Qt's offscreen platform and prints its
# log on standard output.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/install-deps.sh" fonts-noto-cjk
build="${QUORI_RELEASE_BUILD:-$here/build-release}"
jobs="${QUORI_JOBS:-$(nproc)}"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORI_TESTS=OFF -DQUORI_BENCH=OFF > /dev/null
cmake --build "$build" -j "$jobs" --target quoridesk
desk="${QUORI_DESK_DIR:-$here/desk}"
"$here/scripts/prepare-desk.sh" "$desk"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  export QT_QPA_PLATFORM=offscreen
fi
cd "$desk"
exec "$build/bin/quoridesk"
