#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# kavreld's telemetry cost, measured on the running processes:
#  1. the poller at the default interval: CPU time and wake-ups of kavreld per
#     hour with telemetry on, beside kavreld with telemetry off;
#  2. the longest wait polling adds to a client's request: a client reads the
#     supply voltage back to back, with polling every second and without.
# usage: bench/telemetry.sh BUILD_DIR [SECONDS]   (default 120 s per cost window)
set -euo pipefail
build=${1:?usage: telemetry.sh BUILD_DIR [SECONDS]}
window=${2:-120}
sim=$build/Simulator/kavrel-sim
kavreld=$build/Service/kavreld/kavreld
. "$(dirname "$0")/scratch.sh" telemetry

# The simulator at the line's real speed, its control lines from a fifo.
mkfifo "$dir/sim.in"
"$sim" --link "$dir/tty" --baud 115200 <"$dir/sim.in" >"$dir/sim.out" 2>&1 &
pids+=($!)
exec 3>"$dir/sim.in"
for _ in $(seq 100); do [ -e "$dir/tty" ] && break; sleep 0.1; done

start_kavreld() {  # name, extra flags...
  local name=$1; shift
  "$kavreld" --device "$dir/tty" --socket "$dir/$name.sock" --read-only-socket "$dir/$name-ro.sock" \
    --config /dev/null "$@" >"$dir/$name.log" 2>&1 &
  kavreld_pid=$!
  pids+=("$kavreld_pid")
  for _ in $(seq 200); do grep -q " open" "$dir/$name.log" 2>/dev/null && break; sleep 0.1; done
}

# CPU ticks (user + system) and context switches of every thread of a process.
sample() {
  local pid=$1 ticks switches=0
  ticks=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  for status in /proc/"$pid"/task/*/status; do
    switches=$((switches + $(awk '/ctxt_switches/ {s += $2} END {print s}' "$status")))
  done
  echo "$ticks $switches"
}

measure_cost() {  # name, flags... -> "cpu_ms_per_hour wakeups_per_hour"
  local name=$1; shift
  start_kavreld "$name" "$@"
  sleep 2
  read -r t0 s0 < <(sample "$kavreld_pid")
  sleep "$window"
  read -r t1 s1 < <(sample "$kavreld_pid")
  kill "$kavreld_pid"; wait "$kavreld_pid" 2>/dev/null || true
  local hz; hz=$(getconf CLK_TCK)
  awk -v t=$((t1 - t0)) -v s=$((s1 - s0)) -v w="$window" -v hz="$hz" \
    'BEGIN {printf "%.0f %.0f\n", t * 1000 / hz * 3600 / w, s * 3600 / w}'
}

echo "Load average at start: $(cut -d' ' -f1 /proc/loadavg)"
read -r off_cpu off_wake < <(measure_cost off)
read -r on_cpu on_wake < <(measure_cost on --poll 10 --metrics 127.0.0.1:0)
echo "| kavreld, telemetry off | CPU ${off_cpu} ms/h | wake-ups ${off_wake} /h |"
echo "| kavreld, poll 10 s + /metrics | CPU ${on_cpu} ms/h | wake-ups ${on_wake} /h |"
echo "| poller and exposer, difference | CPU $((on_cpu - off_cpu)) ms/h | wake-ups $((on_wake - off_wake)) /h |"

# A client reading the supply voltage back to back: its slowest requests.
client_latency() {  # socket -> "median p99 max" in microseconds
  python3 - "$1" <<'PY'
import socket, sys, time
def crc8(data):
    crc = 0
    for b in data:
        crc ^= b
        for _ in range(8):
            crc = ((crc << 1) ^ 0x5A) & 0xFF if crc & 0x80 else (crc << 1) & 0xFF
    return crc
packet = bytes([0x00, 0x02, 0x0B])
frame = b"\xf1" + packet + bytes([crc8(packet)]) + b"\xf2"
s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
s.connect(sys.argv[1])
times = []
end = time.monotonic() + 20
while time.monotonic() < end:
    t0 = time.monotonic()
    s.sendall(frame)
    got = b""
    while not got.endswith(b"\xf2"):
        got += s.recv(64)
    times.append((time.monotonic() - t0) * 1e6)
times.sort()
print("%.0f %.0f %.0f %d" % (times[len(times) // 2], times[int(len(times) * 0.99)], times[-1], len(times)))
PY
}
start_kavreld quiet
read -r q_med q_p99 q_max q_n < <(client_latency "$dir/quiet.sock")
kill "$kavreld_pid"; wait "$kavreld_pid" 2>/dev/null || true
start_kavreld busy --poll 1 --metrics 127.0.0.1:0
read -r b_med b_p99 b_max b_n < <(client_latency "$dir/busy.sock")
kill "$kavreld_pid"; wait "$kavreld_pid" 2>/dev/null || true
echo "| client read, no polling ($q_n) | median $q_med us | p99 $q_p99 us | max $q_max us |"
echo "| client read, polling every 1 s ($b_n) | median $b_med us | p99 $b_p99 us | max $b_max us |"
echo "| longest wait added by polling | $((b_max - q_med)) us (max with polling minus median without) |"
