#!/usr/bin/env bash
# Installs the Debian packages the project needs, and any named as
# arguments; skips what is already there, so running it again costs
# nothing. With --run first: only what building and running the programs
# needs (the run command); otherwise also what the tests, the fuzz run and
# the benchmarks need (the test command).
# Usage: install-deps.sh [--run] [PACKAGE...]
set -euo pipefail
run_only=0
if [ "${1:-}" = "--run" ]; then
  run_only=1
  shift
fi
# Building and running: the toolchain, Qt with its serial port and SQLite
# driver and its own Chinese texts, a font for the Chinese texts, the
# sqlite3 shell (the console's working folder is made with it), and socat
# (the README's walk-through talks to the ports with it).
pkgs=(cmake ninja-build g++ pkg-config
      qt6-base-dev qt6-serialport-dev libqt6sql6-sqlite libqt6sql6 qt6-translations-l10n
      fonts-noto-cjk sqlite3 socat)
if [ "$run_only" -eq 0 ]; then
  pkgs+=(libgtest-dev libgmock-dev chromium
         clang libclang-rt-14-dev
         iproute2 util-linux
         mosquitto)
fi
pkgs+=("$@")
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
