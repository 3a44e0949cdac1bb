#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Kavrel_Utility.exe at 100 % and at 200 % scaling (the prefix's LogPixels
# 96, then 192) on the prefix's 2560x1600 virtual display, against the
# simulator that run_with_simulator.sh serves on COM6: at 200 % the window is
# about twice as wide and high as at 100 % and whole on the screen, and the
# pages test finds every numbered control inside its page and the window.
# Leaves SHOTS/scale200.png and sets LogPixels back to 96.
# usage: run_with_simulator.sh simulator env KAVREL_SIM bash utility_scaling.sh WINE PROGRAM PAGES_TEST SHOTS
set -euo pipefail

if [ $# -ne 4 ]; then
  echo "usage: utility_scaling.sh WINE PROGRAM PAGES_TEST SHOTS" >&2
  exit 2
fi
wine=$1 program=$2 pages_test=$3 shots=$4
: "${WINEPREFIX:?WINEPREFIX must name the test prefix}"
DISPLAY=$(cat "$WINEPREFIX/display")
export DISPLAY
mkdir -p "$shots"
fail() { echo "utility_scaling.sh: $*" >&2; exit 1; }

log_pixels() {
  "$wine" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f </dev/null >/dev/null 2>&1
}
trap 'log_pixels 96' EXIT

# Starts the program, prints its window's "x y width height" and, with a
# file name, keeps a screenshot; Escape closes it.
measure() {
  "$wine" "$program" </dev/null >"$shots/scaling.log" 2>&1 &
  local pid=$! window
  window=$(timeout 60 xdotool search --sync --onlyvisible --name '^Kavrel_Utility$' | head -1)
  sleep 1
  local X Y WIDTH HEIGHT
  eval "$(xdotool getwindowgeometry --shell "$window" | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
  [ -z "${1:-}" ] || xwd -silent -id "$window" | xwdtopnm 2>/dev/null | pnmtopng >"$1"
  xdotool windowfocus --sync "$window" key Escape
  wait "$pid"
  echo "$X $Y $WIDTH $HEIGHT"
}

read -r screen_width screen_height < <(xdotool getdisplaygeometry)
[ "$screen_width" -ge 2560 ] && [ "$screen_height" -ge 1600 ] || fail "the display is ${screen_width}x$screen_height, not 2560x1600"

log_pixels 96
read -r _ _ width100 height100 < <(measure)
log_pixels 192
read -r x y width200 height200 < <(measure "$shots/scale200.png")

# Twice the size within a tenth: fonts and dialog units round to whole pixels.
twice() { [ $(($2 * 10)) -ge $(($1 * 18)) ] && [ $(($2 * 10)) -le $(($1 * 22)) ]; }
twice "$width100" "$width200" && twice "$height100" "$height200" ||
  fail "at 200 % the window is ${width200}x$height200, at 100 % ${width100}x$height100: not twice the size"
[ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + width200)) -le "$screen_width" ] && [ $((y + height200)) -le "$screen_height" ] ||
  fail "at 200 % the window (${width200}x$height200 at $x,$y) is not whole on the ${screen_width}x$screen_height screen"

"$wine" "$pages_test" --gtest_filter='*EveryNumberedControlStandsInside*' ||
  fail "at 200 % a control stands outside its page or the window"
echo "utility_scaling.sh: ${width100}x$height100 at 100 %, ${width200}x$height200 at 200 %, whole on the screen; screenshot $shots/scale200.png"
