#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Validates MQTT messages against docs/kavrel-mqtt.schema.json.

usage: mqtt_schema_check.py SCHEMA MESSAGES
MESSAGES holds one JSON object a line: {"topic": ..., "payload": ...}. The
topic names the schema's definition; a topic the schema does not describe
fails. Prints each message that does not validate, and exits 1 if any."""
import json
import re
import sys

import jsonschema

TOPIC_DEFINITIONS = [
    (re.compile(r"^kavrel/[A-Za-z0-9._-]+/status$"), "status", False),
    (re.compile(r"^kavrel/[A-Za-z0-9._-]+/state/[a-z]+$"), "state", True),
    (re.compile(r"^kavrel/[A-Za-z0-9._-]+/event/[a-z]+$"), "event", True),
    (re.compile(r"^kavrel/[A-Za-z0-9._-]+/info$"), "info", True),
]


def problem(schema, topic, payload):
    for pattern, definition, is_json in TOPIC_DEFINITIONS:
        if not pattern.match(topic):
            continue
        try:
            instance = json.loads(payload) if is_json else payload
        except json.JSONDecodeError as error:
            return f"not JSON: {error}"
        validator = jsonschema.Draft7Validator({"$ref": f"#/definitions/{definition}", **schema})
        errors = [error.message for error in validator.iter_errors(instance)]
        return "; ".join(errors) or None
    return "a topic the schema does not describe"


def main():
    with open(sys.argv[1]) as file:
        schema = json.load(file)
    failed = 0
    with open(sys.argv[2]) as file:
        for line in file:
            message = json.loads(line)
            reason = problem(schema, message["topic"], message["payload"])
            if reason:
                failed += 1
                print(f"{message['topic']} {message['payload']!r}: {reason}")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
