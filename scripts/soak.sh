#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the whole suite again and again, in random order and eight at a time, to
# find tests whose answer depends on load or on each other. Stops at the first
# failure and prints it with its output.
# usage: soak.sh [REPEATS]   (default 20; KAVREL_BUILD_DIR picks the build, default build)
set -euo pipefail
cd "$(dirname "$0")/.."
repeats=${1:-20}
build=${KAVREL_BUILD_DIR:-build}
case $repeats in
  '' | *[!0-9]*) echo "soak.sh: REPEATS must be a whole number, not '$repeats'" >&2; exit 2 ;;
esac

scripts/install-deps.sh
cmake -S . -B "$build" -G Ninja >/dev/null
cmake --build "$build"

log=$(mktemp /tmp/kavrel-soak.XXXXXX)
trap 'rm -f "$log"' EXIT
echo "soak.sh: $repeats rounds of the suite, 8 tests at a time, random order"
if ctest --test-dir "$build" -j8 --schedule-random --repeat "until-fail:$repeats" \
    --output-on-failure >"$log" 2>&1; then
  tail -n 3 "$log"
  exit 0
fi
echo "soak.sh: a test failed; its output:"
sed -n '/\*\*\*Failed\|\*\*\*Timeout\|\*\*\*Exception/,$p' "$log" | head -n 200
grep -E '^[[:space:]]*[0-9]+ - ' "$log" || true
exit 1
