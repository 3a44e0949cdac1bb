#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Ansible collection in ansible/ with Debian's ansible-core: a playbook on
# localhost brings the simulated controller, through kavreld, to a fleet
# profile with this vehicle's values. The first run reports changed, the
# second ok with no setting sent, check mode with diff shows the difference
# and changes nothing, and a bad value fails with kavrelctl's message.
# Usage: bash ansible_fleet.sh BUILD_DIR
set -u

BUILD_DIR=${1:?usage: ansible_fleet.sh BUILD_DIR}
source "$(dirname "$0")/kavrelctl_lib.bash"
REPO=$(cd "$(dirname "$0")/../.." && pwd)
KAVRELD_BIN=$BUILD_DIR/Service/kavreld/kavreld
SOCKET=$WORK/kavreld.sock
KAVRELCTL=$(cd "$(dirname "$CTL_BIN")" && pwd)/kavrelctl  # the module runs in a folder of its own

start_sim
mkdir -p "$WORK/profile.d" "$WORK/collections/ansible_collections/kavrel" "$WORK/ansible"
echo "profile-directory = $WORK/profile.d" >"$WORK/kavreld.conf"
"$KAVRELD_BIN" --config "$WORK/kavreld.conf" --device "$PORT" --socket "$SOCKET" \
  --read-only-socket "$WORK/kavreld-ro.sock" 2>"$WORK/kavreld.log" &
CLEANUP_PIDS+=($!)
for _ in $(seq 100); do [ -S "$WORK/kavreld-ro.sock" ] && break; sleep 0.1; done
[ -S "$WORK/kavreld-ro.sock" ] || { echo "FAIL: kavreld did not start: $(<"$WORK/kavreld.log")"; exit 1; }

ln -s "$REPO/ansible" "$WORK/collections/ansible_collections/kavrel/fleet"
export ANSIBLE_COLLECTIONS_PATH=$WORK/collections ANSIBLE_HOME=$WORK/ansible ANSIBLE_LOCAL_TEMP=$WORK/ansible/tmp \
  ANSIBLE_REMOTE_TEMP=$WORK/ansible/tmp ANSIBLE_NOCOLOR=1 ANSIBLE_RETRY_FILES_ENABLED=0 \
  ANSIBLE_PYTHON_INTERPRETER=$PYTHON ANSIBLE_DEPRECATION_WARNINGS=0

cat >"$WORK/fleet.json" <<'EOF'
{"kavrel-profile": 1,
 "mainboard": {"wifi": {"power": "Disable"}, "gps": {"gps": "Disable"}},
 "pse": {"poe.port": {"2": {"power": "Power off"}}}}
EOF
cat >"$WORK/playbook.yml" <<EOF
- hosts: localhost
  gather_facts: false
  tasks:
    - name: The fleet's profile with this vehicle's SIM card
      kavrel.fleet.profile:
        src: $WORK/fleet.json
        settings: "{{ vehicle }}"
        port: $SOCKET
        kavrelctl: $KAVRELCTL
      when: inline is not defined
    - name: Inline settings
      kavrel.fleet.profile:
        profile: "{{ inline }}"
        port: $SOCKET
        kavrelctl: $KAVRELCTL
      when: inline is defined
EOF

# Runs the playbook with the arguments given: output in $OUT, exit code in
# $RC, the recap's counts in $RECAP ("ok=1 changed=1 failed=0").
playbook() {
  OUT=$(ansible-playbook -i localhost, -c local "$WORK/playbook.yml" "$@" 2>&1)
  RC=$?
  RECAP=$(grep -oE '(ok|changed|failed)=[0-9]+' <<<"$OUT" | tr '\n' ' ' | sed 's/ $//')
}

settings_on_the_line() {
  sim requests settings
  echo "$SIM_REPLY"
}

VEHICLE=(-e '{"vehicle": {"sim.2.sim": "SIM Card 2", "bt.bt": false}}')
playbook "${VEHICLE[@]}"
expect_eq "first run: exit code and recap ($OUT)" "0 ok=1 changed=1 failed=0" "$RC $RECAP"
for item in "wifi 1" "gps 0" "sim1 0" "bt 0" "poe-power 13"; do
  sim get "${item% *}"
  expect_eq "first run: the simulator's ${item% *}" "${item#* }" "$SIM_REPLY"
done

settings_before=$(settings_on_the_line)
playbook "${VEHICLE[@]}"
expect_eq "second run: exit code and recap ($OUT)" "0 ok=1 changed=0 failed=0" "$RC $RECAP"
expect_eq "second run: settings on the line" "$settings_before" "$(settings_on_the_line)"

sim set gps 1
playbook "${VEHICLE[@]}" --check --diff
expect_eq "check mode: exit code and recap ($OUT)" "0 ok=1 changed=1 failed=0" "$RC $RECAP"
expect_match "check mode: the diff's before" '^-[[:space:]]*"gps": "Enable"' "$OUT"
expect_match "check mode: the diff's after" '^\+[[:space:]]*"gps": "Disable"' "$OUT"
sim get gps
expect_eq "check mode: the simulator's gps" 1 "$SIM_REPLY"
expect_eq "check mode: settings on the line" "$settings_before" "$(settings_on_the_line)"

playbook -e '{"inline": {"kavrel-profile": 1, "mainboard": {"gps": {"gps": true}, "led": {"led2": "LED ON"}}}}'
expect_eq "inline settings: exit code and recap ($OUT)" "0 ok=1 changed=1 failed=0" "$RC $RECAP"
sim get led
expect_eq "inline settings: the simulator's led" 2 "$SIM_REPLY"

settings_before=$(settings_on_the_line)
playbook -e '{"vehicle": {"gps.gps": "maybe"}}'
expect_eq "bad value: exit code and recap" "2 ok=0 changed=0 failed=1" "$RC $RECAP"
expect_match "bad value: kavrelctl's message" '--set gps.gps=maybe: bad value \\"maybe\\" for gps' "$OUT"
expect_eq "bad value: settings on the line" "$settings_before" "$(settings_on_the_line)"

# The module's documentation as ansible-doc reads it.
OUT=$(ansible-doc --json kavrel.fleet.profile 2>&1)
expect_eq "ansible-doc: the options" "allow_watchdog kavrelctl port profile save settings skip_absent src" \
  "$(json_lines '[" ".join(sorted(d["kavrel.fleet.profile"]["doc"]["options"]))]' 2>&1)"

finish ansible_fleet
