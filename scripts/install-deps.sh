#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages the build, the tests and the demo need, when missing.
# usage: install-deps.sh [windows|package]
#   windows: also the Windows cross build and Wine
#   package: also what building, checking and installing the Debian packages
#            needs (scripts/package-test.sh), with the build dependencies of
#            debian/control
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config ccache
  libgtest-dev libgmock-dev libbenchmark-dev
  libsystemd-dev libcli11-dev systemd
  qt6-base-dev xvfb xauth dbus python3 python3-dbusmock python3-seccomp
  at-spi2-core python3-pyatspi gir1.2-atspi-2.0
  clang-14 libclang-rt-14-dev dmidecode
  nlohmann-json3-dev python3-jsonschema bash-completion man-db groff-base
  libmosquitto-dev libssl-dev openssl prometheus-cpp-dev libcivetweb-dev mosquitto mosquitto-clients prometheus
  curl ansible-core
  cockpit-ws cockpit-bridge chromium chromium-driver python3-selenium
  python3-pytest python3-mypy python3-setuptools python3-venv
  python3-jinja2 python3-paho-mqtt
)
# The Windows cross build (Kavrel.dll, Kavrel_Utility.exe) and its tests under
# Wine on a virtual display, driven by xdotool, with screenshots (scripts/windows.sh).
windows_packages=(g++-mingw-w64-x86-64-posix wine64 xvfb xauth xdotool x11-apps netpbm)
# Optional: the Debian packages built, checked and installed (scripts/package-test.sh).
package_packages=(dpkg-dev debhelper dh-python pybuild-plugin-pyproject lintian appstream desktop-file-utils man-db bash-completion ccache)
case "${1:-}" in
  windows) packages+=("${windows_packages[@]}") ;;
  package) packages+=("${package_packages[@]}") ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
updated=0
apt_install() {
  [ "$updated" -eq 1 ] || { $sudo apt-get update -qq; updated=1; }
  DEBIAN_FRONTEND=noninteractive $sudo apt-get "$@" -y -qq --no-install-recommends >/dev/null
}
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  apt_install install "${missing[@]}"
fi
if [ "${1:-}" = package ] && ! (cd "$(dirname "$0")/.." && dpkg-checkbuilddeps 2>/dev/null); then
  echo "Installing the build dependencies of debian/control"
  apt_install build-dep "$(cd "$(dirname "$0")/.." && pwd)"
fi
