# SPDX-License-Identifier: MIT
"""Simulated vehicles for the monitoring tests and the fleet rehearsal: each a
kavrel-sim and a kavreld of its own, with a mosquitto broker and a Prometheus
server on loopback, every process started here and stopped at the end."""

import json
import os
import re
import shutil
import signal
import socket
import subprocess
import tempfile
import time
import urllib.parse
import urllib.request


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for(check, seconds, what):
    """The first true value of check(), polled every 0.1 s."""
    end = time.monotonic() + seconds
    while True:
        value = check()
        if value:
            return value
        if time.monotonic() > end:
            raise TimeoutError(what)
        time.sleep(0.1)


def finish(failures, summary):
    """Prints the failures, or the summary when there are none: the exit status."""
    print("\n".join(failures) if failures else summary)
    return 1 if failures else 0


def port_open(port):
    with socket.socket() as s:
        return s.connect_ex(("127.0.0.1", port)) == 0


class Processes:
    """A working directory and the processes started in it; `with` stops them
    (SIGTERM, then SIGKILL) and removes the directory."""

    def __init__(self, prefix="kavrel-monitoring-"):
        self.dir = tempfile.mkdtemp(prefix=prefix, dir=os.environ.get("TMPDIR"))
        self.children = []

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        for child in reversed(self.children):
            if child.poll() is None:
                child.send_signal(signal.SIGTERM)
        for child in reversed(self.children):
            try:
                child.wait(timeout=10)
            except subprocess.TimeoutExpired:
                child.kill()
                child.wait()
        if exc[0] is not None and os.environ.get("KAVREL_KEEP_LOGS"):
            print("logs kept in", self.dir)
        else:
            shutil.rmtree(self.dir, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.dir, name)

    def start(self, argv, log, **kwargs):
        with open(self.path(log), "ab") as out:
            child = subprocess.Popen(argv, stdout=kwargs.pop("stdout", out), stderr=out, **kwargs)
        self.children.append(child)
        return child


class Simulator:
    """kavrel-sim on a pseudo-terminal linked at DIR/NAME.tty, driven by its
    control language."""

    def __init__(self, processes, build, name):
        self.tty = processes.path(name + ".tty")
        self.process = processes.start([os.path.join(build, "Simulator", "kavrel-sim"), "--link", self.tty],
                                       name + "-sim.log", stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                       text=True, bufsize=1)
        self.process.stdout.readline()  # the pseudo-terminal's path

    def command(self, line):
        self.process.stdin.write(line + "\n")
        reply = self.process.stdout.readline().strip()
        if reply.startswith("error"):
            raise RuntimeError("kavrel-sim: %s: %s" % (line, reply))
        return reply


class Kavreld:
    """kavreld on a simulator, /metrics on a free loopback port and, with a
    broker, publishing as host_id."""

    def __init__(self, processes, build, simulator, host_id, broker=None, poll=None, extra=()):
        self.host_id = host_id
        self.log = processes.path(host_id + "-kavreld.log")
        argv = [os.path.join(build, "Service", "kavreld", "kavreld"), "--config", "/dev/null",
                "--device", simulator.tty, "--socket", processes.path(host_id + ".sock"),
                "--read-only-socket", processes.path(host_id + "-ro.sock"),
                "--metrics", "127.0.0.1:0", "--host-id", host_id]
        if poll is not None:
            argv += ["--poll", str(poll)]
        if broker is not None:
            argv += ["--mqtt", "mqtt://127.0.0.1:%d" % broker.port]
        self.process = processes.start(argv + list(extra), os.path.basename(self.log))
        self.metrics_port = int(wait_for(lambda: self._logged(r"metrics on .* \(port (\d+)\)"), 30,
                                         "kavreld %s did not serve /metrics" % host_id))

    def _logged(self, pattern):
        with open(self.log, errors="replace") as log:
            match = re.search(pattern, log.read())
        return match and match.group(1)

    def logged(self, text):
        with open(self.log, errors="replace") as log:
            return text in log.read()


class Broker:
    """mosquitto on a free loopback port; its $SYS counters every sys_interval seconds."""

    def __init__(self, processes, sys_interval=10):
        self.port = free_port()
        conf = processes.path("mosquitto.conf")
        with open(conf, "w") as f:
            f.write("listener %d 127.0.0.1\nallow_anonymous true\nsys_interval %d\n" % (self.port, sys_interval))
            if os.geteuid() == 0:
                f.write("user root\n")  # else it drops to a user that cannot write here
        self.process = processes.start(["mosquitto", "-c", conf], "mosquitto.log")
        wait_for(lambda: port_open(self.port), 30, "mosquitto did not start")


class Prometheus:
    """Scrapes the targets (host:port) every scrape_seconds."""

    def __init__(self, processes, targets, scrape_seconds=1):
        self.port = free_port()
        conf = processes.path("prometheus.yml")
        with open(conf, "w") as f:
            json.dump({"global": {"scrape_interval": "%ds" % scrape_seconds,
                                  "scrape_timeout": "%ds" % scrape_seconds},
                       "scrape_configs": [{"job_name": "kavreld", "static_configs": [{"targets": targets}]}]}, f)
        self.process = processes.start(
            ["prometheus", "--config.file=" + conf, "--storage.tsdb.path=" + processes.path("tsdb"),
             "--web.listen-address=127.0.0.1:%d" % self.port], "prometheus.log")
        wait_for(self._ready, 60, "prometheus did not start")

    def _ready(self):
        try:
            with urllib.request.urlopen("http://127.0.0.1:%d/-/ready" % self.port, timeout=5):
                return True
        except OSError:
            return False

    def api(self, path):
        """The data of an HTTP API answer; raises on a refusal."""
        with urllib.request.urlopen("http://127.0.0.1:%d/api/v1/%s" % (self.port, path), timeout=10) as reply:
            body = json.load(reply)
        if body["status"] != "success":
            raise RuntimeError("%s: %s" % (path, body))
        return body["data"]

    def query(self, expr):
        """The instant query's result list."""
        return self.api("query?" + urllib.parse.urlencode({"query": expr}))["result"]
