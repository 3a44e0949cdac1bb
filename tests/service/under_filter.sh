#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# kavreld's service tests once more, each kavreld they start running under the
# system-call filter of kavreld.service, built with libseccomp as systemd
# builds it (syscall_filter.py). Event programs inherit it, as under systemd.
# usage: under_filter.sh UNIT TEST_PROGRAM...
set -euo pipefail
if ! /usr/bin/python3 -c 'import seccomp' 2>/dev/null; then
  echo "python3-seccomp is not installed (scripts/install-deps.sh installs it)"
  exit 77
fi
command -v systemd-analyze >/dev/null || { echo "systemd-analyze is not installed"; exit 77; }
here=$(cd "$(dirname "$0")" && pwd)
unit=$1
shift
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
# One program for the fixture's KAVRELD_TEST_WRAPPER: the filter, then kavreld.
# In a sanitizer build, LeakSanitizer's check at exit stops the threads with
# ptrace, which the filter refuses as it should; the same tests run without
# the filter check for leaks.
printf '#!/bin/sh\nexport ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"\nexec /usr/bin/python3 "%s/syscall_filter.py" "%s" "$@"\n' "$here" "$unit" > "$dir/filtered"
chmod 755 "$dir/filtered"
# The filter is in place and answers a call outside it with an error.
if ! "$dir/filtered" /bin/sh -c 'grep -q "^Seccomp:[[:space:]]*2" /proc/self/status && ! renice -n 1 $$ 2>/dev/null'; then
  echo "the filter of $unit was not installed"
  exit 1
fi
status=0
for program in "$@"; do
  echo "== $(basename "$program") under the filter of $(basename "$unit")"
  KAVRELD_TEST_WRAPPER="$dir/filtered" "$program" --gtest_brief=1 || status=1
done
exit "$status"
