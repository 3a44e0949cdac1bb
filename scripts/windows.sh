#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Cross-builds Kavrel.dll and Kavrel_Utility.exe for Windows with mingw-w64
# into build-win/, checks the library's export table, and runs the tests under
# Wine against the native simulator (built into build-linux-win/). Then makes
# the distribution zip the way a user would (the top-level build with the
# toolchain file, cpack -G ZIP, in build-win-dist/) and checks its contents,
# the utility's imports among them. Installs the packages it needs when
# missing.
# usage: windows.sh [CTEST ARGS...]
set -euo pipefail
cd "$(dirname "$0")/.."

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
for file in bin/Kavrel.dll bin/Kavrel_Utility.exe lib/Kavrel.lib lib/Kavrel.def include/Kavrel.h README.txt LICENSE.txt; do
  grep -q "/$file " <<<"$contents" || { echo "$contents"; echo "windows.sh: $zip has no $file" >&2; exit 1; }
done
# A customer's program builds from the unpacked zip alone.
rm -rf build-win-dist/unpacked
python3 -m zipfile -e "$zip" build-win-dist/unpacked
dist=$(ls -d build-win-dist/unpacked/Kavrel-*)
x86_64-w64-mingw32-gcc-posix -Wall -Wextra -Werror -I "$dist/include" tests/package/consumer.c \
  "$dist/lib/Kavrel.lib" -o build-win-dist/consumer.exe
# The utility imports nothing beside Kavrel.dll but the system's own DLLs.
imports=$(x86_64-w64-mingw32-objdump -p "$dist/bin/Kavrel_Utility.exe" | sed -n 's/^\tDLL Name: //p' | tr 'A-Z' 'a-z' | sort)
unexpected=$(grep -vxE 'kavrel\.dll|comctl32\.dll|gdi32\.dll|kernel32\.dll|msvcrt\.dll|user32\.dll|powrprof\.dll' <<<"$imports" || true)
[ -z "$unexpected" ] || { echo "windows.sh: Kavrel_Utility.exe needs $unexpected" >&2; exit 1; }
echo "$zip: Kavrel.dll, Kavrel_Utility.exe, the import library, Kavrel.def, Kavrel.h, README.txt and LICENSE.txt; a program links against them"
# The tests stop the prefix's wineserver when they end; so does an interrupted run.
cache_value() { sed -n "s/^$1:[A-Z]*=//p" build-win/CMakeCache.txt; }
stop_wine() { WINEPREFIX=$(cache_value KAVREL_WINE_PREFIX) bash tests/windows/wine_prefix.sh stop "$(cache_value KAVREL_WINE64)"; }
trap stop_wine EXIT
ctest --test-dir build-win --output-on-failure -j2 -E windows_exports "$@"
