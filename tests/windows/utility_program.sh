#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs Kavrel_Utility.exe under Wine on the prefix's virtual display as a
# person would: waits for its window, goes through the seven pages with
# Ctrl+Tab taking a screenshot of each (PNG files in SHOTS), checks that every
# page looked different, then closes the window with Escape and checks that
# it is gone within half a second and that the program then ends.
# usage: utility_program.sh WINE PROGRAM SHOTS
set -euo pipefail

if [ $# -ne 3 ]; then
  echo "usage: utility_program.sh WINE PROGRAM SHOTS" >&2
  exit 2
fi
wine=$1 program=$2 shots=$3
: "${WINEPREFIX:?WINEPREFIX must name the test prefix}"
DISPLAY=$(cat "$WINEPREFIX/display")
export DISPLAY
rm -rf "$shots"
mkdir -p "$shots"

"$wine" "$program" </dev/null >"$shots/program.log" 2>&1 &
program_pid=$!
trap 'kill "$program_pid" 2>/dev/null || true' EXIT

window=$(timeout 60 xdotool search --sync --onlyvisible --name '^Kavrel_Utility$' | head -1)
xdotool windowfocus --sync "$window"

# Lets the window paint what the last key changed.
settle() { sleep 0.3; }
screenshot() { xwd -silent -id "$window" | xwdtopnm 2>/dev/null | pnmtopng >"$1"; }

settle
for page in 1 2 3 4 5 6 7; do
  screenshot "$shots/page$page.png"
  xdotool key ctrl+Tab
  settle
done
pages=$(md5sum "$shots"/page*.png | cut -d' ' -f1 | sort -u | wc -l)
if [ "$pages" -ne 7 ]; then
  echo "utility_program.sh: Ctrl+Tab showed $pages different pages of 7" >&2
  exit 1
fi

xdotool key Escape
closed=""
for _ in 1 2 3 4 5; do
  sleep 0.1
  if ! xdotool search --onlyvisible --name '^Kavrel_Utility$' >/dev/null; then closed=yes; break; fi
done
if [ -z "$closed" ]; then
  echo "utility_program.sh: the window was still open half a second after Escape" >&2
  exit 1
fi
wait "$program_pid"
trap - EXIT
echo "utility_program.sh: seven pages shown, screenshots in $shots; Escape closed the program"
