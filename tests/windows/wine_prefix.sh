#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Starts or stops the test prefix's wineserver (WINEPREFIX names the prefix)
# and the virtual display its windows go to.
# start: a virtual display (its name in $WINEPREFIX/display), a persistent
#        server and the prefix's services, created on first use, with their
#        output detached from the tests' so no test waits on them;
# stop:  ends that server, every Wine process of the prefix and the display.
# usage: wine_prefix.sh start|stop WINE
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: wine_prefix.sh start|stop WINE" >&2
  exit 2
fi
action=$1 wine=$2
: "${WINEPREFIX:?WINEPREFIX must name the test prefix}"
wineserver="$(dirname "$wine")/wineserver"
[ -x "$wineserver" ] || wineserver=$(command -v wineserver)

case $action in
  start)
    mkdir -p "$WINEPREFIX"
    # A display started before and still running serves as well.
    if ! kill -0 "$(cat "$WINEPREFIX/display.pid" 2>/dev/null)" 2>/dev/null; then
      exec 5< <(Xvfb -displayfd 1 -screen 0 2560x1600x24 -nolisten tcp </dev/null 2>/dev/null & echo "pid $!")
      read -r _ xvfb_pid <&5
      read -r display <&5
      exec 5<&-
      echo "$xvfb_pid" >"$WINEPREFIX/display.pid"
      echo ":$display" >"$WINEPREFIX/display"
    fi
    DISPLAY=$(cat "$WINEPREFIX/display")
    export DISPLAY
    # Fails when the prefix's server already runs; that one serves as well.
    "$wineserver" -p </dev/null >/dev/null 2>&1 || true
    "$wine" wineboot </dev/null >/dev/null 2>&1
    # The virtual display has no window manager: Wine must not wait for one
    # to take a closed window off the screen.
    "$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f </dev/null >/dev/null 2>&1
    ;;
  stop)
    "$wineserver" -k </dev/null >/dev/null 2>&1 || true
    if [ -f "$WINEPREFIX/display.pid" ]; then
      kill "$(cat "$WINEPREFIX/display.pid")" 2>/dev/null || true
      rm -f "$WINEPREFIX/display.pid" "$WINEPREFIX/display"
    fi
    ;;
  *)
    echo "wine_prefix.sh: unknown action '$action'" >&2
    exit 2
    ;;
esac
