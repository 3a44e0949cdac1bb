#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# kavrelctl catalogue --json against its schema, and against what kavrelctl
# does with the simulator: status shows exactly the catalogue's readable
# items, groups and labels, each value's text and unit follow the field's
# format and unit, and set takes every value word, alias and range bound the
# catalogue gives and refuses the numbers just outside a range.
# Usage: bash kavrelctl_catalogue.sh BUILD_DIR
set -u

BUILD_DIR=${1:?usage: kavrelctl_catalogue.sh BUILD_DIR}
source "$(dirname "$0")/kavrelctl_lib.bash"
CATALOGUE_SCHEMA=$(dirname "$0")/../../docs/kavrel-catalogue.schema.json
write_smbios_table "$WORK/smbios"
export KAVREL_SMBIOS_TABLE=$WORK/smbios
start_sim

READER=$(dirname "$0")/catalogue_reader.py
# Its output, or a line saying it failed.
reader() { "$PYTHON" "$READER" "$1" "$WORK/catalogue.json" "${@:2}" || echo "catalogue_reader.py $1 failed"; }

# ---- the document and its schema ----------------------------------------------------
# The catalogue needs no controller.
PORT=$WORK/no-such-port ctl catalogue --json
expect_eq "catalogue --json: exit code ($ERR)" 0 "$RC"
printf '%s\n' "$OUT" >"$WORK/catalogue.json"
expect_schema "catalogue --json" catalogue
verdict=$("$PYTHON" - "$CATALOGUE_SCHEMA" "$WORK/catalogue.json" <<'PYTHON'
import json, sys, jsonschema
schema = json.load(open(sys.argv[1]))
jsonschema.Draft7Validator.check_schema(schema)
for error in jsonschema.Draft7Validator(schema).iter_errors(json.load(open(sys.argv[2]))):
    print("%s at %s" % (error.message[:200], "/".join(map(str, error.absolute_path))))
PYTHON
)
expect_eq "catalogue --json against docs/kavrel-catalogue.schema.json" "" "$verdict"

# Facts the pages, the metrics and kavrelctl's item names have had all along.
# item field | group: title | controller | label | format | unit | metrics | flags
field_cases=(
  "voltage voltage|identity: System Information|mainboard|Input Voltage|millivolts|V/1000|kavrel_input_voltage_volts|readable"
  "watchdog-timeout timeout|watchdog: WDT|mainboard|Time out|number %d Sec 3..255|s/1|kavrel_watchdog_timeout_seconds|readable settable profile disruptive"
  "delay power-on-timer|power: Power Management|mainboard|Power On Timer|table 10 sec, 30 sec, 1 Min, 5 Mins, 10 Mins, 15 Mins, 30 Mins, 1 Hour|||readable settable profile disruptive"
  "wifi power|radios: Radios and Slots|mainboard|WiFi Power|table Disable (off), Enable (on)|||readable settable profile"
  "sim sim|sim: SIM Card|mainboard|SIM Card|table SIM Card 1, SIM Card 2|||readable settable profile"
  "poe.port power|poe: PoE|pse|Power|table Power off (off), Power on (on)||kavrel_poe_port_powered{port}|readable settable profile"
  "battery.capacity capacity|battery: Battery|battery-module|Capacity|number %d %%|%/1|kavrel_battery_capacity_ratio|readable"
  "battery.current current|battery: Battery|battery-module|Current|number %d mA|mA/1|kavrel_battery_current_amperes|readable"
  "poe.link port3-link|poe: PoE|pse|Port 3 Link Status|poe-link||kavrel_poe_port_detection{port=3} kavrel_poe_port_class{port=3}|readable"
  "rtc-time hour|rtc: RTC Wake Up Timer|mainboard|Hour|number %d 0..23|||settable"
)
for case in "${field_cases[@]}"; do
  IFS='|' read -r subject expected <<<"$case"
  expect_eq "catalogue: $subject" "$expected" "$(reader describe $subject)"
done
expect_eq "catalogue: actions" "save mainboard, load-default mainboard, battery.save battery-module" \
  "$("$PYTHON" -c 'import json, sys; print(", ".join("%s %s" % (a["key"], a["controller"]) for a in json.load(sys.stdin)["actions"]))' \
     <"$WORK/catalogue.json")"

# ---- status shows the catalogue, no more and no less ----------------------------------
# A PoE link byte and values that are not the simulator's defaults.
sim poe plug 3 1
sim set supply-voltage 118
sim set bat-current -1500
sim set bat-temperature -5
ctl status --json
expect_eq "status --json: exit code ($ERR)" 0 "$RC"
printf '%s\n' "$OUT" >"$WORK/status.json"
expect_eq "status --json keys against the catalogue" "$(reader status-keys)" \
  "$(json_lines '["%s: %s" % (g, " ".join(k for k in d[g] if k != "bios-version")) for g in d]')"
expect_eq "status values against the catalogue's formats and units" "" "$(reader check-values "$WORK/status.json")"

ctl status
expect_eq "status: exit code ($ERR)" 0 "$RC"
expect_eq "status titles and labels against the catalogue" "$(reader status-labels)" \
  "$(awk '/^[^ ]/ { if (line != "") print line; line = $0 ":"; next }
          /^  BIOS Version / { next }
          { sub(/^  /, ""); sub(/ +: .*/, ""); line = line " " $0 ";" }
          END { print line }' <<<"$OUT")"

# ---- set takes what the catalogue says ----------------------------------------------
# One settable field of each format: each value word and alias read back as
# its number, each range's bounds taken and the numbers just outside refused;
# the other fields given their first value.
cases=0
while IFS='|' read -r item index base position field word expected; do
  cases=$((cases + 1))
  read -ra values <<<"$base"
  values[position]="$field=$word"
  setting="set $item $index ${values[*]}"
  ctl set "$item" $index "${values[@]}"
  if [ "$expected" == refused ]; then
    expect_eq "$setting: exit code" 2 "$RC"
    expect_match "$setting: the refusal" "bad value \"$word\" for $field: expected a number from" "$ERR"
    continue
  fi
  expect_eq "$setting: exit code ($ERR)" 0 "$RC"
  [ "$expected" == - ] && continue
  ctl get "$item" $index --json
  expect_eq "$setting, then get" "$expected" "$(json_lines '[d["values"][sys.argv[1]]["raw"]]' "$field")"
done < <(reader set-cases)
[ "$cases" -ge 40 ] || fail "only $cases settings tried"

finish kavrelctl_catalogue
