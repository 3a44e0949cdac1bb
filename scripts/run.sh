#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds Kavrel_Utility and runs it through kavreld, the service that shares the
# controller, so that kavrelctl and other programs can run beside the window.
#
#   scripts/run.sh            against kavrel-sim on a pseudo-terminal; the
#                             simulator and kavreld stop when the window closes
#   KAVREL_SERIAL_PORT=/dev/ttyUSB0 scripts/run.sh
#                             against the controller on that device
#   scripts/run.sh --real     against the controller on /dev/ttyS5
#   scripts/run.sh --status   print every value with kavrelctl instead of
#                             opening the window
#   scripts/run.sh --monitor  print notifications as they arrive; with the
#                             simulator, lines typed on standard input go to
#                             it (notify key, notify alarm 3, notify battery 8)
#
# kavreld owns the device and listens on sockets in a temporary directory; the
# script prints the command that runs kavrelctl beside the window, and the
# log of kavreld goes to this terminal. A real controller needs read and write
# access to its device: on Debian, membership of the dialout group
# (sudo adduser "$USER" dialout, then log in again).
#
# Without a display ($DISPLAY and $WAYLAND_DISPLAY unset) the window cannot
# open: the script says how to run it under xvfb-run and prints the
# controller's status from the simulator instead.
#
# KAVREL_BUILD_DIR chooses the build directory (default: build).
set -euo pipefail
cd "$(dirname "$0")/.."

real_port=/dev/ttyS5
build=${KAVREL_BUILD_DIR:-build}
utility=$build/SampleCode/Kavrel_Utility/Kavrel_Utility
simulator=$build/Simulator/kavrel-sim
kavrelctl=$build/Tools/kavrelctl/kavrelctl
kavreld=$build/Service/kavreld/kavreld

use_real=0
mode=window
for arg in "$@"; do
  case "$arg" in
    --real) use_real=1 ;;
    --status) mode=status ;;
    --monitor) mode=monitor ;;
    -h|--help) awk 'NR > 1 && !/^#/ { exit } NR > 1 { sub(/^# ?/, ""); print }' "$0"; exit 0 ;;
    *) echo "run.sh: unknown option '$arg' (see scripts/run.sh --help)" >&2; exit 2 ;;
  esac
done

scripts/install-deps.sh
cmake -S . -B "$build" -G Ninja -DKAVREL_BUILD_UTILITY=ON >/dev/null
cmake --build "$build" --target Kavrel_Utility kavrel-sim
cmake --build "$build" --target kavrelctl kavreld

have_display() { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; }

check_device() {
  if [ ! -e "$1" ]; then
    echo "run.sh: no serial device $1" >&2
    exit 1
  fi
  if [ ! -r "$1" ] || [ ! -w "$1" ]; then
    echo "run.sh: no access to $1: add yourself to the dialout group (sudo adduser $USER dialout) and log in again" >&2
    exit 1
  fi
}

say_no_display() {
  echo "No display: \$DISPLAY and \$WAYLAND_DISPLAY are unset, so the window cannot open here."
  echo "To run it on a virtual display:  xvfb-run -a scripts/run.sh $*"
}

# Waits up to 5 s until the command succeeds, as long as the process lives.
wait_for() {  # PID NAME COMMAND...
  local pid=$1 name=$2
  shift 2
  for _ in $(seq 100); do
    "$@" && return 0
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  echo "run.sh: $name did not start" >&2
  return 1
}

work=$(mktemp -d)
simulator_pid=
kavreld_pid=
stop_all() {
  [ -z "$kavreld_pid" ] || { kill "$kavreld_pid" 2>/dev/null || true; wait "$kavreld_pid" 2>/dev/null || true; }
  [ -z "$simulator_pid" ] || { kill "$simulator_pid" 2>/dev/null || true; wait "$simulator_pid" 2>/dev/null || true; }
  exec 3>&-
  rm -rf "$work"
}
trap stop_all EXIT

# The device: the user's, the default one, or the simulator's, kept alive by a
# control pipe that this script holds open.
if [ -n "${KAVREL_SERIAL_PORT:-}" ] || [ "$use_real" -eq 1 ]; then
  device="${KAVREL_SERIAL_PORT:-$real_port}"
  check_device "$device"
else
  mkfifo "$work/control"
  exec 3<>"$work/control"
  "$simulator" --link "$work/tty" <&3 >"$work/simulator.out" 2>&1 &
  simulator_pid=$!
  wait_for "$simulator_pid" "the simulator" test -e "$work/tty" || { cat "$work/simulator.out" >&2; exit 1; }
  device="$work/tty"
  echo "Simulated controller on $device"
fi

# kavreld owns the device; every program reaches it through the socket.
socket="$work/kavreld.sock"
"$kavreld" --device "$device" --socket "$socket" --read-only-socket "$work/kavreld-ro.sock" --config /dev/null &
kavreld_pid=$!
wait_for "$kavreld_pid" kavreld test -S "$work/kavreld-ro.sock" || exit 1
export KAVREL_SERIAL_PORT="$socket"
echo
echo "kavreld shares the controller on $socket. Beside the window, in another terminal:"
echo "  KAVREL_SERIAL_PORT=$socket $kavrelctl status"
echo "  KAVREL_SERIAL_PORT=$socket $kavrelctl monitor"
echo "  KAVREL_SERIAL_PORT=$work/kavreld-ro.sock $kavrelctl get voltage   (read-only socket)"
echo

if [ "$mode" = monitor ]; then
  "$kavrelctl" monitor &
  monitor_pid=$!
  if [ -n "$simulator_pid" ]; then
    echo "Waiting for notifications. Type simulator commands to send some (notify key,"
    echo "notify alarm 3, notify battery 8; 'help' lists them all); end with Ctrl-D."
    while IFS= read -r line; do
      printf '%s\n' "$line" >&3
    done
  else
    echo "Waiting for notifications; end with Ctrl-D."
    while IFS= read -r _; do :; done
  fi
  sleep 0.5  # the last notifications reach the monitor
  kill -TERM "$monitor_pid" 2>/dev/null || true
  wait "$monitor_pid" 2>/dev/null || true
  exit 0
fi

if [ "$mode" = window ] && have_display; then
  status=0
  "$utility" || status=$?
  exit "$status"
fi

[ "$mode" = status ] || { say_no_display "$@"; echo; }
echo "The controller's status, read with kavrelctl:"
"$kavrelctl" status
