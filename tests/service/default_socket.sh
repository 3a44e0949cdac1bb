#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# With KAVREL_SERIAL_PORT unset, the library tries kavreld's socket
# /run/kavrel/kavreld.sock first and the device after it when nothing answers
# there. Runs in a mount namespace of its own with a private /run, so no
# other program on the machine sees this kavreld; skipped (77) where that is
# not permitted.
#   default_socket.sh KAVREL_SIM KAVRELD KAVRELCTL
set -euo pipefail
sim=$1 kavreld=$2 kavrelctl=$3

if [ "${KAVREL_IN_NAMESPACE:-}" != 1 ]; then
  unshare -m --propagation private true 2>/dev/null || exit 77
  KAVREL_IN_NAMESPACE=1 exec unshare -m --propagation private "$0" "$@"
fi
mount -t tmpfs kavrel-test /run || exit 77
mkdir -p /run/kavrel
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$work"' EXIT

mkfifo "$work/control"
exec 3<>"$work/control"
"$sim" --link "$work/tty" <&3 >"$work/sim.out" 2>&1 &
for _ in $(seq 200); do [ -e "$work/tty" ] && break; sleep 0.05; done
"$kavreld" --device "$work/tty" 2>"$work/kavreld.log" &
kavreld_pid=$!
for _ in $(seq 200); do grep -q " open" "$work/kavreld.log" && break; sleep 0.05; done

unset KAVREL_SERIAL_PORT
export KAVREL_TRACE=0
voltage=$("$kavrelctl" get voltage 2>&1) || { echo "through kavreld: $voltage"; cat "$work/kavreld.log"; exit 1; }
[ "$voltage" = "12.3 V" ] || { echo "through kavreld: got '$voltage'"; exit 1; }

# kavreld gone (its socket removed): the library falls back to /dev/ttyS5.
kill -TERM "$kavreld_pid"
wait "$kavreld_pid"
if output=$("$kavrelctl" get voltage 2>&1); then
  [ -e /dev/ttyS5 ] || { echo "no kavreld and no /dev/ttyS5, yet: $output"; exit 1; }
else
  case "$output" in
    *"/dev/ttyS5"*) ;;
    *) echo "after kavreld stopped, expected the device to be tried: $output"; exit 1 ;;
  esac
fi
echo "socket first, then the device: ok"
