#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Starts or stops the test prefix's wineserver (WINEPREFIX names the prefix).
# start: a persistent server and the prefix's services, created on first use,
#        with their output detached from the tests' so no test waits on them;
# stop:  ends that server and every Wine process of the prefix.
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
    # Fails when the prefix's server already runs; that one serves as well.
    "$wineserver" -p </dev/null >/dev/null 2>&1 || true
    "$wine" wineboot </dev/null >/dev/null 2>&1
    ;;
  stop)
    "$wineserver" -k </dev/null >/dev/null 2>&1 || true
    ;;
  *)
    echo "wine_prefix.sh: unknown action '$action'" >&2
    exit 2
    ;;
esac
