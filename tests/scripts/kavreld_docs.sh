#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# kavreld's manual pages as the build writes them: both render with man
# without warnings, and kavreld.conf(5) has an entry for every key that
# kavreld --check-config shows (a key of a pattern such as on-EVENT is named
# in its pattern's entry).
# Usage: bash kavreld_docs.sh BUILD_DIR
set -u

BUILD_DIR=${1:?usage: kavreld_docs.sh BUILD_DIR}
KAVRELD_BIN=$BUILD_DIR/Service/kavreld/kavreld
CONF_PAGE=$BUILD_DIR/Service/kavreld/kavreld.conf.5
SERVICE_PAGE=$(dirname "$0")/../../Service/kavreld/kavreld.8
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

for page in "$CONF_PAGE" "$SERVICE_PAGE"; do
  warnings=$(groff -man -ww -z "$page" 2>&1)
  [ -z "$warnings" ] || fail "groff warnings on $page: $warnings"
done

# One line per entry: wide enough that no paragraph is broken or hyphenated.
page=$(MANWIDTH=2000 MANPAGER=cat man -l "$CONF_PAGE" 2>&1) || fail "man -l $CONF_PAGE: $page"
grep -qE '@[A-Z_]+@' <<<"$page" && fail "kavreld.conf.5: a placeholder of the template is left"

keys=$(env -u KAVREL_SERIAL_PORT "$KAVRELD_BIN" --config /dev/null --check-config | cut -d' ' -f1)
[ "$(wc -w <<<"$keys")" -gt 30 ] || fail "kavreld --check-config shows too few keys: $keys"
for key in $keys; do
  grep -qE "^ +$key = " <<<"$page" && continue
  prefix=${key%%-*}
  name=${key#*-}
  pattern_entry=$(grep -A1 -E "^ +$prefix-[A-Z]+ = " <<<"$page")
  grep -qE "is one of (.*, )?$name(,|\.)" <<<"$pattern_entry" || fail "kavreld.conf.5: no entry for $key"
done

if [ "$failures" -ne 0 ]; then
  echo "kavreld_docs: $failures failures"
  exit 1
fi
echo "kavreld_docs: ok"
