#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""A fleet rehearsal on one machine: N simulated vehicles (kavrel-sim and a
kavreld each, its own host id, kavreld's default settings) publishing to one
mosquitto and scraped by one Prometheus, all on loopback. After a warm-up it
measures, over the window: the messages kavreld publishes per vehicle per
minute (as a subscriber to kavrel/# receives them, with their topic and
payload bytes), the bytes the broker receives per vehicle per minute (its
$SYS counter: every byte on the wire, keep-alives and acknowledgements
included), Prometheus's samples per
vehicle per scrape and series per vehicle, and each kavreld's CPU time and
memory. It fails when a vehicle did not publish, is not scraped, or a
kavreld stopped.
usage: fleet_rehearsal.py BUILD_DIR [--vehicles N] [--seconds S] [--scrape S]"""

import argparse
import os
import sys
import threading
import time

import paho.mqtt.client as mqtt

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "monitoring"))
from vehicles import Broker, Kavreld, Processes, Prometheus, Simulator, finish, wait_for  # noqa: E402

WIRE_BYTES = "$SYS/broker/bytes/received"
TICKS = os.sysconf("SC_CLK_TCK")


class BrokerWatch:
    """The broker's byte counter, and kavreld's messages by host id as they
    arrive (not those retained before), at QoS 0 so that this client adds no
    acknowledgements to the count. The hosts whose state reached the broker,
    retained included: a vehicle whose values do not change publishes its
    state only at start and every full-state interval."""

    def __init__(self, port):
        self.lock = threading.Lock()
        self.wire = None
        self.messages = {}  # host id: [messages, topic and payload bytes]
        self.stated = set()
        self.client = mqtt.Client()
        self.client.on_connect = lambda client, *_: client.subscribe([(WIRE_BYTES, 0), ("kavrel/#", 0)])
        self.client.on_message = self._message
        self.client.connect("127.0.0.1", port)
        self.client.loop_start()

    def _message(self, client, userdata, message):
        with self.lock:
            if message.topic == WIRE_BYTES:
                self.wire = int(message.payload)
                return
            host_id = message.topic.split("/")[1]
            if "/state/" in message.topic:
                self.stated.add(host_id)
            if not message.retain:
                counts = self.messages.setdefault(host_id, [0, 0])
                counts[0] += 1
                counts[1] += len(message.topic) + len(message.payload)

    def snapshot(self):
        """The broker's bytes received as it last published them (every
        second while they change), the messages and their bytes so far, and
        the hosts whose state reached the broker."""
        wait_for(lambda: self.wire is not None, 30, "no $SYS counters from the broker")
        with self.lock:
            counts = list(self.messages.values())
            return self.wire, sum(c[0] for c in counts), sum(c[1] for c in counts), set(self.stated)

    def close(self):
        self.client.loop_stop()
        self.client.disconnect()


def cpu_ticks(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime, stime


def memory_kib(pid):
    """Resident and proportional (shared pages split among their users) set."""
    sizes = {}
    with open("/proc/%d/smaps_rollup" % pid) as f:
        for line in f:
            key, _, rest = line.partition(":")
            if key in ("Rss", "Pss"):
                sizes[key] = int(rest.split()[0])
    return sizes["Rss"], sizes["Pss"]


def start_fleet(processes, build, count, broker):
    vehicles = []
    for i in range(1, count + 1):
        simulator = Simulator(processes, build, "sim-%03d" % i)
        vehicles.append(Kavreld(processes, build, simulator, "vehicle-%03d" % i, broker=broker))
    return vehicles


def measure(args):
    failures = []
    with Processes("kavrel-fleet-") as processes:
        broker = Broker(processes, sys_interval=1)
        started = time.monotonic()
        vehicles = start_fleet(processes, args.build, args.vehicles, broker)
        start_seconds = time.monotonic() - started
        prometheus = Prometheus(processes, ["127.0.0.1:%d" % v.metrics_port for v in vehicles], args.scrape)
        watch = BrokerWatch(broker.port)
        time.sleep(args.warmup)

        before = watch.snapshot()
        ticks = {v.host_id: cpu_ticks(v.process.pid) for v in vehicles}
        server_ticks = {p.pid: cpu_ticks(p.pid) for p in (broker.process, prometheus.process)}
        began = time.monotonic()
        time.sleep(args.seconds)
        after = watch.snapshot()
        window = time.monotonic() - began
        cpu = [(cpu_ticks(v.process.pid) - ticks[v.host_id]) / TICKS for v in vehicles]
        servers = [(cpu_ticks(pid) - server_ticks[pid]) / TICKS for pid in server_ticks]
        memory = [memory_kib(v.process.pid) for v in vehicles]
        server_memory = [memory_kib(p.pid)[0] for p in (broker.process, prometheus.process)]
        samples = prometheus.query('scrape_samples_scraped{job="kavreld"}')
        up = prometheus.query('up{job="kavreld"} == 1')
        head = prometheus.api("status/tsdb")["headStats"]["numSeries"]
        heard = after[3]
        watch.close()

        failures += ["%s published no state" % v.host_id for v in vehicles if v.host_id not in heard]
        failures += ["%s stopped" % v.host_id for v in vehicles if v.process.poll() is not None]
        if len(up) != len(vehicles):
            failures.append("Prometheus scrapes %d of %d vehicles" % (len(up), len(vehicles)))

    n = len(vehicles)
    per_minute = 60 / window / n
    wire, messages, message_bytes = ((after[i] - before[i]) * per_minute for i in range(3))
    per_scrape = sum(float(s["value"][1]) for s in samples) / max(1, len(samples))
    rows = [
        ("vehicles, window", "%d, %.0f s after a %d s warm-up; all started in %.1f s" %
         (n, window, args.warmup, start_seconds)),
        ("MQTT messages published", "%.1f per vehicle per minute, %.0f bytes of topic and payload" %
         (messages, message_bytes)),
        ("bytes received by the broker (wire)", "%.0f per vehicle per minute (%.1f MB per vehicle per month)" %
         (wire, wire * 60 * 24 * 30 / 1e6)),
        ("Prometheus samples per scrape", "%.0f per vehicle (%.0f per vehicle per minute at %d s)" %
         (per_scrape, per_scrape * 60 / args.scrape, args.scrape)),
        ("Prometheus head series", "%.1f per vehicle (%d in all)" % (head / n, head)),
        ("kavreld CPU", "mean %.2f ms/s, max %.2f ms/s per vehicle" %
         (1000 * sum(cpu) / n / window, 1000 * max(cpu) / window)),
        ("kavreld memory", "RSS mean %.0f KiB, PSS mean %.0f KiB per vehicle" %
         (sum(m[0] for m in memory) / n, sum(m[1] for m in memory) / n)),
        ("mosquitto, Prometheus CPU", "%.2f ms/s, %.2f ms/s" % tuple(1000 * c / window for c in servers)),
        ("mosquitto, Prometheus RSS", "%.0f KiB, %.0f KiB" % tuple(server_memory)),
        ("load average (1 min) at the end", open("/proc/loadavg").read().split()[0]),
    ]
    summary = "\n".join("| %s | %s |" % row for row in rows)
    return finish(failures, "| Measure | Value |\n| --- | --- |\n" + summary)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("build")
    parser.add_argument("--vehicles", type=int, default=50)
    parser.add_argument("--seconds", type=int, default=300, help="the measuring window")
    parser.add_argument("--warmup", type=int, default=15, help="seconds between the start and the window")
    parser.add_argument("--scrape", type=int, default=15, help="Prometheus's scrape interval in seconds")
    return measure(parser.parse_args())


if __name__ == "__main__":
    sys.exit(main())
