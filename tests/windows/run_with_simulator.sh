#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a Windows test program under Wine, in the prefix named by WINEPREFIX,
# with COM6 in the state the first argument names:
#   simulator  kavrel-sim serves the pseudo-terminal that dosdevices/com6 points
#              at; the program reaches its control language through two FIFOs,
#              KAVREL_SIM_CONTROL (lines in) and KAVREL_SIM_REPLIES (a line out
#              for each line in), given to it as Windows paths
#   absent     there is no COM6
#   any        COM6 is left as it is
# usage: run_with_simulator.sh simulator|absent|any WINE KAVREL_SIM PROGRAM [ARGS...]
set -euo pipefail

if [ $# -lt 4 ]; then
  echo "usage: run_with_simulator.sh simulator|absent|any WINE KAVREL_SIM PROGRAM [ARGS...]" >&2
  exit 2
fi
mode=$1 wine=$2 simulator=$3
shift 3
: "${WINEPREFIX:?WINEPREFIX must name the test prefix}"
com6="$WINEPREFIX/dosdevices/com6"

windows_path() { printf 'Z:%s' "${1//\//\\}"; }

start_simulator() {
  if [ ! -x "$simulator" ]; then
    echo "run_with_simulator.sh: no kavrel-sim at '$simulator'" >&2
    exit 1
  fi
  work=$(mktemp -d)
  simulator_pid=""
  trap stop_simulator EXIT
  mkfifo "$work/control" "$work/replies"
  # Both FIFOs stay open here: no open of them blocks, and the simulator never
  # sees the end of its input while the program runs.
  exec 3<>"$work/control" 4<>"$work/replies"
  "$simulator" --link "$com6" <&3 >&4 2>"$work/simulator.log" &
  simulator_pid=$!
  local pty
  if ! read -r -t 10 pty <&4; then
    echo "run_with_simulator.sh: kavrel-sim did not start: $(cat "$work/simulator.log")" >&2
    exit 1
  fi
  KAVREL_SIM_CONTROL=$(windows_path "$work/control")
  KAVREL_SIM_REPLIES=$(windows_path "$work/replies")
  export KAVREL_SIM_CONTROL KAVREL_SIM_REPLIES
}

stop_simulator() {
  if [ -n "$simulator_pid" ]; then
    kill "$simulator_pid" 2>/dev/null || true
    wait "$simulator_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}

case $mode in
  simulator) start_simulator ;;
  absent) if [ -L "$com6" ]; then rm -f "$com6"; fi ;;
  any) ;;
  *)
    echo "run_with_simulator.sh: unknown COM6 state '$mode'" >&2
    exit 2
    ;;
esac

# Windows go to the prefix's virtual display.
if [ -f "$WINEPREFIX/display" ]; then DISPLAY=$(cat "$WINEPREFIX/display"); export DISPLAY; fi
status=0
"$wine" "$@" 3>&- 4>&- || status=$?
if [ "$status" -ne 0 ]; then
  echo "run_with_simulator.sh: $1 ended with status $status under $wine" >&2
fi
exit "$status"
