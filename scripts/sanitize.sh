#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the library, the simulator, the tools and the test suite with
# sanitizers and runs the whole suite:
#   scripts/sanitize.sh [address|thread] [CTEST ARGUMENTS...]
# address (default): AddressSanitizer and UndefinedBehaviorSanitizer, in build-asan/
# thread: ThreadSanitizer, in build-tsan/
# Any report fails the test that caused it.
set -euo pipefail
cd "$(dirname "$0")/.."
kind=${1:-address}
shift || true
case $kind in
  address) dir=build-asan sanitizers=address,undefined ;;
  thread) dir=build-tsan sanitizers=thread ;;
  *) echo "usage: scripts/sanitize.sh [address|thread] [CTEST ARGUMENTS...]" >&2; exit 2 ;;
esac

scripts/install-deps.sh
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKAVREL_SANITIZE=$sanitizers \
  -DKAVREL_BUILD_UTILITY=OFF -DKAVREL_BUILD_BENCH=OFF >/dev/null
cmake --build "$dir" -j 2

export ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
run=()
if [ "$kind" = thread ]; then
  # ThreadSanitizer (gcc 12) cannot place its shadow memory on kernels that
  # randomise mmap with more bits than it expects (vm.mmap_rnd_bits 32): run
  # without address-space randomisation.
  run=(setarch "$(uname -m)" -R)
fi
# A hung test fails after five minutes instead of stalling the run.
"${run[@]}" ctest --test-dir "$dir" --output-on-failure -j2 --timeout 300 "$@"
