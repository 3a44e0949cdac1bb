#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# kavrelctl's manual page and bash completion as the build writes them, and
# docs/kavrelctl.schema.json as kavrelctl writes it: the page renders with man
# without warnings and lists every option, command and item; the completion
# registers for kavrelctl and completes commands, options, items, indexes,
# fields and values.
# Usage: bash kavrelctl_docs.sh BUILD_DIR
set -u

BUILD_DIR=${1:?usage: kavrelctl_docs.sh BUILD_DIR}
source "$(dirname "$0")/kavrelctl_lib.bash"
MAN_PAGE=$BUILD_DIR/Tools/kavrelctl/kavrelctl.1
COMPLETION=$BUILD_DIR/Tools/kavrelctl/kavrelctl.bash-completion

# ---- the files are what kavrelctl writes now -------------------------------------
"$CTL_BIN" --man >"$WORK/kavrelctl.1"
cmp -s "$MAN_PAGE" "$WORK/kavrelctl.1" || fail "$MAN_PAGE is not what kavrelctl --man writes"
"$CTL_BIN" --bash-completion >"$WORK/completion"
cmp -s "$COMPLETION" "$WORK/completion" || fail "$COMPLETION is not what kavrelctl --bash-completion writes"
# The schema in docs/ is kavrelctl's, with the catalogue's keys and units.
"$CTL_BIN" --json-schema >"$WORK/schema.json"
cmp -s "$SCHEMA" "$WORK/schema.json" ||
  fail "docs/kavrelctl.schema.json is not what kavrelctl --json-schema writes (write it anew with it): $(diff "$SCHEMA" "$WORK/schema.json" | head -5)"
PROFILE_SCHEMA=$(dirname "$0")/../../docs/kavrel-profile.schema.json
"$CTL_BIN" --profile-schema >"$WORK/profile.schema.json"
cmp -s "$PROFILE_SCHEMA" "$WORK/profile.schema.json" ||
  fail "docs/kavrel-profile.schema.json is not what kavrelctl --profile-schema writes (write it anew with it): $(diff "$PROFILE_SCHEMA" "$WORK/profile.schema.json" | head -5)"

# ---- the manual page -------------------------------------------------------------------
warnings=$(groff -man -ww -z "$MAN_PAGE" 2>&1)
expect_eq "groff warnings on the manual page" "" "$warnings"
page=$(MANWIDTH=120 MANPAGER=cat man -l "$MAN_PAGE" 2>"$WORK/man-errors")
expect_eq "man -l: exit code ($(<"$WORK/man-errors"))" 0 "$?"
source "$COMPLETION"
for section in NAME SYNOPSIS OPTIONS COMMANDS ITEMS STATUS PROFILES CATALOGUE "EXIT STATUS" "JSON OUTPUT"; do
  grep -qx "$section" <<<"$page" || fail "manual page: no section $section"
done
for word in $_kavrelctl_options $_kavrelctl_commands $_kavrelctl_readable $_kavrelctl_settable $_kavrelctl_groups \
  --output --skip-absent --check --save --allow-watchdog --set; do
  grep -qF -- "$word" <<<"$page" || fail "manual page: $word missing"
done

# ---- the completion ------------------------------------------------------------------------
source /usr/share/bash-completion/bash_completion
source "$COMPLETION"
expect_eq "complete -p kavrelctl" "complete -F _kavrelctl kavrelctl" "$(complete -p kavrelctl)"

# Completes LINE (the cursor at its end) as bash would: words split at
# blanks and around "=", as readline splits them.
completions() {
  local line=$1
  COMP_LINE=$line
  COMP_POINT=${#line}
  local spaced=${line//=/ = }
  read -ra COMP_WORDS <<<"$spaced"
  [[ $line == *" " ]] && COMP_WORDS+=("")
  [[ $line == *= ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _kavrelctl kavrelctl "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  echo "${COMPREPLY[*]}"
}

# typed | completions offered
completion_cases=(
  "kavrelctl get volt|voltage"
  "kavrelctl st|status"
  "kavrelctl --js|--json"
  "kavrelctl get --port /dev/ttyS5 GPS|gps"
  "kavrelctl -j status bat|battery"
  "kavrelctl set wi|wifi"
  "kavrelctl set wifi w|wifi="
  "kavrelctl set wifi wifi=E|Enable"
  "kavrelctl set wifi power=|Disable Enable on off"
  "kavrelctl get wwan wwan|wwan1 wwan2 wwan3 wwan4"
  "kavrelctl set sim |1 2 3 4"
  "kavrelctl set sim 2 SIMCard|SIMCard1 SIMCard2"
  "kavrelctl set delay power-on-timer=1|10sec 1Min 10Mins 15Mins 1Hour"
  "kavrelctl poe po|port"
  "kavrelctl poe port 3 o|off on"
  "kavrelctl battery md|mdo"
  "kavrelctl gsensor read POWER|POWER_CTL"
  "kavrelctl help mon|monitor"
  "kavrelctl apply --ch|--check"
  "kavrelctl apply --set wifi.wifi=Enable --s|--skip-absent --save --set"
  "kavrelctl -j export --o|--output"
  "kavrelctl get --ch|"
  "kavrelctl diff fleet|fleet.json"
  "kavrelctl export -o fleet|fleet.json fleet.txt"
)
# Profiles offered by name: a .json file, not other files.
mkdir -p "$WORK/profiles"
touch "$WORK/profiles/fleet.json" "$WORK/profiles/fleet.txt"
cd "$WORK/profiles"
for case in "${completion_cases[@]}"; do
  IFS='|' read -r typed expected <<<"$case"
  expect_eq "completion of '$typed'" "$expected" "$(completions "$typed")"
done

finish kavrelctl_docs
