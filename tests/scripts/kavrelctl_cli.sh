#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# kavrelctl's command line against kavrel-sim: options before and after the
# command, names in any case, switches as on/off, the closest names for a
# misspelt one, the exit code and message of every error class (port errors
# included), and every command's JSON checked against docs/kavrelctl.schema.json.
# Usage: bash kavrelctl_cli.sh BUILD_DIR
set -u

BUILD_DIR=${1:?usage: kavrelctl_cli.sh BUILD_DIR}
source "$(dirname "$0")/kavrelctl_lib.bash"
write_smbios_table "$WORK/smbios"
export KAVREL_SMBIOS_TABLE=$WORK/smbios
start_sim

# Runs kavrelctl with exactly the given arguments (no --port added).
run() {
  OUT=$("$CTL_BIN" "$@" 2>"$WORK/stderr")
  RC=$?
  ERR=$(<"$WORK/stderr")
}

# ---- options anywhere ---------------------------------------------------------
# arguments | what python prints of the JSON document d
option_cases=(
  "--json --port $PORT get voltage|voltage 12.3 V 12300"
  "get voltage --json --port $PORT|voltage 12.3 V 12300"
  "get -j Voltage -p $PORT|voltage 12.3 V 12300"
  "-p $PORT get VOLTAGE -j|voltage 12.3 V 12300"
  "get --port=$PORT voltage --json|voltage 12.3 V 12300"
)
for case in "${option_cases[@]}"; do
  IFS='|' read -r arguments expected <<<"$case"
  read -ra words <<<"$arguments"
  run "${words[@]}"
  expect_eq "'$arguments'" "0 $expected" \
    "$RC $(json_lines '["%s %s %s %d" % (d["item"], d["values"]["voltage"]["value"], d["values"]["voltage"]["unit"], d["values"]["voltage"]["raw"])]')"
  expect_schema "'$arguments'" get
done

for arguments in "status --json" "--json status" "STATUS -j" "status identity --json battery"; do
  read -ra words <<<"$arguments"
  ctl "${words[@]}"
  expect_eq "'$arguments': exit code ($ERR)" 0 "$RC"
  expect_schema "'$arguments'" status
done
ctl status identity --json battery
expect_eq "status with groups around an option" "identity battery" "$(json_lines '[" ".join(d)]')"

ctl get gps
gps=$OUT
for arguments in "get gps --trace" "--trace get gps"; do
  read -ra words <<<"$arguments"
  ctl "${words[@]}"
  expect_eq "'$arguments': value" "$gps" "$OUT"
  expect_match "'$arguments': trace on stderr" "Write =>" "$ERR"
done

run --version
version_text=$OUT
expect_eq "--version: exit code" 0 "$RC"
run -V
expect_eq "-V is --version" "$version_text" "$OUT"
run version
expect_eq "the version command is --version" "$version_text" "$OUT"
run --version --json
expect_schema "--version --json" version

# Each command has its own help, on standard output with exit code 0; help
# COMMAND shows the same.
run --help
main_help=$OUT
for command in status get set battery poe gsensor monitor; do
  run "$command" --help
  expect_eq "$command --help: exit code" 0 "$RC"
  [ -n "$OUT" ] && [ "$OUT" != "$main_help" ] || fail "$command --help: not a help of its own"
  command_help=$OUT
  run help "$command"
  expect_eq "help $command" "$command_help" "$OUT"
  run -h "$command"
  expect_eq "-h $command" "$command_help" "$OUT"
done

# ---- forgiving input --------------------------------------------------------
# setting | query | printed value
forgiving_cases=(
  "set wifi wifi=off|get wifi wifi|Disable"
  "set WiFi WIFI=On|get wifi WiFi|Enable"
  "set GPS on|get gps|Enable"
  "set gps OFF|GET gps|Disable"
  "set wol true|get wol|Enable"
  "set wol No|get wol|Disable"
  "set ext12v 1|get ext12v|Enable"
  "set gpo gpo2=on|get gpo gpo2|High"
  "set led LED3=off|get led led3|LED OFF"
  "poe Port 2 Off|poe port 2|Power off"
  "Battery MDO mdo1=on|battery mdo mdo1|High"
)
expect_roundtrips "${forgiving_cases[@]}"

# ---- usage errors: exit code 2, one line naming what to type instead ------------
sim requests
requests_before=$SIM_REPLY
# arguments | what the error line must say
usage_cases=(
  "get voltge|did you mean voltage"
  "get mdo|did you mean battery.mdo"
  "stauts|did you mean status"
  "voltage|did you mean get voltage"
  "set gps enabel|did you mean Enable"
  "set gps maybe|\"Disable\" \(0\), \"Enable\" \(1\)"
  "set wifi Disable|kavrelctl set wifi wifi=Disable"
  "set delay 5Mins|kavrelctl set delay delay-off="
  "set wifi wfi=off|did you mean wifi"
  "get wifi pwer|did you mean power"
  "battery mdp|did you mean mdo"
  "poe prt 2|did you mean port"
  "status batery|did you mean battery"
  "gsensor dupm|did you mean dump"
  "--jsn status|did you mean --json"
  "status --bogus|unknown option \"--bogus\""
  "help nosuch|unknown command \"nosuch\""
)
for case in "${usage_cases[@]}"; do
  IFS='|' read -r arguments message <<<"$case"
  read -ra words <<<"$arguments"
  run "${words[@]}" --json
  expect_eq "'$arguments': exit code" 2 "$RC"
  expect_eq "'$arguments': error lines" 1 "$(grep -c '^kavrelctl: ' <<<"$ERR")"
  expect_match "'$arguments': error line" "$message" "$ERR"
  expect_schema "'$arguments'" error
done
sim requests
expect_eq "requests sent by bad arguments" "$requests_before" "$SIM_REPLY"

# ---- controller failures -------------------------------------------------------
# simulator fault | command | exit code | result
fault_cases=(
  "fault status 0|set gps Enable|1|RESULT_FAILED"
  "fault silent|get gps|4|RESULT_TIMEOUT"
  "fault inner-checksum|battery status|5|RESULT_BAD_CHECKSUM"
)
for case in "${fault_cases[@]}"; do
  IFS='|' read -r fault command code result <<<"$case"
  sim $fault
  read -ra words <<<"$command"
  ctl "${words[@]}" -j
  expect_eq "'$command' after '$fault'" "$code $result $code" "$RC $(json_lines '[d["error"]["result"], d["exit"]]' | tr '\n' ' ' | sed 's/ $//')"
  expect_schema "'$command' after '$fault'" error
  sim fault clear
done

# ---- port errors: each class named, exit code 3 ---------------------------------
# Prints "EXIT PROBLEM" of the error document in $OUT.
port_error() { echo "$RC $(json_lines '[d["error"]["problem"]]')"; }

run --port "$WORK/no-such-port" get gps --json
expect_eq "missing port" "3 no-such-device" "$(port_error)"
expect_match "missing port: message" "no such device $WORK/no-such-port" "$ERR"
expect_schema "missing port" error

# A socket nobody listens on: the service is not running.
"$PYTHON" -c 'import socket, sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])' "$WORK/kavreld.sock"
run --port "$WORK/kavreld.sock" status --json
expect_eq "service not running" "3 service-not-running" "$(port_error)"
expect_match "service not running: message" "kavreld does not answer on $WORK/kavreld.sock" "$ERR"
expect_schema "service not running" error

# The device tried by an unprivileged user: the advice names the device's
# group when that group may use it, else its owner.
if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null && getent group dialout >/dev/null; then
  run_as_nobody() {
    OUT=$(setpriv --reuid=nobody --regid=nogroup --clear-groups "$CTL_BIN" --port "$SIM_PTY" get gps --json \
      2>"$WORK/stderr")
    RC=$?
    ERR=$(<"$WORK/stderr")
  }
  pty_mode=$(stat -c %a "$SIM_PTY") pty_group=$(stat -c %g "$SIM_PTY")
  chmod 0600 "$SIM_PTY"
  run_as_nobody
  expect_eq "no permission, owner alone" "3 permission-denied" "$(port_error)"
  expect_match "no permission, owner alone: message" "permission denied on $SIM_PTY: only its owner root may open it" \
    "$ERR"
  expect_schema "no permission" error
  chgrp dialout "$SIM_PTY" && chmod 0660 "$SIM_PTY"
  run_as_nobody
  expect_eq "no permission, group" "3 permission-denied" "$(port_error)"
  expect_match "no permission, group: message" \
    "permission denied on $SIM_PTY: add the user to the dialout group \\(sudo adduser \\\$USER dialout\\)" "$ERR"
  chgrp "$pty_group" "$SIM_PTY" && chmod "$pty_mode" "$SIM_PTY"
else
  echo "SKIP: no permission: only root can run kavrelctl as another user here"
fi

# In use: by a monitor of ours, and by another program holding the lock.
mkfifo "$WORK/monitor-notes"
"$CTL_BIN" --port "$PORT" monitor >/dev/null 2>"$WORK/monitor-notes" &
monitor_pid=$!
CLEANUP_PIDS+=("$monitor_pid")
exec {NOTES}<"$WORK/monitor-notes"
read -r -t 10 -u "$NOTES" _ || fail "monitor did not start"
ctl get gps --json
expect_eq "port in use by a monitor" "3 in-use" "$(port_error)"
expect_match "port in use by a monitor: message" "in use by kavrelctl \(pid $monitor_pid\)" "$ERR"
expect_schema "port in use" error
kill -TERM "$monitor_pid"
wait "$monitor_pid"
exec {NOTES}<&-

# Another program holding the device's lock, until its input ends.
mkfifo "$WORK/holder-input"
"$PYTHON" -c 'import fcntl, sys; f = open(sys.argv[1], "rb"); fcntl.flock(f, fcntl.LOCK_EX); print("locked", flush=True); sys.stdin.read()' \
  "$SIM_PTY" <"$WORK/holder-input" >"$WORK/holder-output" &
holder_pid=$!
CLEANUP_PIDS+=("$holder_pid")
exec {HOLDER}>"$WORK/holder-input"
for _ in $(seq 300); do [ -s "$WORK/holder-output" ] && break; sleep 0.1; done
ctl get gps
expect_eq "port locked by another program: exit code" 3 "$RC"
expect_match "port locked by another program: message" "in use by python3 \(pid $holder_pid\)" "$ERR"
exec {HOLDER}>&-
wait "$holder_pid"

# ---- a BIOS version the machine cannot give ---------------------------------------
# bios-version, asked for it alone, fails; status shows it as unavailable with
# the reason and still succeeds, unless a controller value cannot be read.
: >"$WORK/empty-table"
write_smbios_table "$WORK/closed-table"
chmod 000 "$WORK/closed-table"
# table | reason
unavailable_cases=(
  "$WORK/no-such-table|no firmware table on this machine: $WORK/no-such-table does not exist"
  "$WORK/empty-table|the firmware's table $WORK/empty-table holds no BIOS version"
)
# root reads any file: a table closed to the user can only be tried by others
[ "$(id -u)" -eq 0 ] ||
  unavailable_cases+=("$WORK/closed-table|the firmware's table $WORK/closed-table is readable by root only")
for case in "${unavailable_cases[@]}"; do
  IFS='|' read -r table reason <<<"$case"
  export KAVREL_SMBIOS_TABLE=$table
  ctl bios-version --json
  expect_eq "bios-version with ${table##*/}: exit code and message" "1 kavrelctl: bios-version: $reason (RESULT_FAILED)" \
    "$RC $ERR"
  expect_schema "bios-version with ${table##*/}" error
  ctl status identity
  expect_eq "status with ${table##*/}: exit code and standard error" "0 " "$RC $ERR"
  expect_match "status with ${table##*/}: text" "^  BIOS Version +: n/a \($reason\)\$" "$OUT"
  ctl status identity --json
  expect_eq "status --json with ${table##*/}" "0 {\"unavailable\": \"$reason\"}" \
    "$RC $(json_lines '[json.dumps(d["identity"]["bios-version"])]')"
  expect_schema "status --json with ${table##*/}" status
done
export KAVREL_SMBIOS_TABLE=$WORK/no-such-table
sim fault silent
ctl status identity --json
expect_eq "status without a table and a silent controller: exit code" 4 "$RC"
expect_match "status without a table and a silent controller: the failure named" \
  "^kavrelctl: status: mcu-version: .*RESULT_TIMEOUT" "$ERR"
expect_schema "status without a table and a silent controller" status
sim fault clear
export KAVREL_SMBIOS_TABLE=$WORK/smbios
ctl bios-version --json
expect_eq "bios-version from the table" "0 KV-1.07" "$RC $(json_lines '[d["bios-version"]]')"
expect_schema "bios-version" biosVersion
ctl status identity --json
expect_eq "status with the table: bios-version" '0 {"text": "KV-1.07"}' \
  "$RC $(json_lines '[json.dumps(d["identity"]["bios-version"])]')"

# ---- every command's JSON ------------------------------------------------------------
source <("$CTL_BIN" --bash-completion)
for item in $_kavrelctl_readable; do
  index=${_kavrelctl_index[$item]:+2}
  ctl get "$item" $index --json
  expect_eq "get $item --json: exit code ($ERR)" 0 "$RC"
  expect_schema "get $item" get
done
# command | definition
document_cases=(
  "status|status"
  "battery|status"
  "poe|status"
  "battery voltage|get"
  "poe output 1|get"
  "set gps Enable|done"
  "set wwan wwan2=on|done"
  "poe port 1 on|done"
  "battery delay 10 Mins|done"
  "save|done"
  "load-default|done"
  "battery save|done"
  "gsensor read 50 6|registers"
  "gsensor dump|registers"
  "gsensor write POWER_CTL 08|registerWritten"
  "version|version"
  "catalogue|catalogue"
)
for case in "${document_cases[@]}"; do
  IFS='|' read -r command definition <<<"$case"
  read -ra words <<<"$command"
  ctl "${words[@]}" --json
  expect_eq "$command --json: exit code ($ERR)" 0 "$RC"
  expect_schema "$command --json" "$definition"
done

finish kavrelctl_cli
