#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# kavrelctl export, diff and apply against kavrel-sim: a profile exported from
# one simulated controller, applied to a second one with other values, and
# exported again is the same file; a second apply sends no setting (the
# simulator counts them); a bad file sends nothing; a setting the simulator
# refuses midway leaves the controller as it was, flash included.
# Usage: bash kavrelctl_profile.sh BUILD_DIR
set -u

BUILD_DIR=${1:?usage: kavrelctl_profile.sh BUILD_DIR}
source "$(dirname "$0")/kavrelctl_lib.bash"
PROFILE_SCHEMA=$(dirname "$0")/../../docs/kavrel-profile.schema.json

# The settings the simulator has taken so far, in $SETTINGS.
count_settings() {
  sim requests settings
  SETTINGS=$SIM_REPLY
}

# The profile $1 checked against docs/kavrel-profile.schema.json.
expect_valid_profile() {
  local verdict
  verdict=$("$PYTHON" - "$PROFILE_SCHEMA" "$1" <<'PYTHON'
import json, sys, jsonschema
schema = json.load(open(sys.argv[1]))
jsonschema.Draft7Validator.check_schema(schema)
for error in jsonschema.Draft7Validator(schema).iter_errors(json.load(open(sys.argv[2]))):
    print("%s: %s" % ("/".join(map(str, error.path)), error.message))
PYTHON
)
  expect_eq "$1 against docs/kavrel-profile.schema.json" "" "$verdict"
}

# ---- the first machine: values other than the simulator's defaults -------------------
start_sim "$WORK/first"
for setting in "wifi 8" "watchdog-timeout 90" "delay-time 66" "sim2 0" "poe-power 5" "bat-mdo 1" "bat-delay 3" \
  "alarm 06:30:00" "rtc-wakeup 1" "usb 5" "led 3"; do
  sim set $setting
done
ctl export -o "$WORK/fleet.json"
expect_eq "export -o: exit code ($ERR)" "0 " "$RC $OUT"
expect_valid_profile "$WORK/fleet.json"
OUT=$(<"$WORK/fleet.json")
expect_eq "exported values" \
  "1|KRL4N03|Disable Enable|90 Sec|Enable 5 Mins|SIM Card 2|Power on Power off Power on Power off|High Low|20 Mins|6 30 0|Enable" \
  "$(json_lines '["|".join([str(d["kavrel-profile"]), d["exported-from"]["mcu-version"],
    " ".join(d["mainboard"]["wifi"].values()), d["mainboard"]["watchdog-timeout"]["timeout"],
    d["mainboard"]["delay"]["delay-off"] + " " + d["mainboard"]["delay"]["power-off-timer"],
    d["mainboard"]["sim"]["3"]["sim"], " ".join(d["pse"]["poe.port"][p]["power"] for p in "1234"),
    " ".join(d["battery-module"]["battery.mdo"].values()), d["battery-module"]["battery.delay"]["delay"],
    " ".join(d["mainboard"]["alarm"].values()), d["mainboard"]["rtc-wakeup"]["function"]])]')"
ctl export
expect_eq "export to standard output is the file" "$(<"$WORK/fleet.json")" "$OUT"
stop_sim

# ---- a second machine with the defaults ---------------------------------------------------
start_sim "$WORK/second"
ctl export -o "$WORK/defaults.json"
expect_eq "export of the defaults: exit code" 0 "$RC"

ctl diff "$WORK/fleet.json"
expect_eq "diff: exit code 6 when the controller differs ($ERR)" 6 "$RC"
for line in "wifi: wifi Enable -> Disable: would change" \
  "watchdog-timeout: timeout 60 Sec -> 90 Sec [disruptive]: would change" \
  "sim 3: sim SIM Card 1 -> SIM Card 2: would change" \
  "poe.port 2: power Power on -> Power off: would change" \
  "battery.delay: delay 5 Mins -> 20 Mins [disruptive]: would change" \
  "delay: delay-off Disable -> Enable, power-off-timer 20 sec -> 5 Mins [disruptive]: would change"; do
  grep -qxF "$line" <<<"$OUT" || fail "diff: no line \"$line\" in [$OUT]"
done
ctl diff --json "$WORK/fleet.json"
expect_schema "diff --json" changes
expect_eq "diff --json: changed, and the order apply sets them in" \
  "True|wifi usb sim watchdog-timeout led delay alarm rtc-wakeup battery.mdo battery.delay poe.port poe.port|2 4" \
  "$(json_lines '["|".join([str(d["changed"]), " ".join(i["item"] for i in d["items"]),
    " ".join(str(i["index"]) for i in d["items"] if i["item"] == "poe.port")])]')"

count_settings
settings_before=$SETTINGS
ctl apply --check --json - <"$WORK/fleet.json"
expect_eq "apply --check: exit code as diff's" 6 "$RC"
expect_schema "apply --check --json" changes
expect_eq "apply --check: every item would change" "would change" "$(json_lines 'sorted(set(i["result"] for i in d["items"]))')"
count_settings
expect_eq "settings sent by apply --check" "$settings_before" "$SETTINGS"

ctl apply --json "$WORK/fleet.json"
expect_eq "apply: exit code ($ERR)" 0 "$RC"
expect_schema "apply --json" changes
expect_eq "apply: changed, not saved, every item changed" "True False changed" \
  "$(json_lines '[" ".join([str(d["changed"]), str(d["saved"])] + sorted(set(i["result"] for i in d["items"])))]')"
ctl export -o "$WORK/second.json"
cmp -s "$WORK/fleet.json" "$WORK/second.json" ||
  fail "export after apply differs from the fleet's file: $(diff "$WORK/fleet.json" "$WORK/second.json" | head -5)"

count_settings
settings_before=$SETTINGS
ctl apply "$WORK/fleet.json"
expect_eq "second apply: exit code and report" "0 nothing to change" "$RC $OUT"
count_settings
expect_eq "settings on the line during the second apply" "$settings_before" "$SETTINGS"
ctl apply --json --save "$WORK/fleet.json"
expect_eq "second apply --json --save" '0 {"changed":false,"items":[],"warnings":[],"saved":false}' "$RC $OUT"
count_settings
expect_eq "settings on the line during the second apply --save" "$settings_before" "$SETTINGS"
ctl diff "$WORK/fleet.json"
expect_eq "diff of a matching controller: exit code and output" "0 " "$RC $OUT"

# ---- a file with mistakes is refused whole, nothing sent -----------------------------
"$PYTHON" - "$WORK/fleet.json" "$WORK/bad.json" <<'PYTHON'
import json, sys
d = json.load(open(sys.argv[1]))
d["mainboard"]["wifi"]["wifi"] = "Disable"
d["mainboard"]["gps"]["gps"] = "maybe"
d["mainboard"]["wifi"]["speed"] = "fast"
d["mainboard"]["sim"]["9"] = {"sim": "SIM Card 1"}
d["pse"]["poe.total"] = {"total": "5"}
json.dump(d, open(sys.argv[2], "w"))
PYTHON
sim requests
requests_before=$SIM_REPLY
ctl apply --json "$WORK/bad.json"
expect_eq "apply of a bad file: exit code" 2 "$RC"
expect_schema "apply of a bad file" error
for problem in "/mainboard/gps/gps: bad value \"maybe\" for gps" "/mainboard/wifi/speed: unknown field of wifi" \
  "/mainboard/sim/9: give the module, a number from 1 to 4" "/pse/poe.total: not a setting that a profile holds"; do
  grep -qF "kavrelctl: $WORK/bad.json: $problem" <<<"$ERR" || fail "bad file: no line for \"$problem\" in [$ERR]"
done
expect_eq "bad file: one line per problem" 4 "$(grep -c '^kavrelctl: ' <<<"$ERR")"
expect_eq "bad file: every problem in the error document" 4 "$(json_lines '[len(d["error"]["problems"])]')"
for file in "$WORK/missing.json" -; do
  ctl apply "$file" </dev/null
  expect_eq "apply $file: exit code, one line" "2 1" "$RC $(grep -c '^kavrelctl: ' <<<"$ERR")"
done
echo '{"kavrel-profile": 2}' >"$WORK/v2.json"
ctl diff "$WORK/v2.json"
expect_match "a profile of another version" "/kavrel-profile: version 2 is not one" "$ERR"
sim requests
expect_eq "requests sent for bad files" "$requests_before" "$SIM_REPLY"

# ---- a setting refused midway: everything changed is put back, flash untouched ------------
# The second machine now runs the fleet's values while its flash holds the defaults.
"$PYTHON" - "$WORK/defaults.json" "$WORK/other.json" <<'PYTHON'
import json, sys
d = json.load(open(sys.argv[1]))
d["mainboard"]["gps"]["gps"] = "Disable"
json.dump(d, open(sys.argv[2], "w"))
PYTHON
count_settings
settings_before=$SETTINGS
sim fault refuse 0 24
ctl apply --save --json "$WORK/other.json"
expect_eq "refused midway: exit code" 1 "$RC"
expect_schema "refused midway" changes
expect_eq "refused midway: results in setting order" \
  "False|wifi usb sim watchdog-timeout led|restored|gps|failed|delay alarm rtc-wakeup battery.mdo battery.delay poe.port|skipped" \
  "$(json_lines '["|".join([str(d["changed"])] + [f(r) for r in ("restored", "failed", "skipped")
    for f in (lambda r: " ".join(sorted(set(i["item"] for i in d["items"] if i["result"] == r),
                                        key=[i["item"] for i in d["items"]].index)), lambda r: r)])]')"
expect_match "refused midway: the error line" "apply: setting gps failed: .*restored and the flash was not written" "$ERR"
ctl export -o "$WORK/after-refusal.json"
cmp -s "$WORK/fleet.json" "$WORK/after-refusal.json" ||
  fail "the controller is not as before the refused apply: $(diff "$WORK/fleet.json" "$WORK/after-refusal.json" | head -5)"
# 5 items changed, 1 refused, the 5 restored; no flash write.
count_settings
expect_eq "settings on the line during the refused apply" $((settings_before + 11)) "$SETTINGS"
sim power-cycle
ctl export -o "$WORK/after-power-cycle.json"
cmp -s "$WORK/defaults.json" "$WORK/after-power-cycle.json" ||
  fail "the flash changed during the refused apply: $(diff "$WORK/defaults.json" "$WORK/after-power-cycle.json" | head -5)"

# ---- --save writes the flash once every item is set ---------------------------------------
# The PoE controller keeps no settings: its ports come back switched on.
ctl apply --save "$WORK/fleet.json"
expect_eq "apply --save: exit code ($ERR)" 0 "$RC"
sim power-cycle
ctl diff --json "$WORK/fleet.json"
expect_eq "after apply --save and a power cycle: what differs" "6 poe.port poe.port" \
  "$RC $(json_lines '[" ".join(i["item"] for i in d["items"])]')"
ctl apply "$WORK/fleet.json"

# ---- per-machine values, the watchdog, firmware versions -----------------------------------
ctl apply --set wifi.power=off --set sim.1.sim="SIM Card 2" --set poe.port.3.power=off - <"$WORK/fleet.json"
expect_eq "apply --set: exit code and report" \
  "0 wifi: power Enable -> Disable: changed|sim 1: sim SIM Card 1 -> SIM Card 2: changed|poe.port 3: power Power on -> Power off: changed" \
  "$RC $(tr '\n' '|' <<<"$OUT" | sed 's/|$//')"
ctl apply --set wifi.pwr=off --set sim.5.sim=1 --set nothing=1 "$WORK/fleet.json"
expect_eq "apply with bad --set: exit code, one line each" "2 3" "$RC $(grep -c '^kavrelctl: --set ' <<<"$ERR")"

echo '{"kavrel-profile": 1, "mainboard": {"watchdog": {"watchdog": "Enable"}}}' >"$WORK/watchdog.json"
ctl apply "$WORK/watchdog.json"
expect_eq "a profile enabling the watchdog: exit code" 2 "$RC"
expect_match "a profile enabling the watchdog: message" "/mainboard/watchdog/watchdog: the profile enables the watchdog.*--allow-watchdog" "$ERR"
ctl apply --allow-watchdog "$WORK/watchdog.json"
expect_eq "--allow-watchdog" "0 watchdog: watchdog Disable -> Enable [disruptive]: changed" "$RC $OUT"
sim get watchdog
expect_eq "the simulator's watchdog" 128 "$SIM_REPLY"

sed 's/"KRL4N03"/"KRL4N01"/' "$WORK/fleet.json" >"$WORK/old-firmware.json"
ctl diff "$WORK/old-firmware.json"
expect_match "another firmware: warning" "warning: the profile was exported from mcu-version KRL4N01; the controller has KRL4N03" "$ERR"

# ---- a machine without the battery module ----------------------------------------------------
ctl apply "$WORK/fleet.json"
sim battery detach
ctl diff "$WORK/fleet.json"
expect_match "diff without the module: the way out named" "battery module does not answer; --skip-absent skips its items" "$ERR"
[ "$RC" -ne 0 ] && [ "$RC" -ne 6 ] || fail "diff without the module: exit code $RC"
ctl diff --skip-absent --json "$WORK/fleet.json"
expect_schema "diff --skip-absent" changes
expect_eq "diff --skip-absent: the module's items skipped" "0 battery.mdo:skipped battery.delay:skipped" \
  "$RC $(json_lines '[" ".join(i["item"] + ":" + i["result"] for i in d["items"])]')"
ctl export
expect_eq "export without the module: exit code, no battery-module" "0 False" \
  "$RC $(json_lines '["battery-module" in d]')"
expect_match "export without the module: warning" "warning: the battery module does not answer" "$ERR"

finish kavrelctl_profile
