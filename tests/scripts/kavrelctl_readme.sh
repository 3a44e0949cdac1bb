#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The README's kavrelctl examples ("$ kavrelctl ..." lines) run as written
# against kavrel-sim, in order; where the README shows output after one, the
# command prints exactly that.
# Usage: bash kavrelctl_readme.sh BUILD_DIR
set -u

BUILD_DIR=${1:?usage: kavrelctl_readme.sh BUILD_DIR}
source "$(dirname "$0")/kavrelctl_lib.bash"
README=$(dirname "$0")/../../README.md
write_smbios_table "$WORK/smbios"
export KAVREL_SMBIOS_TABLE=$WORK/smbios
start_sim
export KAVREL_SERIAL_PORT=$PORT
mkdir "$WORK/bin"
ln -s "$(realpath "$CTL_BIN")" "$WORK/bin/kavrelctl"
export PATH=$WORK/bin:$PATH

# Runs the example collected so far and compares its output with the lines
# shown after it.
examples=0
command=""
shown=()
check_example() {
  [ -n "$command" ] || return
  examples=$((examples + 1))
  OUT=$(eval "$command" 2>"$WORK/stderr")
  RC=$?
  expect_eq "README: '$command': exit code ($(<"$WORK/stderr"))" 0 "$RC"
  if [ ${#shown[@]} -gt 0 ]; then
    expect_eq "README: '$command': output" "$(printf '%s\n' "${shown[@]}")" "$OUT"
  fi
  case "$command" in *--json* | *" -j"*) expect_schema "README: '$command'" "" ;; esac
  command=""
  shown=()
}

in_block=false
while IFS= read -r line; do
  if [[ $line == "    \$ kavrelctl "* ]]; then
    check_example
    command=${line#    \$ }
    in_block=true
  elif $in_block && [[ $line == "    "* ]]; then
    shown+=("${line#    }")
  else
    check_example
    in_block=false
  fi
done < <(sed -n '/^## kavrelctl/,/^## /p' "$README")
check_example
[ "$examples" -ge 5 ] || fail "README: only $examples kavrelctl examples found"

finish kavrelctl_readme
