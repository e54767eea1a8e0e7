#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, and any named
# as arguments; skips what is already there, so running it again costs
# nothing.
set -euo pipefail
pkgs=(cmake ninja-build g++ pkg-config
      qt6-base-dev qt6-serialport-dev libqt6sql6-sqlite libqt6sql6
      libgtest-dev libgmock-dev chromium
      clang libclang-rt-14-dev
      sqlite3 iproute2 util-linux
      mosquitto
      "$@")
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
