#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The dashboards as their users' CI tests them: every expression, with the
dashboards' variables substituted, parses with promtool and returns series
from a real Prometheus scraping a real kavreld on the simulator. A misspelt
metric parses and answers success with no series, so both checks are needed.
usage: dashboard_test.py BUILD_DIR"""

import glob
import json
import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from vehicles import Broker, Kavreld, Processes, Prometheus, Simulator, finish  # noqa: E402

MONITORING = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "monitoring")
LABEL_VALUES = re.compile(r"^label_values\((.+),\s*(\w+)\)$")


def panels(node):
    for panel in node.get("panels", []):
        yield panel
        yield from panels(panel)


def expressions(dashboard):
    """(where, expression) of every panel target and query variable."""
    for panel in panels(dashboard):
        for target in panel.get("targets", []):
            yield "%s: panel %r %s" % (dashboard["uid"], panel["title"], target["refId"]), target["expr"]
    for variable in dashboard["templating"]["list"]:
        if variable["type"] == "query":
            yield "%s: variable %s" % (dashboard["uid"], variable["name"]), variable["query"]["query"]


def host_values(dashboard, host):
    """The host alone, and All (its regex) where the variable offers it."""
    variable = next(v for v in dashboard["templating"]["list"] if v["name"] == "host")
    return [host] + ([variable["allValue"]] if variable.get("includeAll") else [])


def load(path):
    with open(path) as f:
        return json.load(f)


def substituted(expr, host):
    """As Grafana sends it: the host (a regex for =~), the ranges, and a
    label_values() variable as the series it lists."""
    for name, value in (("$__rate_interval", "1m"), ("$__range", "1h"), ("$__interval", "15s"),
                        ("${host}", host), ("$host", host)):
        expr = expr.replace(name, value)
    match = LABEL_VALUES.match(expr)
    return match.group(1) if match else expr


def promtool_refusals(exprs, directory):
    """Runs promtool check rules on every expression as a recording rule."""
    path = os.path.join(directory, "dashboard-rules.yaml")
    rules = [{"record": "dashboard:expression_%d" % i, "expr": expr} for i, expr in enumerate(exprs)]
    with open(path, "w") as f:
        json.dump({"groups": [{"name": "dashboard", "rules": rules}]}, f)
    check = subprocess.run(["promtool", "check", "rules", path], capture_output=True, text=True)
    return [] if check.returncode == 0 else [check.stdout + check.stderr]


def main(build):
    dashboards = [load(path) for path in sorted(glob.glob(os.path.join(MONITORING, "dashboard-*.json")))]
    assert {d["uid"] for d in dashboards} == {"kavrel-fleet", "kavrel-vehicle"}, "both dashboards are there"
    with Processes() as processes:
        broker = Broker(processes)
        simulator = Simulator(processes, build, "van")
        kavreld = Kavreld(processes, build, simulator, "van", broker=broker, poll=1)
        host = "127.0.0.1:%d" % kavreld.metrics_port
        prometheus = Prometheus(processes, [host])
        # One event of each kind, so that the event panels have a series
        # whether or not the counters start at 0.
        for line in ("notify alarm 1", "notify key", "notify battery 1"):
            simulator.command(line)

        cases = [(where, substituted(expr, value)) for d in dashboards for where, expr in expressions(d)
                 for value in host_values(d, host)]
        failures = promtool_refusals([expr for _, expr in cases], processes.dir)
        empty = cases
        deadline = time.monotonic() + 60
        while empty and time.monotonic() < deadline:
            time.sleep(1)
            empty = [(where, expr) for where, expr in empty if not prometheus.query(expr)]
        failures += ["%s returns no series: %s" % case for case in empty]
        return finish(failures, "%d expressions parse and return series" % len(cases))


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
