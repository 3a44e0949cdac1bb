#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Cross-builds Kavrel.dll for Windows with mingw-w64 into build-win/, checks its
# export table, and runs its tests under Wine against the native simulator
# (built into build-linux-win/). Then makes the distribution zip the way a user
# would (the top-level build with the toolchain file, cpack -G ZIP, in
# build-win-dist/) and checks its contents. Installs the packages it needs when
# missing.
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

cmake -S . -B build-win-dist -G Ninja --toolchain "$PWD/cmake/toolchains/x86_64-w64-mingw32.cmake" >/dev/null
cmake --build build-win-dist -j2
(cd build-win-dist && cpack -G ZIP >/dev/null)
zip=$(ls build-win-dist/Kavrel-*-win64.zip)
contents=$(python3 -m zipfile -l "$zip")
for file in bin/Kavrel.dll lib/Kavrel.lib lib/Kavrel.def include/Kavrel.h README.txt LICENSE.txt; do
  grep -q "/$file " <<<"$contents" || { echo "$contents"; echo "windows.sh: $zip has no $file" >&2; exit 1; }
done
# A customer's program builds from the unpacked zip alone.
rm -rf build-win-dist/unpacked
python3 -m zipfile -e "$zip" build-win-dist/unpacked
dist=$(ls -d build-win-dist/unpacked/Kavrel-*)
x86_64-w64-mingw32-gcc-posix -Wall -Wextra -Werror -I "$dist/include" tests/package/consumer.c \
  "$dist/lib/Kavrel.lib" -o build-win-dist/consumer.exe
echo "$zip: Kavrel.dll, its import library, Kavrel.def, Kavrel.h, README.txt and LICENSE.txt; a program links against them"
# The tests stop the prefix's wineserver when they end; so does an interrupted run.
cache_value() { sed -n "s/^$1:[A-Z]*=//p" build-win/CMakeCache.txt; }
stop_wine() { WINEPREFIX=$(cache_value KAVREL_WINE_PREFIX) bash tests/windows/wine_prefix.sh stop "$(cache_value KAVREL_WINE64)"; }
trap stop_wine EXIT
ctest --test-dir build-win --output-on-failure -j2 -E windows_exports "$@"
