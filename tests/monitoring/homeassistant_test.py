#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Home Assistant's MQTT discovery as Home Assistant meets it: kavreld on the
simulator publishing to a real mosquitto, every config message checked
(JSON, ids, topics that kavreld really publishes) and every value template
rendered with Jinja2's sandbox against the broker's real retained state, the
event templates against real notifications; the discovery again after
Home Assistant's "online", and the battery module's entities removed once it
is detached.
usage: homeassistant_test.py BUILD_DIR"""

import json
import os
import re
import sys
import threading
import time

import paho.mqtt.client as mqtt
from jinja2.sandbox import ImmutableSandboxedEnvironment

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from vehicles import Broker, Kavreld, Processes, Simulator, finish, wait_for  # noqa: E402

HOST = "van-7.depot"
PREFIX = "homeassistant"
CONFIG_TOPIC = re.compile(r"^%s/(sensor|binary_sensor|event)/([a-zA-Z0-9_-]+)/([a-zA-Z0-9_-]+)/config$" % PREFIX)
PATIENCE = 30

# What the simulated controller is set to, and what Home Assistant must show.
SIMULATOR_SETTINGS = ["set mcu-version 42", "set hw-version 2", "set supply-voltage 118", "set bat-capacity 40"]
EXPECTED_STATES = {"input_voltage_volts": 11.8, "battery_capacity_ratio": 40.0}
EXPECTED_DEVICE = {"sw_version": "KRL4N42", "hw_version": "C", "name": HOST}
# A notification of each kind and the event type its first event must give.
NOTIFICATIONS = {"key": ("notify key", "sleep-key"), "alarm": ("notify alarm 3", "alarm-over-voltage"),
                 "battery": ("notify battery 1", None)}


class Listener:
    """Every message on the topics, in arrival order, from subscription on
    (the retained ones first)."""

    def __init__(self, port, topics):
        self.messages = []
        self.lock = threading.Lock()
        self.subscribed = threading.Event()
        self.client = mqtt.Client()
        self.client.on_connect = lambda client, *_: client.subscribe([(t, 1) for t in topics])
        self.client.on_subscribe = lambda *_: self.subscribed.set()
        self.client.on_message = self._message
        self.client.connect("127.0.0.1", port)
        self.client.loop_start()
        assert self.subscribed.wait(PATIENCE), "no subscription"

    def _message(self, client, userdata, message):
        with self.lock:
            self.messages.append((message.topic, message.payload.decode(), message.retain))

    def all(self):
        with self.lock:
            return list(self.messages)

    def latest(self):
        """The last payload of each topic."""
        return {topic: payload for topic, payload, _ in self.all()}

    def close(self):
        self.client.loop_stop()
        self.client.disconnect()


def retained_state(port):
    """What the broker holds retained, as a new subscriber gets it."""
    listener = Listener(port, [PREFIX + "/#", "kavrel/#"])
    time.sleep(1)
    listener.close()
    return {topic: payload for topic, payload, retain in listener.all() if retain and payload}


def render(template, payload):
    environment = ImmutableSandboxedEnvironment()
    return environment.from_string(template).render(value_json=json.loads(payload), value=payload).strip()


def check_configs(configs, retained):
    """Everything Home Assistant needs of each config, against the retained state."""
    failures = []
    unique_ids = [config["unique_id"] for config in configs.values()]
    if len(set(unique_ids)) != len(unique_ids):
        failures.append("unique_id repeated: %s" % sorted(unique_ids))
    for topic, config in configs.items():
        component = CONFIG_TOPIC.match(topic).group(1)
        device = config["device"]
        for key, value in EXPECTED_DEVICE.items():
            if device.get(key) != value:
                failures.append("%s: device %s is %r, not %r" % (topic, key, device.get(key), value))
        if "object_id" in config or not config["default_entity_id"].startswith(component + "."):
            failures.append("%s: needs default_entity_id %s.*, not object_id" % (topic, component))
        if config["name"].lower().startswith(device["name"].lower()):
            failures.append("%s: the name repeats the device's" % topic)
        if retained.get(config["availability_topic"]) != "online":
            failures.append("%s: availability %s is not online" % (topic, config["availability_topic"]))
        if component != "event":
            failures += check_state(topic, component, config, retained)
    return failures


def check_state(topic, component, config, retained):
    state = retained.get(config["state_topic"])
    if state is None:
        return ["%s: kavreld publishes nothing retained on %s" % (topic, config["state_topic"])]
    try:
        shown = render(config["value_template"], state)
    except Exception as error:  # noqa: BLE001: any template error is the finding
        return ["%s: the template fails in the sandbox: %s" % (topic, error)]
    if component == "binary_sensor":
        return [] if shown in ("ON", "OFF") else ["%s: shows %r, not ON or OFF" % (topic, shown)]
    if config.get("device_class") == "enum":
        return [] if shown in config["options"] else ["%s: shows %r, not one of its options" % (topic, shown)]
    try:
        number = float(shown)
    except ValueError:
        return ["%s: shows %r, not a number" % (topic, shown)]
    metric = config["unique_id"].split("kavrel_%s_" % re.sub(r"[^a-z0-9]", "_", HOST.lower()), 1)[1]
    expected = EXPECTED_STATES.get(metric)
    if expected is not None and abs(number - expected) > 1e-9:
        return ["%s: shows %s, the simulator says %s" % (topic, number, expected)]
    return []


def check_events(configs, listener, simulator):
    failures = []
    events = {config["state_topic"]: config for config in configs.values() if "event_types" in config}
    if sorted(t.rsplit("/", 1)[1] for t in events) != sorted(NOTIFICATIONS):
        failures.append("event entities for %s" % sorted(events))
    for kind, (command, expected) in NOTIFICATIONS.items():
        simulator.command(command)
        topic = "kavrel/%s/event/%s" % (HOST, kind)
        payload = wait_for(lambda: next((p for t, p, _ in listener.all() if t == topic), None), PATIENCE,
                           "no %s event" % kind)
        config = events[topic]
        event_type = json.loads(render(config["value_template"], payload))["event_type"]
        if event_type not in config["event_types"] or expected not in (None, event_type):
            failures.append("%s: event type %r of %s" % (kind, event_type, config["event_types"]))
    return failures


def discovery_complete(listener):
    """The configs, once those of all three controllers are there with the
    controller's versions and every state topic they name has come."""
    latest = listener.latest()
    configs = {t: json.loads(p) for t, p in latest.items() if CONFIG_TOPIC.match(t) and p}
    states = {c.get("state_topic") for c in configs.values() if "event_types" not in c}
    ready = (len(states) >= 3 and states <= set(latest)
             and all("sw_version" in c["device"] for c in configs.values()))
    return configs if ready else None


def main(build):
    failures = []
    with Processes() as processes:
        broker = Broker(processes)
        simulator = Simulator(processes, build, "van")
        for line in SIMULATOR_SETTINGS:
            simulator.command(line)
        listener = Listener(broker.port, [PREFIX + "/#", "kavrel/#"])
        Kavreld(processes, build, simulator, HOST, broker=broker, poll=1,
                extra=["--homeassistant"])
        configs = wait_for(lambda: discovery_complete(listener), PATIENCE, "the discovery did not complete")

        failures += check_configs(configs, retained_state(broker.port))
        failures += check_events(configs, listener, simulator)

        # Home Assistant restarts: every config comes again.
        sent = len(listener.all())
        listener.client.publish(PREFIX + "/status", "online", qos=1)
        try:
            wait_for(lambda: set(configs) <= {t for t, _, _ in listener.all()[sent:]}, PATIENCE, "")
        except TimeoutError:
            failures.append("after %s/status online the configs did not come again" % PREFIX)

        # The battery module goes: its entities go, the others stay.
        battery = {t for t, c in configs.items() if c["state_topic"].rsplit("/", 1)[1] == "battery"}
        simulator.command("battery detach")
        try:
            wait_for(lambda: all(listener.latest().get(t) == "" for t in battery), PATIENCE, "")
        except TimeoutError:
            failures.append("the detached battery module's entities were not removed")
        remaining = {t for t in retained_state(broker.port) if CONFIG_TOPIC.match(t)}
        if not battery or remaining != set(configs) - battery:
            failures.append("retained configs after the detach: %s" % sorted(remaining ^ (set(configs) - battery)))
        listener.close()

    return finish(failures, "%d entities checked" % len(configs))


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
