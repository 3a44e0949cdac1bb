#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# kavrelctl against kavrel-sim: status in text and JSON, get/set round trips of
# every family, the exit code of each failure class, the trace kept off
# standard output, and monitor printing injected notifications.
# Usage: bash kavrelctl.sh BUILD_DIR
set -u

BUILD_DIR=${1:?usage: kavrelctl.sh BUILD_DIR}
MONITOR_PID=""
source "$(dirname "$0")/kavrelctl_lib.bash"
write_smbios_table "$WORK/smbios"
export KAVREL_SMBIOS_TABLE=$WORK/smbios
start_sim

# ---- status: simulator values as the pages show them ------------------------
# simulator item and value | status label | text | JSON group.key | JSON value
status_cases=(
  "supply-voltage 245|Input Voltage|24.5 V|identity.voltage|24500"
  "mcu-version 12|MCU Version|KRL4N12|identity.mcu-version|12"
  "hw-version 1|PCB|B|identity.hw-version|1"
  "input-frequency 60|Frequency-In|60 Hz|identity.frequency|60"
  "sim2 0|WWAN 3|SIM Card 2|sim.wwan3|1"
  "watchdog-timeout 90|Time out|90 Sec|watchdog.timeout|90"
  "power-type 2|Power Type|24V|power.power-type|2"
  "delay-time 5|Power Off Timer|1 Hour|power.power-off-timer|5"
  "bat-temperature -5|Temperature|-5°C|battery.temperature|-5"
  "bat-backup-status 3|Status|Discharge Now.|battery.status|3"
  "bat-capacity 85|Capacity|85 %|battery.capacity|85"
  "bat-mcu-version 4|MCU Version|PMK_R04|battery.mcu-version|4"
  "poe-power 5|Port 2 Power|Power off|poe.port2-power|0"
)
for case in "${status_cases[@]}"; do
  IFS='|' read -r setting _ _ _ _ <<<"$case"
  sim set $setting
done

ctl status
expect_eq "status exit code" 0 "$RC"
for title in "System Information" "Radios and Slots" "SIM Card" "GPIO" "Wake On LAN" "External 12V" "WDT" \
  "Programmable LED" "GPS" "Power Management" "RTC Wake Up Timer" "G-Sensor" "Battery" "PoE"; do
  grep -qx "$title" <<<"$OUT" || fail "status: no group \"$title\""
done
for case in "${status_cases[@]}"; do
  IFS='|' read -r _ label text _ _ <<<"$case"
  grep -Eq "^  $label +: $text\$" <<<"$OUT" || fail "status: no line \"$label : $text\""
done

ctl --json status
expect_eq "status --json exit code" 0 "$RC"
expected="identity radios sim gpio wol ext12v watchdog led gps power rtc gsensor battery poe"$'\n'
expected+="groups without values: []"$'\n'"failed fields: []"
paths=""
for case in "${status_cases[@]}"; do
  IFS='|' read -r _ _ text path value <<<"$case"
  expected+=$'\n'"$path $value|$text"
  paths+=" $path"
done
expect_eq "status --json" "$expected" "$(json_lines '[" ".join(d),
  "groups without values: %s" % [g for g in d if not d[g]],
  "failed fields: %s" % [g + "." + k for g in d for k in d[g] if "error" in d[g][k] and k != "bios-version"]]
  + ["%s %s|%s" % (p, d[p.split(".")[0]][p.split(".")[1]]["raw"], d[p.split(".")[0]][p.split(".")[1]]["text"])
     for p in sys.argv[1].split()]' "$paths")"

# ---- get and set round trips, every family ----------------------------------
# set arguments | get arguments | printed value
roundtrip_cases=(
  "set gps Disable|get gps|Disable"
  "set bt 0|get bt|Disable"
  "set wifi wifi=Disable|get wifi wifi|Disable"
  "set wwan wwan2=disable|get wwan wwan2|Disable"
  "set wwan wwan2=disable|get wwan wwan1|Enable"
  "set usb Enable Disable Enable Disable|get usb usb2|Disable"
  "set pcie SATA PCIE|get pcie pcie5|SATA"
  "set sim 4 SIM Card 2|get sim 4|SIM Card 2"
  "set wol Enable|get wol|Enable"
  "set ext12v Enable|get ext12v|Enable"
  "set led ledoff LEDON 0 LEDOFF|get led led2|LED ON"
  "set gpo High Low High Low|get gpo gpo3|High"
  "set watchdog Enable|get watchdog|Enable"
  "set watchdog-timeout 255|get watchdog-timeout|255 Sec"
  "set low-voltage 12.5V 11.5V 25.0V 23.0V|get low-voltage|12.5V  11.5V    25.0V   23.0V"
  "set delay Enable Disable 5Mins 15Mins|get delay power-on-timer|15 Mins"
  "set delay Enable Disable 5Mins 15Mins|get delay delay-off|Enable"
  "set rtc-wakeup Enable|get rtc-wakeup|Enable"
  "set alarm 23 59 58|get alarm sec|58"
  "battery mdo High Low|get battery.mdo mdo1|High"
  "battery delay 45 Mins|battery delay|45 Mins"
  "poe port 3 off|poe port 3|Power off"
  "poe port 3 on|get poe.port 3|Power on"
  "gsensor write POWER_CTL 0x28|gsensor read 45|28"
  "gsensor write 30 7f 80|gsensor read OFSY|80"
)
expect_roundtrips "${roundtrip_cases[@]}"

# The controller holds what was set, not only what kavrelctl reads back.
sim get watchdog-timeout
expect_eq "simulator after set watchdog-timeout" 255 "$SIM_REPLY"
sim get bat-delay
expect_eq "simulator after battery delay" 5 "$SIM_REPLY"
ctl set rtc-time 10 20 30
sim get rtc
expect_eq "simulator clock after set rtc-time" "10:20:" "${SIM_REPLY:0:6}"

# The family commands alone show their status group.
for case in "battery|Battery" "poe|PoE"; do
  IFS='|' read -r family title <<<"$case"
  ctl "$family"
  expect_eq "$family: exit code and first line" "0 $title" "$RC $(head -1 <<<"$OUT")"
done

ctl --json get voltage
expect_eq "get --json voltage" "voltage 24500 24.5 V" \
  "$(json_lines '["%s %d %s" % (d["item"], d["values"]["voltage"]["raw"], d["values"]["voltage"]["text"])]')"
ctl --json gsensor dump
expect_eq "gsensor dump --json: registers" "30 45 40 28" \
  "$(json_lines '["%d %d %d %s" % (len(d["registers"]), d["registers"][17]["register"], d["registers"][17]["value"], d["registers"][17]["text"])]')"

# ---- the trace stays off standard output -------------------------------------
ctl get gps
expect_eq "get without --trace: stdout" "Disable" "$OUT"
expect_eq "get without --trace: stderr" "" "$ERR"
ctl --trace get gps
expect_eq "get --trace: stdout" "Disable" "$OUT"
grep -q "Write =>" <<<"$ERR" || fail "get --trace: no frame trace on stderr"

"$CTL_BIN" --port "$PORT" status 2>/dev/null | head -1 >/dev/null
expect_eq "status | head -1: kavrelctl exit code" 0 "${PIPESTATUS[0]}"

# ---- failure classes: exit code and the line naming item and result ---------
sim requests
requests_before=$SIM_REPLY
# arguments (all checked before anything is sent)
usage_cases=(
  "set gps Maybe"
  "set watchdog-timeout 2"
  "set watchdog-timeout 256"
  "set watchdog-timeout 60x"
  "set sim 5 SIM Card 1"
  "set wwan Enable"
  "set wwan wwan9=Enable"
  "set delay Enable Disable 5Mins 20Mins"
  "set gpi High High High High"
  "get rtc-time"
  "get nosuch"
  "poe port 5 on"
  "gsensor write 0 FF"
  "gsensor write 45 1FF"
  "gsensor write 57 00"
  "gsensor read 10"
  "gsensor read 56 3"
  "frobnicate"
  "--bogus status"
  "catalogue"
  "catalogue --json items"
)
for case in "${usage_cases[@]}"; do
  read -ra words <<<"$case"
  ctl "${words[@]}"
  expect_eq "'$case' exit code" 2 "$RC"
  expect_eq "'$case' error lines" 1 "$(grep -c '^kavrelctl: ' <<<"$ERR")"
done
ctl set watchdog-timeout 2
grep -q "3 to 255" <<<"$ERR" || fail "out-of-range error does not name the allowed values: $ERR"
sim requests
expect_eq "requests sent by bad arguments" "$requests_before" "$SIM_REPLY"

# controller faults | command | exit code | result name in the error line
fault_cases=(
  "fault status 0|set gps Enable|1|RESULT_FAILED"
  "fault status 7|set gps Enable|1|status byte 7"
  "fault length +1|get gps|1|RESULT_FAILED"
  "fault inner-checksum|battery status|5|RESULT_BAD_CHECKSUM"
  "fault inner-header|battery capacity|5|RESULT_BAD_REPLY"
  "fault silent|get gps|4|RESULT_TIMEOUT"
)
for case in "${fault_cases[@]}"; do
  IFS='|' read -r fault command code result <<<"$case"
  sim $fault
  read -ra words <<<"$command"
  ctl "${words[@]}"
  expect_eq "'$command' after '$fault': exit code" "$code" "$RC"
  grep -q "$result" <<<"$ERR" || fail "'$command' after '$fault': no $result in [$ERR]"
  grep -q "${words[1]}" <<<"$ERR" || fail "'$command' after '$fault': item not named in [$ERR]"
done
sim fault status 0
ctl --json set gps Enable
expect_eq "--json refused setting" "1 RESULT_FAILED 0 1" \
  "$RC $(json_lines '["%s %d %d" % (d["error"]["result"], d["error"]["code"], d["exit"])]')"
sim fault clear

# A silent battery module: status still prints every other group, asks the
# module once, and exits with the time-out class.
sim battery detach silent
ctl --json status
expect_eq "status with a silent battery module: exit code" 4 "$RC"
expect_eq "status with a silent battery module" $'failed outside battery: []\nbattery errors: [\'RESULT_TIMEOUT\']\nbattery fields asked: 1' \
  "$(json_lines '["failed outside battery: %s" % [g + "." + k for g in d if g != "battery" for k in d[g] if "error" in d[g][k] and k != "bios-version"],
  "battery errors: %s" % sorted({v.get("error", "none") for v in d["battery"].values()}),
  "battery fields asked: %d" % sum(1 for v in d["battery"].values() if not v.get("skipped"))]')"
sim battery attach

"$CTL_BIN" --port "$WORK/no-such-port" get gps 2>"$WORK/stderr"
expect_eq "missing port: exit code" 3 "$?"
grep -q "no such device" "$WORK/stderr" || fail "missing port: the error line does not say no such device"

# ---- monitor -----------------------------------------------------------------
# Starts kavrelctl monitor in the background, its output in FIFOs, and waits
# for it to report that it listens.
start_monitor() {
  rm -f "$WORK/events" "$WORK/notes"
  mkfifo "$WORK/events" "$WORK/notes"
  timeout 30 "$CTL_BIN" --port "$PORT" "$@" monitor >"$WORK/events" 2>"$WORK/notes" &
  MONITOR_PID=$!
  CLEANUP_PIDS+=("$MONITOR_PID")
  exec {EVENTS}<"$WORK/events" {NOTES}<"$WORK/notes"
  read -r -t 10 -u "$NOTES" note || fail "monitor did not start"
}

stop_monitor() {
  kill -TERM "$MONITOR_PID"
  wait "$MONITOR_PID"
  expect_eq "monitor exit code after SIGTERM" 0 "$?"
  MONITOR_PID=""
  exec {EVENTS}<&- {NOTES}<&-
}

start_monitor
ctl get gps
expect_eq "get while monitor holds the port: exit code" 3 "$RC"
sim notify key
sim notify alarm 0x11
sim notify battery 5
events=""
for _ in 1 2 3; do
  read -r -t 10 -u "$EVENTS" line || fail "monitor: fewer than three events"
  events+="${line#* }"$'\n'
done
expect_eq "monitor events" $'alarm 0x11 Over voltage, Fan error\nbattery 0x05 Low Backup Battery, Under Temperature\nkey Sleep Key' \
  "$(sort <<<"${events%$'\n'}")"
stop_monitor

start_monitor --json
sim notify alarm 0x0c
read -r -t 10 -u "$EVENTS" OUT || fail "monitor --json: no event"
expect_eq "monitor --json event" "alarm 12 Over temperature/Lower temperature T" \
  "$(json_lines '["%s %d %s %s" % (d["event"], d["value"], "/".join(d["texts"]), d["time"][10])]')"
stop_monitor

finish kavrelctl
