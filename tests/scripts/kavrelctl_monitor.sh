#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# kavrelctl monitor against kavrel-sim: notifications time-stamped in ISO 8601
# with the local offset, in text and JSON; when the device hangs up, monitor
# ends by itself with the no-port exit code and one line saying why.
# Usage: bash kavrelctl_monitor.sh BUILD_DIR
set -u

BUILD_DIR=${1:?usage: kavrelctl_monitor.sh BUILD_DIR}
source "$(dirname "$0")/kavrelctl_lib.bash"
# A zone half an hour off the hour, so the offset shows in full.
export TZ=KVT-05:30

# Starts kavrelctl monitor with its output in FIFOs; waits until it listens.
start_monitor() {
  rm -f "$WORK/events" "$WORK/notes"
  mkfifo "$WORK/events" "$WORK/notes"
  timeout 60 "$CTL_BIN" --port "$PORT" monitor "$@" >"$WORK/events" 2>"$WORK/notes" &
  MONITOR_PID=$!
  CLEANUP_PIDS+=("$MONITOR_PID")
  exec {EVENTS}<"$WORK/events" {NOTES}<"$WORK/notes"
  read -r -t 10 -u "$NOTES" _ || fail "monitor did not start"
}

# The device vanishes: monitor must end on its own, exit code in $RC, what it
# printed after the notifications in $OUT and $ERR.
hang_up_and_wait() {
  sim hangup
  OUT=$(cat <&"$EVENTS")
  ERR=$(cat <&"$NOTES")
  wait "$MONITOR_PID"
  RC=$?
  exec {EVENTS}<&- {NOTES}<&-
}

iso_time='[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3}\+05:30'

start_sim "$WORK/port-text"
start_monitor
sim notify alarm 0x03
read -r -t 10 -u "$EVENTS" line || fail "monitor: no event"
expect_match "monitor text event" "^$iso_time alarm 0x03 Over voltage, Lower voltage\$" "$line"
hang_up_and_wait
expect_eq "monitor after a hang-up: exit code" 3 "$RC"
expect_eq "monitor after a hang-up: standard output" "" "$OUT"
expect_eq "monitor after a hang-up: the reason" \
  "kavrelctl: monitor: the device on $PORT went away (hang-up)" "$ERR"
stop_sim

start_sim "$WORK/port-json"
start_monitor --json
sim notify battery 0x08
read -r -t 10 -u "$EVENTS" OUT || fail "monitor --json: no event"
expect_match "monitor --json event time" "\"time\":\"$iso_time\"" "$OUT"
expect_eq "monitor --json event" "battery 8 Vin Lost" "$(json_lines '[" ".join([d["event"], str(d["value"])] + d["texts"])]')"
expect_schema "monitor --json event" event
hang_up_and_wait
expect_eq "monitor --json after a hang-up" "3 device-gone $PORT" \
  "$RC $(json_lines '[d["error"]["problem"], d["error"]["port"]]' | tr '\n' ' ' | sed 's/ $//')"
expect_schema "monitor --json after a hang-up" error
stop_sim

finish kavrelctl_monitor
