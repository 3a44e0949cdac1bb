#!/usr/bin/env bash
# Cross-builds Kavrel.dll for Windows with mingw-w64 into build-win/, checks its
# export table, and runs its tests under Wine against the native simulator
# (built into build-linux-win/). Installs the packages it needs when missing.
# usage: windows.sh [--if-installed] [CTEST ARGS...]
#   --if-installed: when mingw-w64 or Wine is missing, say so and succeed
#                   instead of installing them
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" = --if-installed ]; then
  shift
  for p in g++-mingw-w64-x86-64-posix wine64; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      echo "windows.sh: $p is not installed; skipping the Windows build and its tests"
      exit 0
    fi
  done
fi
scripts/install-deps.sh windows

# The simulator runs natively beside Wine.
cmake -S . -B build-linux-win -G Ninja \
  -DKAVREL_BUILD_TESTS=OFF -DKAVREL_BUILD_UTILITY=OFF -DKAVREL_BUILD_BENCH=OFF >/dev/null
cmake --build build-linux-win --target kavrel-sim -j2

cmake -S tests/windows -B build-win -G Ninja \
  --toolchain "$PWD/cmake/toolchains/x86_64-w64-mingw32.cmake" \
  -DKAVREL_SIM="$PWD/build-linux-win/Simulator/kavrel-sim" >/dev/null
cmake --build build-win -j2

bash tests/windows/check_exports.sh x86_64-w64-mingw32-objdump build-win/bin/Kavrel.dll DLL_source/Kavrel/Kavrel.exports
# The tests stop the prefix's wineserver when they end; so does an interrupted run.
cache_value() { sed -n "s/^$1:[A-Z]*=//p" build-win/CMakeCache.txt; }
stop_wine() { WINEPREFIX=$(cache_value KAVREL_WINE_PREFIX) bash tests/windows/wine_prefix.sh stop "$(cache_value KAVREL_WINE64)"; }
trap stop_wine EXIT
ctest --test-dir build-win --output-on-failure -j2 -E windows_exports "$@"
