# SPDX-License-Identifier: MIT
"""The catalogue's items by key: status() as kavrelctl status --json gives it,
get and set with the catalogue's words, the actions, and the names of every
binding's values against the catalogue."""
import json
import os
import subprocess
import sys
from typing import Any

import pytest

import kavrel
from kavrel import c
from conftest import BIN_DIR, SOURCE_DIR, Simulator


def kavrelctl(port: str, *arguments: str) -> Any:
    run = subprocess.run([str(BIN_DIR / "Tools" / "kavrelctl" / "kavrelctl"), "--port", port, *arguments, "--json"],
                         capture_output=True, text=True, env=dict(os.environ, KAVREL_TRACE="0"))
    return json.loads(run.stdout)


def python_name(word: str) -> str:
    return word.replace("-", "_")


def test_binding_values_are_named_after_the_catalogue() -> None:
    """Each keyword of an export that reads or sets an item, and each field of
    its named tuple, is the catalogue's word for that value."""
    compared = 0
    for item in kavrel.CATALOGUE.items:
        for call in (item.get, item.set):
            if call is None or call.registers is not None:
                continue
            names = c.EXPORTS[call.export].values
            assert len(names) == len(call.values), call.export
            for name, word in zip(names, call.values):
                assert name in (None, python_name(word)), f"{call.export}: {name} for {word}"
            compared += 1
    for action in kavrel.CATALOGUE.actions:
        assert c.EXPORTS[action.export].values == ()
    assert compared > 60


def kavrelctl_of(*arguments: str) -> Any:
    """kavrelctl's JSON on the same port; a pseudo-terminal takes one
    program at a time, so this one's link is closed first."""
    c.Disconnect()
    return kavrelctl(os.environ["KAVREL_SERIAL_PORT"], *arguments)


def test_status_is_kavrelctls(any_link: Simulator) -> None:
    any_link("set supply-voltage 118")
    any_link("set bat-current -1500")
    any_link("poe plug 3 1")
    ours = kavrel.status()
    theirs = kavrelctl_of("status")
    assert ours.keys() == theirs.keys()
    # The G-sensor's axes move between two reads.
    assert ours.pop("gsensor").keys() == theirs.pop("gsensor").keys()
    assert ours == theirs
    assert ours["identity"]["voltage"] == {"value": 11.8, "unit": "V", "raw": 11800, "text": "11.8 V"}
    assert ours["battery"]["current"] == {"value": -1500, "unit": "mA", "raw": -1500, "text": "-1500 mA"}


def test_status_skips_a_silent_controller(link: Simulator) -> None:
    link("battery detach silent")
    battery = kavrel.status("battery")["battery"]
    assert battery["mcu-version"] == {"error": "RESULT_TIMEOUT", "code": -4}
    assert battery["current"] == {"error": "RESULT_TIMEOUT", "code": -4, "skipped": True}


# A setting in the catalogue's words and what the simulator then holds.
SETTINGS = [
    ("wifi", None, {"power": "Disable"}, "wifi", "1"),
    ("wifi", None, {"wifi": "off", "power": True}, "wifi", "8"),
    ("delay", None, {"power_off_timer": "5 Mins", "delay_off": "Enable", "power_on_timer": 7, "delay_on": 0},
     "delay-time", str(2 | 7 << 3 | 1 << 6)),
    ("sim", 2, {"sim": "SIM Card 2"}, "sim1", "0"),
    ("watchdog_timeout", None, {"timeout": 90}, "watchdog-timeout", "90"),
    ("low-voltage", None, {"low_voltage": 3}, "startup-shutdown", "3"),
    ("poe.port", 2, {"power": "off"}, "poe-power", "13"),
    ("battery.delay", None, {"delay": "30 mins"}, "bat-delay", "4"),
]


@pytest.mark.parametrize("key, index, fields, item, held", SETTINGS, ids=[s[0] + str(s[2]) for s in SETTINGS])
def test_set_by_key_and_words(any_link: Simulator, key: str, index: int | None, fields: dict[str, Any],
                              item: str, held: str) -> None:
    kavrel.set(key, index, **fields)
    assert any_link(f"get {item}") == held


def test_get_reads_what_kavrelctl_reads(link: Simulator) -> None:
    link("set delay-time 107")
    link("set sim3 0")
    link("set watchdog-timeout 77")
    readings = [("delay", None), ("sim", 4), ("watchdog-timeout", None), ("poe.link", None)]
    ours = [kavrel.get(key, index) for key, index in readings]
    assert ours[0]["power-on-timer"]["text"] == "15 Mins"
    for (key, index), values in zip(readings, ours):
        arguments = [key] if index is None else [key, str(index)]
        assert values == kavrelctl_of("get", *arguments)["values"], key


def test_the_wake_up_time_sets_the_clock_first(link: Simulator) -> None:
    link("set rtc 23:59:58")
    kavrel.set("alarm", hour=6, min=30, sec=0)
    assert link("get alarm") == "06:30:00"
    assert link("get rtc") != "23:59:58"


@pytest.mark.parametrize("key, index, fields, error", [
    ("wifi", None, {"power": "maybe"}, ValueError),
    ("watchdog-timeout", None, {"timeout": 2}, ValueError),
    ("wifi", None, {"speed": 1}, TypeError),
    ("voltage", None, {"voltage": 1}, ValueError),
    ("sim", 5, {"sim": 0}, ValueError),
    ("poe.port", 7, {"power": 1}, ValueError),
    ("wifi", 1, {"power": 1}, TypeError),
    ("no-such-item", None, {}, KeyError),
])
def test_set_refuses_before_sending(link: Simulator, key: str, index: int | None, fields: dict[str, Any],
                                    error: type[Exception]) -> None:
    requests = link("requests")
    with pytest.raises(error):
        kavrel.set(key, index, **fields)
    assert link("requests") == requests


def test_run_an_action(link: Simulator) -> None:
    kavrel.set("bt", bt=0)
    kavrel.run("save")
    kavrel.set("bt", bt=1)
    link("power-cycle")
    assert kavrel.get("bt")["bt"]["raw"] == 0
    kavrel.run("load-default")
    assert kavrel.get("bt")["bt"]["raw"] == 1


def test_the_readmes_example_runs(sim: Simulator, monkeypatch: pytest.MonkeyPatch) -> None:
    readme = (SOURCE_DIR / "README.md").read_text()
    section = readme[readme.index("## Python: the kavrel package"):]
    lines = section.split("\n    import kavrel\n", 1)[1].split("\n\n`kavrel.c`", 1)[0]
    example = "import kavrel\n" + "\n".join(line[4:] for line in lines.splitlines())
    assert len(example.strip().splitlines()) == 5
    monkeypatch.setenv("KAVREL_SERIAL_PORT", str(sim.port))
    run = subprocess.run([sys.executable, "-c", example], capture_output=True, text=True, check=True)
    assert run.stdout == "12.3 V\n"
    assert sim("get delay-time") == str(2 | 1 << 6)


@pytest.mark.parametrize("key, index, error", [("poe.port", 5, ValueError), ("poe.port", None, ValueError),
                                               ("voltage", 1, TypeError), ("rtc-time", None, ValueError)])
def test_get_refuses_a_wrong_index_before_asking(link: Simulator, key: str, index: int | None,
                                                 error: type[Exception]) -> None:
    requests = link("requests")
    with pytest.raises(error):
        kavrel.get(key, index)
    assert link("requests") == requests
