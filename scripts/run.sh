#!/usr/bin/env bash
# Builds Kavrel_Utility and runs it.
#
#   scripts/run.sh            against kavrel-sim on a pseudo-terminal; the
#                             simulator stops when the window closes
#   KAVREL_SERIAL_PORT=/dev/ttyUSB0 scripts/run.sh
#                             against the controller on that device
#   scripts/run.sh --real     against the controller on /dev/ttyS5
#   scripts/run.sh --status   print every value with kavrelctl instead of
#                             opening the window
#   scripts/run.sh --monitor  print notifications as they arrive; with the
#                             simulator, lines typed on standard input go to
#                             it (notify key, notify alarm 3, notify battery 8)
#
# A real controller needs read and write access to its device: on Debian,
# membership of the dialout group (sudo adduser "$USER" dialout, then log in
# again). The library's trace of every frame goes to this terminal.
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
cmake --build "$build" --target kavrelctl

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

# A real controller: the user named its device, or asked for the default one.
if [ -n "${KAVREL_SERIAL_PORT:-}" ] || [ "$use_real" -eq 1 ]; then
  export KAVREL_SERIAL_PORT="${KAVREL_SERIAL_PORT:-$real_port}"
  check_device "$KAVREL_SERIAL_PORT"
  case "$mode" in
    status) exec "$kavrelctl" status ;;
    monitor) exec "$kavrelctl" monitor ;;
  esac
  have_display || { say_no_display "$@"; exit 1; }
  exec "$utility"
fi

# The simulator, kept alive by a control pipe that this script holds open.
work=$(mktemp -d)
mkfifo "$work/control"
exec 3<>"$work/control"
"$simulator" --link "$work/tty" <&3 >"$work/simulator.out" 2>&1 &
simulator_pid=$!
stop_simulator() {
  kill "$simulator_pid" 2>/dev/null || true
  wait "$simulator_pid" 2>/dev/null || true
  exec 3>&-
  rm -rf "$work"
}
trap stop_simulator EXIT

for _ in $(seq 100); do
  [ -e "$work/tty" ] && break
  kill -0 "$simulator_pid" 2>/dev/null || { cat "$work/simulator.out" >&2; exit 1; }
  sleep 0.05
done
[ -e "$work/tty" ] || { echo "run.sh: the simulator did not start" >&2; exit 1; }
export KAVREL_SERIAL_PORT="$work/tty"
echo "Simulated controller on $KAVREL_SERIAL_PORT"

if [ "$mode" = monitor ]; then
  "$kavrelctl" monitor &
  monitor_pid=$!
  sleep 0.5  # until the monitor holds the port
  echo "Waiting for notifications. Type simulator commands to send some (notify key,"
  echo "notify alarm 3, notify battery 8; 'help' lists them all); end with Ctrl-D."
  while IFS= read -r line; do
    printf '%s\n' "$line" >&3
  done
  sleep 0.5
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
