#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian packages of this tree, checks them with lintian, installs
# them with apt-get and uses them as a user would: kavrelctl, the manual pages
# and the completion, the Cockpit page as the bridge finds it, kavreld started
# by its installed unit's command line on kavrel-sim, two programs built
# against the installed library (pkg-config and find_package(Kavrel)) and the
# Python package run against it. Then it purges the packages and checks that
# nothing they installed is left behind.
#
# Runs as root or through sudo, and changes the machine's installed packages.
# DEB_BUILD_OPTIONS defaults to "nocheck parallel=2" (CI runs the test suite on
# its own); DEB_BUILD_OPTIONS= runs the suite inside the package build.
set -euo pipefail
cd "$(dirname "$0")/.."
started=$SECONDS
packages=(libkavrel1 libkavrel-dev kavrel-utility kavrel-tools kavreld cockpit-kavrel python3-kavrel)
version=$(sed -n 's/^project(Kavrel VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo

step() { printf '== %s (%ds)\n' "$*" $((SECONDS - started)); }
fail() { echo "package-test.sh: $*" >&2; exit 1; }
# wait_for SECONDS COMMAND...: until COMMAND succeeds, or fail after SECONDS.
wait_for() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.1
  done
}

scripts/install-deps.sh package

work=$(mktemp -d /tmp/kavrel-package-test.XXXXXX)
chmod 755 "$work"  # apt reads the .deb files as its own user
simulator_pid=""
service_pid=""
installed=0
purge() { DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=600 purge -y -qq "${packages[@]}" >/dev/null; }
stop() {
  local pid
  for pid in $service_pid $simulator_pid; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  [ "$installed" -eq 0 ] || purge || true
  rm -rf "$work"
}
trap stop EXIT

step "building the packages (DEB_BUILD_OPTIONS=${DEB_BUILD_OPTIONS-nocheck parallel=2})"
export DEB_BUILD_OPTIONS=${DEB_BUILD_OPTIONS-nocheck parallel=2}
mkdir "$work/src"
git ls-files -z --cached --others --exclude-standard | tar -c --null -T - | tar -x -C "$work/src"
if command -v ccache >/dev/null; then
  export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
  # The cache of this user, not of the HOME that debhelper sets for the build.
  CCACHE_DIR=$(ccache -k cache_dir)
  export CCACHE_DIR CCACHE_BASEDIR=$work/src
fi
# The system's programs: pybuild runs python3.X from PATH, which must be
# Debian's, not one a version manager put first.
if ! (cd "$work/src" && PATH=/usr/sbin:/usr/bin:/sbin:/bin dpkg-buildpackage -b -us -uc) >"$work/build.log" 2>&1; then
  tail -80 "$work/build.log"
  fail "dpkg-buildpackage failed"
fi

step "lintian"
lintian --fail-on error --tag-display-limit 0 "$work"/kavrel_*.changes || fail "lintian reports errors"

step "installing ${packages[*]}"
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "installed" && fail "$p is already installed; purge it first"
done
debs=()
for p in "${packages[@]}"; do
  for architecture in "$(dpkg --print-architecture)" all; do
    [ ! -e "$work/${p}_${version}_$architecture.deb" ] || debs+=("$work/${p}_${version}_$architecture.deb")
  done
done
[ ${#debs[@]} -eq ${#packages[@]} ] || fail "built only ${debs[*]}"
{ getent passwd | sed 's/:.*//; s/^/u /'; getent group | sed 's/:.*//; s/^/g /'; } >"$work/accounts-before"
installed=1
DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${debs[@]}" >/dev/null
dpkg -L "${packages[@]}" | sort -u >"$work/installed.txt"
# The users and groups the sysusers entries created now: a purge keeps them,
# as Debian does; this script removes them at the end to leave the machine as
# it found it.
new_accounts=()
for entry in $(grep '^/usr/lib/sysusers.d/.*\.conf$' "$work/installed.txt" || true); do
  while read -r type name _; do
    [[ $type == [ug] ]] || continue
    grep -qx "$type $name" "$work/accounts-before" || new_accounts+=("$type $name")
    # A user comes with a group of its name.
    [ "$type" = g ] || grep -qx "g $name" "$work/accounts-before" || new_accounts+=("g $name")
  done <"$entry"
done
grep -c . "$work/installed.txt" | sed 's/$/ paths installed/'

step "the installed files"
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
soname=$(readelf -d "/usr/lib/$multiarch/libKavrel.so.$version" | sed -n 's/.*SONAME.*\[\(.*\)\]/\1/p')
[ "$soname" = libKavrel.so.1 ] || fail "SONAME '$soname', expected libKavrel.so.1"
[ "$(pkg-config --modversion kavrel)" = "$version" ] || fail "kavrel.pc gives version $(pkg-config --modversion kavrel)"
while read -r path; do
  [ -f "$path" ] || continue
  case $path in
    /usr/bin/*) ! ldd "$path" | grep "not found" || fail "$path misses a library" ;;
    /usr/share/man/*)
      name=$(basename "$path" .gz)
      [ "$(man -w "${name%.*}")" = "$path" ] || fail "man ${name%.*} does not find $path"
      warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$path" 2>&1 >/dev/null)
      [ -z "$warnings" ] || fail "$path: $warnings" ;;
    */monitoring/alerts.yaml) promtool check rules "$path" >/dev/null || fail "$path: promtool refuses it" ;;
    *.desktop) desktop-file-validate "$path" ;;
    *.metainfo.xml) appstreamcli validate --no-net --pedantic "$path" >/dev/null ;;
  esac
done <"$work/installed.txt"
kavrelctl --version | grep -F "$version" || fail "kavrelctl --version does not give $version"
# The bridge finds the Cockpit page, under its menu label.
bridge_packages=$(cockpit-bridge --packages)
grep -E '^kavrel +Vehicle controller +/usr/share/cockpit/kavrel$' <<<"$bridge_packages" ||
  fail "cockpit-bridge --packages does not list the page: $bridge_packages"

completion=/usr/share/bash-completion/completions/kavrelctl
if [ -e "$completion" ]; then
  # bash-completion loads the script on first use; "get volt" completes to the item.
  words=$(bash -c 'source /usr/share/bash-completion/bash_completion
    _completion_loader kavrelctl
    COMP_WORDS=(kavrelctl get volt); COMP_CWORD=2; COMP_LINE="kavrelctl get volt"; COMP_POINT=${#COMP_LINE}
    $(complete -p kavrelctl | sed -n "s/.*-F \([^ ]*\).*/\1/p") kavrelctl volt get
    printf "%s\n" "${COMPREPLY[@]}"')
  grep -qx voltage <<<"$words" || fail "completion of 'kavrelctl get volt' gave: $words"
fi

step "kavrel-sim"
mkfifo "$work/control"
exec 3<>"$work/control"
kavrel-sim --link "$work/tty" <&3 >"$work/simulator.out" 2>&1 &
simulator_pid=$!
wait_for 20 test -e "$work/tty" || { cat "$work/simulator.out"; fail "kavrel-sim did not start"; }
echo "set mcu-version 42" >&3
wait_for 10 grep -qx ok "$work/simulator.out" || { cat "$work/simulator.out"; fail "kavrel-sim refused a setting"; }
port=$work/tty

unit=/lib/systemd/system/kavreld.service
if [ -e "$unit" ]; then
  step "kavreld by the command line of $unit"
  # ExecStart with the simulator's line and sockets of this run; User=,
  # Group=, SupplementaryGroups= and Environment= as the unit gives them.
  mkdir "$work/run"
  mapfile -t service < <(python3 - "$unit" "$work/tty" "$work/run" <<'EOF'
import shlex, sys
unit, device, run = sys.argv[1:]
text = open(unit).read().replace("\\\n", " ")
keys = {}
for line in text.splitlines():
    key, _, value = line.partition("=")
    keys.setdefault(key.strip(), []).append(value.strip())
command = shlex.split(keys["ExecStart"][-1].lstrip("-@+!:").replace("%t", "/run").replace("%%", "%"))
for option, value in (("--device", device), ("--socket", run + "/kavreld.sock"),
                      ("--read-only-socket", run + "/kavreld-ro.sock")):
    command = [a for a in command if not a.startswith(option + "=")]
    if option in command:
        command[command.index(option) + 1] = value
    else:
        command += [option, value]
last = lambda key: keys.get(key, [""])[-1]
print(last("User"))
print(last("Group"))
print(last("SupplementaryGroups"))
environment = [v for env in keys.get("Environment", []) for v in shlex.split(env)]
print("\n".join(["env"] + environment + command))
EOF
  )
  [ ${#service[@]} -gt 4 ] || fail "no ExecStart= in $unit"
  user=${service[0]} group=${service[1]} supplementary=${service[2]}
  command=("${service[@]:3}")
  as_user=()
  if [ -n "$user" ]; then
    id "$user" >/dev/null || fail "the unit's user $user was not created"
    group=${group:-$(id -gn "$user")}
    groups=$(for g in $(id -Gn "$user") $supplementary; do getent group "$g" | cut -d: -f3; done | paste -sd,)
    chown "$user" "$work/run"
    chmod 666 "$(readlink -f "$work/tty")"
    as_user=(setpriv --reuid="$user" --regid="$group" --groups="$groups")
  fi
  echo "${as_user[*]} ${command[*]}"
  "${as_user[@]}" "${command[@]}" 2>"$work/kavreld.log" &
  service_pid=$!
  wait_for 20 test -S "$work/run/kavreld.sock" || { cat "$work/kavreld.log"; fail "kavreld did not open its socket"; }
  port=$work/run/kavreld.sock
fi

step "programs built against the installed library, on $port"
gcc -Wall -Wextra -Werror -o "$work/consumer-pkg-config" tests/package/consumer.c $(pkg-config --cflags --libs kavrel)
cmake -S tests/package -B "$work/consumer-cmake" -G Ninja >/dev/null
cmake --build "$work/consumer-cmake" >/dev/null
for program in "$work/consumer-pkg-config" "$work/consumer-cmake/consumer"; do
  ldd "$program" | grep -E "libKavrel.so.1 => (/usr)?/lib/$multiarch/libKavrel.so.1 " >/dev/null || fail "$program is not linked to the installed library"
  KAVREL_TRACE=0 KAVREL_SERIAL_PORT=$port "$program" "$version" >/dev/null 2>"$work/consumer.err" \
    || { cat "$work/consumer.err"; fail "$program failed"; }
  grep -qx "firmware 42" "$work/consumer.err" || { cat "$work/consumer.err"; fail "$program did not read the simulator"; }
  echo "$(basename "$program"): $(cat "$work/consumer.err")"
done
# The Python package as installed, from a folder without a copy of it.
python_read=$(cd "$work" && KAVREL_SERIAL_PORT=$port /usr/bin/python3 -I -c '
import kavrel
with kavrel.Link():
    print(kavrel.__file__)
    print("firmware", kavrel.c.GetMCUVersion(), kavrel.get("mcu-version")["mcu-version"]["text"])
') || fail "import kavrel from python3-kavrel failed"
[ "$python_read" = "$(printf '%s\n%s' /usr/lib/python3/dist-packages/kavrel/__init__.py "firmware 42 KRL4N42")" ] \
  || fail "python3-kavrel read: $python_read"
echo "python3-kavrel: ${python_read//$'\n'/ }"
if [ -n "$service_pid" ]; then
  KAVREL_TRACE=0 kavrelctl --port "$port" get mcu-version >/dev/null || fail "kavrelctl through kavreld failed"
  kill -TERM "$service_pid"
  status=0
  wait "$service_pid" || status=$?
  service_pid=""
  [ $status -eq 0 ] || { cat "$work/kavreld.log"; fail "kavreld exited $status on SIGTERM"; }
fi
kill -TERM "$simulator_pid"
status=0
wait "$simulator_pid" || status=$?
simulator_pid=""
[ $status -eq 0 ] || fail "kavrel-sim exited $status on SIGTERM"

step "purging"
purge
installed=0
left=()
while read -r path; do
  if [ -d "$path" ]; then  # shared folders (and /lib, a link to one) stay
    [[ ${path,,} != *kavrel* ]] || left+=("$path")
  elif [ -e "$path" ] || [ -L "$path" ]; then
    left+=("$path")
  fi
done <"$work/installed.txt"
mapfile -t -O ${#left[@]} left < <(find /etc /var/lib/systemd -name '*kavrel*' 2>/dev/null)
[ ${#left[@]} -eq 0 ] || fail "left behind after purge: ${left[*]}"
for type in u g; do  # users first: a group may be a user's primary one
  for account in "${new_accounts[@]}"; do
    [ "${account% *}" = "$type" ] || continue
    name=${account#* }
    if [ "$type" = u ]; then
      $sudo userdel "$name"
    elif getent group "$name" >/dev/null; then
      $sudo groupdel "$name"
    fi
  done
done
step "done"
