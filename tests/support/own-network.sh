#!/bin/sh
# Runs a test program in a network namespace of its own with the loopback
# interface up, so that a program with fixed ports (the console's 65000 and
# 20000) can be tested while other tests and programs on the machine use
# the same ports. Without the right to make a namespace it takes a
# machine-wide lock instead and runs in the shared network, one such test
# at a time.
PATH="$PATH:/usr/sbin:/sbin"
if unshare -n true 2>/dev/null; then
  exec unshare -n sh -c 'ip link set lo up && exec "$@"' sh "$@"
fi
if unshare -rn true 2>/dev/null; then
  exec unshare -rn sh -c 'ip link set lo up && exec "$@"' sh "$@"
fi
exec flock "${TMPDIR:-/tmp}/quori-fixed-ports.lock" "$@"
