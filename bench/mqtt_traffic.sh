#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# MQTT traffic of one vehicle: kavreld on kavrel-sim with its default
# settings publishes to a mosquitto broker on loopback for a window; a
# subscriber counts each message's bytes on the wire (the PUBLISH packet:
# fixed header, topic, packet id, payload) and scales them to an hour.
# usage: bench/mqtt_traffic.sh BUILD_DIR [SECONDS] [KAVRELD_FLAGS...]   (default 600 s)
set -euo pipefail
build=${1:?usage: mqtt_traffic.sh BUILD_DIR [SECONDS] [KAVRELD_FLAGS...]}
window=${2:-600}
shift $(($# < 2 ? $# : 2))
sim=$build/Simulator/kavrel-sim
kavreld=$build/Service/kavreld/kavreld
. "$(dirname "$0")/scratch.sh" mqtt

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
printf 'listener %s 127.0.0.1\nallow_anonymous true\n%s' "$port" "$([ "$(id -u)" = 0 ] && echo 'user root')" \
  >"$dir/mosquitto.conf"
mosquitto -c "$dir/mosquitto.conf" >"$dir/mosquitto.log" 2>&1 &
pids+=($!)
mkfifo "$dir/sim.in"
"$sim" --link "$dir/tty" --baud 115200 <"$dir/sim.in" >"$dir/sim.out" 2>&1 &
pids+=($!)
exec 3>"$dir/sim.in"
for _ in $(seq 100); do [ -e "$dir/tty" ] && bash -c "exec 9<>/dev/tcp/127.0.0.1/$port" 2>/dev/null && break; sleep 0.1; done

# Topic length and payload length of every message, retained ones included.
mosquitto_sub -p "$port" -t 'kavrel/#' -q 1 -F '%t %l' >"$dir/messages" 2>"$dir/sub.log" &
pids+=($!)
sleep 1
"$kavreld" --device "$dir/tty" --socket "$dir/k.sock" --read-only-socket "$dir/k-ro.sock" --config /dev/null \
  --mqtt "mqtt://127.0.0.1:$port" --host-id bench-vehicle "$@" >"$dir/kavreld.log" 2>&1 &
pids+=($!)
sleep "$window"
# A PUBLISH at QoS 1: 1 byte of type, 1-2 of remaining length, 2 + topic, 2 of packet id, the payload.
awk -v w="$window" '{t = length($1); p = $2; n = 2 + t + 2 + p; h = n < 128 ? 2 : 3; bytes += n + h; count++}
  END {printf "messages %d, bytes %d in %d s: %.0f bytes per hour (%.0f B/s)\n", count, bytes, w, bytes * 3600 / w, bytes / w}' \
  "$dir/messages"
