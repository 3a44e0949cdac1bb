#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need, when missing.
# usage: install-deps.sh [windows]   (windows: also the Windows cross build and Wine)
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libsystemd-dev libcli11-dev systemd
  qt6-base-dev xvfb xauth dbus python3 python3-dbusmock
  clang-14 libclang-rt-14-dev dmidecode
  libmosquitto-dev prometheus-cpp-dev nlohmann-json3-dev mosquitto prometheus curl
)
# Optional: Kavrel.dll cross-built with mingw-w64 and tested under Wine (scripts/windows.sh).
windows_packages=(g++-mingw-w64-x86-64-posix wine64)
if [ "${1:-}" = windows ]; then
  packages+=("${windows_packages[@]}")
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
