#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs Kavrel_Utility.exe under Wine on the prefix's virtual display as a
# person would, against the simulator that run_with_simulator.sh serves on
# COM6: waits for its window and for the first page's reads, goes through
# the seven pages with Ctrl+Tab taking a screenshot of each (PNG files in
# SHOTS) and checks that every page looked different; on "Config 2" sets
# GPO1 to High with the keyboard alone, then GPO2 with Alt and underlined
# letters, and checks the simulator's outputs;
# then silences the controller, closes the window with Escape and checks
# that it is gone within half a second and that the program then ends.
# usage: run_with_simulator.sh simulator env KAVREL_SIM bash utility_program.sh WINE PROGRAM SHOTS
set -euo pipefail

if [ $# -ne 3 ]; then
  echo "usage: utility_program.sh WINE PROGRAM SHOTS" >&2
  exit 2
fi
wine=$1 program=$2 shots=$3
: "${WINEPREFIX:?WINEPREFIX must name the test prefix}"
: "${KAVREL_SIM_CONTROL:?run through run_with_simulator.sh simulator}"
DISPLAY=$(cat "$WINEPREFIX/display")
export DISPLAY
rm -rf "$shots"
mkdir -p "$shots"

# The simulator's control channels, named as Windows paths for the programs.
unix_path() { local path=${1#Z:}; printf '%s' "${path//\\//}"; }
exec 7>"$(unix_path "$KAVREL_SIM_CONTROL")" 8<"$(unix_path "$KAVREL_SIM_REPLIES")"
simulator() { echo "$*" >&7; local reply; read -r -t 10 reply <&8; printf '%s' "$reply"; }
fail() { echo "utility_program.sh: $*" >&2; exit 1; }
# Waits until the simulator has had at least count requests.
wait_requests() {
  for _ in $(seq 100); do
    [ "$(simulator requests)" -ge "$1" ] && return 0
    sleep 0.1
  done
  fail "the program sent $(simulator requests) requests, not $1: $2"
}

"$wine" "$program" </dev/null >"$shots/program.log" 2>&1 &
program_pid=$!
trap 'kill "$program_pid" 2>/dev/null || true' EXIT

window=$(timeout 60 xdotool search --sync --onlyvisible --name '^Kavrel_Utility$' | head -1)
xdotool windowfocus --sync "$window"
# Connect's version queries, then the twelve reads of "Config 1".
wait_requests 15 "Config 1 did not read its values"

# Lets the window paint what the last key or read changed.
settle() { sleep 0.5; }
screenshot() { xwd -silent -id "$window" | xwdtopnm 2>/dev/null | pnmtopng >"$1"; }

# A page reads its values in steps of 100 ms once it is first shown.
for page in 1 2 3 4 5 6 7; do
  sleep 2
  screenshot "$shots/page$page.png"
  xdotool key ctrl+Tab
done
pages=$(md5sum "$shots"/page*.png | cut -d' ' -f1 | sort -u | wc -l)
[ "$pages" -eq 7 ] || fail "Ctrl+Tab showed $pages different pages of 7"

# Back on "Config 1", one more Ctrl+Tab is "Config 2". From the tab row, Tab
# reaches the GPO1 field, then its selector (Down: from Low to High), then
# the group's "Set" button, which the space bar presses.
[ "$(simulator get mdo)" = 0 ] || fail "the simulator's outputs were not all low at the start"
xdotool key ctrl+Tab
settle
xdotool key Tab Tab Down Tab space
for _ in $(seq 50); do
  [ "$(simulator get mdo)" = 1 ] && break
  sleep 0.1
done
[ "$(simulator get mdo)" = 1 ] || fail "GPO1 set to High with the keyboard left the simulator's outputs at $(simulator get mdo)"
settle
screenshot "$shots/gpo1-high.png"

# The same with access keys: Alt+P goes to the field the label "GPO2 :"
# names, Tab to its selector (Down: High), Alt+E presses the group's "Set".
xdotool key alt+p Tab Down alt+e
for _ in $(seq 50); do
  [ "$(simulator get mdo)" = 3 ] && break
  sleep 0.1
done
[ "$(simulator get mdo)" = 3 ] || fail "GPO2 set to High with Alt and the underlined letters left the simulator's outputs at $(simulator get mdo)"

simulator fault silent always >/dev/null
xdotool key Escape
closed=""
for _ in 1 2 3 4 5; do
  sleep 0.1
  if ! xdotool search --onlyvisible --name '^Kavrel_Utility$' >/dev/null; then closed=yes; break; fi
done
[ -n "$closed" ] || fail "the window was still open half a second after Escape"
wait "$program_pid"
trap - EXIT
echo "utility_program.sh: seven pages filled and shown, GPO1 and GPO2 set from the keyboard, screenshots in $shots; Escape closed the program"
