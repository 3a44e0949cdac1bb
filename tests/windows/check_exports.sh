#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks Kavrel.dll's export table against the export list Kavrel.exports:
# exactly the list's names,
# each under the ordinal of its place in the ASCII order of the names (1, 2, ...),
# no export without a name, and no import of a compiler runtime DLL (the
# runtime is linked in).
# usage: check_exports.sh OBJDUMP KAVREL_DLL KAVREL_EXPORTS
set -euo pipefail

if [ $# -ne 3 ]; then
  echo "usage: check_exports.sh OBJDUMP KAVREL_DLL KAVREL_EXPORTS" >&2
  exit 2
fi
objdump=$1 dll=$2 exports=$3
fail() {
  echo "check_exports.sh: $*" >&2
  exit 1
}

dump=$("$objdump" -p "$dll")
base=$(awk '$1 == "Ordinal" && $2 == "Base" {print $3; exit}' <<<"$dump")
[ -n "$base" ] || fail "$dll has no export table"
# "Number in: Export Address Table" (hexadecimal): every exported address.
addresses=$((16#$(awk '/^Number in:/ {getline; print $NF; exit}' <<<"$dump")))

expected=$(grep -E '^[A-Za-z0-9_]+$' "$exports" | LC_ALL=C sort | awk '{print NR, $1}')
# The name table lists "[ordinal - base] name" in name order.
actual=$(sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$dump" |
  awk -v base="$base" '/\[ *[0-9]+\]/ {gsub(/[][]/, " "); print $1 + base, $2}')
count=$(wc -l <<<"$expected")

if ! differences=$(diff <(echo "$expected") <(echo "$actual")); then
  fail "exports differ from the names of $exports in ASCII order (< expected, > actual):"$'\n'"$differences"
fi
[ "$addresses" -eq "$count" ] || fail "$addresses exported addresses for $count names"
if runtime=$(grep -E 'DLL Name: lib' <<<"$dump"); then
  fail "imports a runtime DLL:"$'\n'"$runtime"
fi
echo "$(basename "$dll"): $count exports by name with ordinals 1..$count in name order; imports only system DLLs"
