#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds a Release tree in build-bench/ and runs the benchmarks: one table of
# every performance goal, on standard output and in bench/RESULTS.md.
# Arguments go to kavrel-bench (for instance --repeats 3, or --only round-trip).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-bench -j2 --target kavrel-bench

utility=()
if cmake --build build-bench -j2 --target Kavrel_Utility >/dev/null 2>&1; then
  utility=(--utility "$PWD/build-bench/SampleCode/Kavrel_Utility/Kavrel_Utility")
else
  echo "bench.sh: the utility did not build; its row is left out" >&2
fi
build-bench/bench/kavrel-bench --results bench/RESULTS.md "${utility[@]}" "$@"
