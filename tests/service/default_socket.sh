#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# With KAVREL_SERIAL_PORT unset, the library tries kavreld's control socket
# /run/kavrel/kavreld.sock first, its read-only socket when the control socket
# refuses the user, and the device when nothing answers there. Runs in a mount
# namespace of its own with a private /run, so no other program on the
# machine sees this kavreld; skipped (77) where that is not permitted. The
# cases of a user outside the control socket's group run as nobody when the
# test runs as root, and are skipped otherwise.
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
# The control socket belongs to the group dialout, which nobody is not in.
echo "group = dialout" >"$work/kavreld.conf"
start_kavreld() {
  "$kavreld" --device "$work/tty" --config "$work/kavreld.conf" "$@" 2>"$work/kavreld.log" &
  kavreld_pid=$!
  for _ in $(seq 200); do grep -q " open" "$work/kavreld.log" && break; sleep 0.05; done
}
stop_kavreld() {
  kill -TERM "$kavreld_pid"
  wait "$kavreld_pid"
}
as_nobody() { setpriv --reuid=nobody --regid=nogroup --clear-groups "$@"; }
can_be_nobody() { [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null && getent group dialout >/dev/null; }

unset KAVREL_SERIAL_PORT
export KAVREL_TRACE=0
start_kavreld
voltage=$("$kavrelctl" get voltage 2>&1) || { echo "through kavreld: $voltage"; cat "$work/kavreld.log"; exit 1; }
[ "$voltage" = "12.3 V" ] || { echo "through kavreld: got '$voltage'"; exit 1; }
access=$("$kavrelctl" access --json)
[ "$access" = '{"port":"/run/kavrel/kavreld.sock","kind":"control-socket","settings":true}' ] ||
  { echo "access through the control socket: $access"; exit 1; }

if can_be_nobody; then
  # Refused on the control socket: the read-only socket answers queries, and
  # a setting refused there names the group to join.
  voltage=$(as_nobody "$kavrelctl" get voltage 2>&1) || { echo "read-only: $voltage"; cat "$work/kavreld.log"; exit 1; }
  # Known before any setting is tried, in the words of a refused one.
  access=$(as_nobody "$kavrelctl" access --json)
  [ "$access" = '{"port":"/run/kavrel/kavreld-ro.sock","kind":"read-only-socket","settings":false,'\
'"reason":"connected to kavreld'"'"'s read-only socket /run/kavrel/kavreld-ro.sock, which takes no settings:'\
' add the user to the dialout group (sudo adduser $USER dialout), then log in again"}' ] || { echo "access, read-only: $access"; exit 1; }
  [ "$voltage" = "12.3 V" ] || { echo "read-only: got '$voltage'"; exit 1; }
  if output=$(as_nobody "$kavrelctl" set wifi 0 1 --json 2>&1); then
    echo "read-only: a setting went through: $output"
    exit 1
  fi
  case "$output" in
    *"set wifi: connected to kavreld's read-only socket /run/kavrel/kavreld-ro.sock, which takes no settings:"*\
"add the user to the dialout group (sudo adduser \$USER dialout), then log in again (RESULT_FAILED)"*'"problem":"read-only"'*) ;;
    *) echo "read-only: a refused setting does not name the group: $output"; exit 1 ;;
  esac
  stop_kavreld

  # Refused on the control socket and no read-only socket: the group again,
  # never the device.
  start_kavreld --read-only-socket ""
  if output=$(as_nobody "$kavrelctl" get voltage --json 2>&1); then
    echo "no read-only socket: the query went through: $output"
    exit 1
  fi
  case "$output" in
    *"permission denied on kavreld's socket /run/kavrel/kavreld.sock: add the user to the dialout group"*\
"(sudo adduser \$USER dialout), then log in again"*'"problem":"permission-denied"'*) ;;
    *) echo "no read-only socket: expected the group advice: $output"; exit 1 ;;
  esac
else
  echo "SKIP: a user outside the control socket's group: only root can run kavrelctl as nobody here"
fi

# kavreld gone (its socket removed): the library falls back to /dev/ttyS5.
stop_kavreld
if output=$("$kavrelctl" get voltage 2>&1); then
  [ -e /dev/ttyS5 ] || { echo "no kavreld and no /dev/ttyS5, yet: $output"; exit 1; }
else
  case "$output" in
    *"/dev/ttyS5"*) ;;
    *) echo "after kavreld stopped, expected the device to be tried: $output"; exit 1 ;;
  esac
fi
echo "control socket, read-only socket, then the device: ok"
