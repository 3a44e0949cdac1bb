#!/usr/bin/python
# SPDX-License-Identifier: MIT
"""Brings a Kavrel controller to a settings profile with `kavrelctl apply --json`:
kavrelctl checks the profile, sets only what differs, reads each item back and
restores what it changed when a setting fails; this module only passes the
profile on and reports what kavrelctl did."""

DOCUMENTATION = r"""
module: profile
short_description: Bring a Kavrel controller to a settings profile
description:
  - Applies a settings profile (as C(kavrelctl export) writes it) to the controller
    with C(kavrelctl apply --json), through kavreld when it runs.
  - kavrelctl checks the whole profile before it sends anything, sets only the items
    that differ, reads each back, and restores what it changed when a setting fails.
    The task then fails with kavrelctl's message.
  - Idempotent: a controller that already matches reports C(ok) and receives no setting.
  - Check mode reports what would change and changes nothing; diff mode shows each
    item's fields before and after.
version_added: "1.0.0"
options:
  src:
    description: A profile file on the managed machine.
    type: path
  profile:
    description:
      - The profile itself, as a dictionary (C(kavrel-profile), the controllers and
        their items). Values are the words C(kavrelctl set) takes; a switch may be a
        YAML boolean.
    type: dict
  settings:
    description:
      - Values for this machine over O(src) or O(profile), or on their own, as
        C(ITEM.FIELD) or C(ITEM.INDEX.FIELD) keys (C(wifi.power), C(sim.2.sim),
        C(poe.port.3.power)). Passed as C(--set).
    type: dict
  save:
    description: Write the controller's flash once every item is set (only when something changed).
    type: bool
    default: false
  skip_absent:
    description: Skip the items of the battery module or the PoE controller when it does not answer.
    type: bool
    default: false
  allow_watchdog:
    description:
      - Let the profile enable the watchdog. Only when a program feeds it, or the
        watchdog resets the machine.
    type: bool
    default: false
  port:
    description: Serial device or kavreld socket; by default kavrelctl's port rule picks it.
    type: str
  kavrelctl:
    description: The kavrelctl program.
    type: path
    default: kavrelctl
notes:
  - Needs kavrelctl on the managed machine, and the right to change settings
    (membership of the group C(kavrel) when kavreld runs).
  - Supports check mode and diff mode.
author: Kavrel developers
"""

EXAMPLES = r"""
- name: The fleet's settings, with this vehicle's SIM card
  kavrel.fleet.profile:
    src: /etc/kavrel/fleet.json
    settings:
      sim.2.sim: SIM Card 2
    save: true

- name: Inline settings
  kavrel.fleet.profile:
    profile:
      kavrel-profile: 1
      mainboard:
        wifi: {wifi: Enable, power: Enable}
        gps: {gps: false}
"""

RETURN = r"""
items:
  description: The items that differed, as kavrelctl apply --json reports them.
  returned: always
  type: list
  elements: dict
  sample:
    - item: wifi
      before: {power: Enable}
      after: {power: Disable}
      disruptive: false
      result: changed
saved:
  description: Whether the controller's flash was written.
  returned: when not in check mode
  type: bool
"""

import json

from ansible.module_utils.basic import AnsibleModule

EXIT_DIFFERS = 6  # kavrelctl apply --check: the controller differs from the profile
STANDARD_INPUT = "-"


def command_line(module):
    params = module.params
    argv = [params["kavrelctl"]]
    if params["port"]:
        argv += ["--port", params["port"]]
    argv += ["--json", "apply"]
    for flag, name in (("--check", None), ("--save", "save"), ("--skip-absent", "skip_absent"),
                       ("--allow-watchdog", "allow_watchdog")):
        if (module.check_mode if name is None else params[name]):
            argv.append(flag)
    for key, value in (params["settings"] or {}).items():
        argv += ["--set", "%s=%s" % (key, switch_word(value))]
    argv.append(params["src"] or STANDARD_INPUT)
    return argv


def switch_word(value):
    """A YAML boolean as the switch word kavrelctl takes."""
    if isinstance(value, bool):
        return "on" if value else "off"
    return str(value)


def profile_text(params):
    if params["src"]:
        return None
    return json.dumps(params["profile"] or {"kavrel-profile": 1})


def item_name(item):
    return item["item"] + (" %d" % item["index"] if "index" in item else "")


def error_message(stderr, report):
    lines = [line[len("kavrelctl: "):] if line.startswith("kavrelctl: ") else line
             for line in stderr.splitlines() if line.strip()]
    if lines:
        return "; ".join(lines)
    return report.get("error", {}).get("message", "kavrelctl apply failed")


def main():
    module = AnsibleModule(
        argument_spec=dict(
            src=dict(type="path"),
            profile=dict(type="dict"),
            settings=dict(type="dict"),
            save=dict(type="bool", default=False),
            skip_absent=dict(type="bool", default=False),
            allow_watchdog=dict(type="bool", default=False),
            port=dict(type="str"),
            kavrelctl=dict(type="path", default="kavrelctl"),
        ),
        mutually_exclusive=[("src", "profile")],
        required_one_of=[("src", "profile", "settings")],
        supports_check_mode=True,
    )
    rc, stdout, stderr = module.run_command(command_line(module), data=profile_text(module.params),
                                            binary_data=True)
    try:
        report = json.loads(stdout.splitlines()[-1]) if stdout.strip() else {}
    except ValueError:
        report = {}
    items = report.get("items", [])
    succeeded = rc == 0 or (module.check_mode and rc == EXIT_DIFFERS)
    if not succeeded or "changed" not in report:
        module.fail_json(msg=error_message(stderr, report), rc=rc, items=items, stderr=stderr)
    for warning in report.get("warnings", []):
        module.warn(warning)
    result = dict(changed=report["changed"], items=items)
    if "saved" in report:
        result["saved"] = report["saved"]
    if module._diff:
        result["diff"] = dict(before={item_name(i): i["before"] for i in items},
                              after={item_name(i): i["after"] for i in items})
    module.exit_json(**result)


if __name__ == "__main__":
    main()
