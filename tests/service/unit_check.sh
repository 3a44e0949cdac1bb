#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# kavreld.service as systemd reads it, checked without a running systemd: it
# and kavreld.socket verify without a complaint, and its exposure is 2.0 or
# lower.
# usage: unit_check.sh KAVRELD SERVICE_UNIT SOCKET_UNIT
set -euo pipefail
command -v systemd-analyze >/dev/null || { echo "systemd-analyze is not installed"; exit 77; }
kavreld=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
# The units as installed, with the kavreld of this build (verify checks that
# the program exists).
sed "s|^ExecStart=.*|ExecStart=$kavreld|" "$2" > "$dir/kavreld.service"
cp "$3" "$dir/kavreld.socket"

complaints=$(systemd-analyze verify --man=no "$dir/kavreld.service" "$dir/kavreld.socket" 2>&1) || true
if [ -n "$complaints" ]; then
  echo "systemd-analyze verify complains:"
  echo "$complaints"
  exit 1
fi

status=0
report=$(systemd-analyze security --offline=true --threshold=20 --no-pager "$dir/kavreld.service" 2>&1) || status=$?
echo "$report" | grep -F 'Overall exposure level' || { echo "$report"; exit 1; }
if [ "$status" -ne 0 ]; then
  echo "the exposure is above 2.0:"
  echo "$report" | grep -F '✗'
  exit 1
fi
