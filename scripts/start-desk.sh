#!/usr/bin/env bash
# Starts the console quoridesk of a build in its working folder (prepared
# once; QUORI_DESK_DIR, by default desk/ in the repository), as the run
# command does after building.
# Usage: start-desk.sh BIN_FOLDER
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bin="${1:?usage: start-desk.sh BIN_FOLDER}"
bin=$(cd "$bin" && pwd)
desk="${QUORI_DESK_DIR:-$here/desk}"
"$here/scripts/prepare-desk.sh" "$desk"
cd "$desk"
exec "$bin/quoridesk"
