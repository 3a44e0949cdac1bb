#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs each fuzzer for the given seconds (default 60) on its corpus:
#   scripts/fuzz.sh [SECONDS] [TARGET...]
# New inputs go to build-fuzz/corpus/TARGET; crashes stop the run with the input
# saved in build-fuzz/. Copy inputs worth keeping into fuzz/corpus/TARGET.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(receive_fuzz inner_reply_fuzz smbios_fuzz client_bytes_fuzz read_only_filter_fuzz)

scripts/install-deps.sh
CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKAVREL_BUILD_FUZZ=ON -DKAVREL_SANITIZE=address,undefined \
  -DKAVREL_BUILD_TESTS=OFF -DKAVREL_BUILD_UTILITY=OFF -DKAVREL_BUILD_BENCH=OFF >/dev/null
cmake --build build-fuzz --target "${targets[@]}"

for t in "${targets[@]}"; do
  seeds=fuzz/corpus/${t%_fuzz}
  work=build-fuzz/corpus/$t
  mkdir -p "$work" "$seeds"
  echo "== $t: ${seeds}, ${seconds}s"
  log=build-fuzz/$t.log
  if ! (cd build-fuzz && "./fuzz/$t" -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 \
          "../$work" "../$seeds" >"../$log" 2>&1); then
    tail -40 "$log"
    echo "$t: finding, see $log and the crash-* file in build-fuzz/"
    exit 1
  fi
  grep -E "^stat::number_of_executed_units|^Done" "$log" || true
done
