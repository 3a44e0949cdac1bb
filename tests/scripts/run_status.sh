#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# scripts/run.sh --status on a machine without a firmware table, as a
# newcomer's virtual machine or container is: the simulator and kavreld start,
# kavrelctl prints every value with the BIOS version as not available, and the
# script ends with exit code 0.
# Usage: bash run_status.sh BUILD_DIR
set -u

BUILD_DIR=${1:?usage: run_status.sh BUILD_DIR}
source "$(dirname "$0")/kavrelctl_lib.bash"
RUN_SH=$(realpath "$(dirname "$0")/../../scripts/run.sh")

# run.sh installs packages and builds before it runs anything: here the build
# is already done, so its package and build steps are stood in for and it
# runs this build's programs.
mkdir -p "$WORK/tree/scripts" "$WORK/bin"
ln -s "$RUN_SH" "$WORK/tree/scripts/run.sh"
printf '#!/bin/sh\nexit 0\n' >"$WORK/tree/scripts/install-deps.sh"
printf '#!/bin/sh\nexit 0\n' >"$WORK/bin/cmake"
chmod +x "$WORK/tree/scripts/install-deps.sh" "$WORK/bin/cmake"

OUT=$(env -u KAVREL_SERIAL_PORT -u DISPLAY -u WAYLAND_DISPLAY PATH="$WORK/bin:$PATH" \
  KAVREL_BUILD_DIR="$(realpath "$BUILD_DIR")" KAVREL_SMBIOS_TABLE="$WORK/no-such-table" \
  timeout 120 "$WORK/tree/scripts/run.sh" --status </dev/null 2>"$WORK/stderr")
RC=$?
expect_eq "run.sh --status without a firmware table: exit code ($(tail -3 "$WORK/stderr"))" 0 "$RC"
expect_match "run.sh --status: the status printed" "^The controller's status, read with kavrelctl:$" "$OUT"
expect_match "run.sh --status: the supply voltage read" "^  Input Voltage +: 12\.3 V$" "$OUT"
expect_match "run.sh --status: the BIOS version" \
  "^  BIOS Version +: n/a \(no firmware table on this machine: $WORK/no-such-table does not exist\)$" "$OUT"

finish run_status
