#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# kavrel-sim as a process: the link, the first output line, control replies, a
# request over the link, --help, errors, and clean exits on end of input and
# on SIGTERM. Usage: kavrel_sim_cli.sh BUILD_DIR
set -euo pipefail

sim="$1/Simulator/kavrel-sim"
work="$(mktemp -d /tmp/kavrel-sim-cli.XXXXXX)"
trap 'rm -rf "$work"' EXIT
link="$work/ttyKAVREL"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

expect_reply() {  # command, expected reply
  echo "$1" >&"$sim_in"
  local reply
  read -r -t 5 reply <&"$sim_out" || fail "no reply to '$1'"
  [ "$reply" = "$2" ] || fail "'$1' answered '$reply', expected '$2'"
}

start_sim() {
  coproc SIM { exec "$sim" --link "$link"; }
  sim_pid=$SIM_PID  # bash unsets SIM_PID once the process has ended
  sim_in=${SIM[1]}
  sim_out=${SIM[0]}
  read -r -t 5 path <&"$sim_out" || fail "no slave path on the first line"
  [ -c "$path" ] || fail "first line '$path' is not a terminal device"
  [ -L "$link" ] && [ "$(readlink "$link")" = "$path" ] || fail "$link does not point at $path"
}

finish_sim() {  # expects a clean exit and the link gone
  local status=0
  wait "$sim_pid" || status=$?
  [ "$status" -eq 0 ] || fail "exit status $status"
  [ ! -e "$link" ] && [ ! -L "$link" ] || fail "link left behind"
}

# --help lists the commands and the items with their defaults.
"$sim" --help >"$work/help" || fail "--help failed"
for text in "hangup" "fault KIND" "notify key|alarm|battery" "split PIECES" "mcu-version  *3 "; do
  grep -Eq -- "$text" "$work/help" || fail "--help lacks '$text'"
done

# Errors: one line on stderr and a non-zero status.
for args in "--bogus" "--baud 0" "--link $work/plain"; do
  touch "$work/plain"
  if "$sim" $args </dev/null >/dev/null 2>"$work/err"; then fail "'$args' succeeded"; fi
  [ "$(wc -l <"$work/err")" -eq 1 ] || fail "'$args' did not print one error line"
done
[ -f "$work/plain" ] && [ ! -L "$work/plain" ] || fail "a regular file was replaced"

# End of input: control replies, one request over the link, then a clean exit.
ln -s /nonexistent "$link"  # an old link is replaced
start_sim
expect_reply "get mcu-version" "3"
expect_reply "set mcu-version 7" "ok"
expect_reply "frobnicate" "error: unknown command frobnicate (try help)"
exec {line}<>"$link"
printf '\xf1\x00\x02\x01\xac\xf2' >&$line
reply="$(timeout 5 head -c 7 <&$line | od -An -tx1 | tr -s ' ' | sed 's/^ //')"
exec {line}>&-
[ "$reply" = "f1 00 02 01 07 86 f2" ] || fail "MCU version reply was '$reply'"
expect_reply "requests" "1"
exec {sim_in}>&-
finish_sim

# SIGTERM: a clean exit as well.
start_sim
kill -TERM "$sim_pid"
finish_sim

echo "kavrel-sim CLI: all checks passed"
