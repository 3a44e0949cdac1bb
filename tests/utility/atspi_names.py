#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""What a screen reader finds in the utility, asked through AT-SPI.

Runs the real program on the display and session bus it is given (xvfb-run
and dbus-run-session), against kavrel-sim, and checks that every control of
every page has a name, unique on its page, that the window's own controls are
named, and that a new status line text reaches the accessibility bus.

usage: atspi_names.py KAVREL_UTILITY KAVREL_SIM
"""
import os
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

CONTROL_ROLES = {
    pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY, pyatspi.ROLE_COMBO_BOX, pyatspi.ROLE_PUSH_BUTTON,
    pyatspi.ROLE_LIST, pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE_TABLE, pyatspi.ROLE_TREE,
}
WAIT_S = 20


def wait_for(what, find):
    deadline = time.monotonic() + WAIT_S
    while time.monotonic() < deadline:
        found = find()
        if found:
            return found
        time.sleep(0.1)
    sys.exit(f"atspi_names: no {what} within {WAIT_S} s")


def find_application():
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == "Kavrel_Utility":
            return app
    return None


def descendants(node):
    for child in node:
        if child is None:
            continue
        yield child
        if child.getRole() != pyatspi.ROLE_COMBO_BOX:  # its items are not controls of their own
            yield from descendants(child)


def named(node, role, name):
    return next((c for c in descendants(node) if c.getRole() == role and c.name == name), None)


def check_pages(window, problems):
    pages_box = named(window, pyatspi.ROLE_FILLER, "Pages")
    stack = next(c for c in pages_box if c.getRole() == pyatspi.ROLE_LAYERED_PANE)
    pages = [page for page in stack if page is not None]
    if len(pages) != 7:
        problems.append(f"{len(pages)} pages instead of 7")
    for number, page in enumerate(pages):
        controls = [c for c in descendants(page) if c.getRole() in CONTROL_ROLES]
        if not controls:
            problems.append(f"page {number}: no controls")
        seen = {}
        for control in controls:
            role = control.getRoleName()
            if not control.name:
                problems.append(f"page {number}: a {role} without a name")
            elif control.name in seen:
                problems.append(f"page {number}: '{control.name}' names a {role} and a {seen[control.name]}")
            else:
                seen[control.name] = role
        print(f"page {number}: {len(controls)} controls, {len(seen)} names")


def check_window(window, problems):
    for role, name in [(pyatspi.ROLE_TEXT, "Status"), (pyatspi.ROLE_TEXT, "Reason"),
                       (pyatspi.ROLE_PUSH_BUTTON, "Load Default"), (pyatspi.ROLE_PUSH_BUTTON, "Save")]:
        if named(window, role, name) is None:
            problems.append(f"the window has no {pyatspi.Role(role).value_name} named '{name}'")


# "Save" through the button's own action: the status line's new text must
# reach the bus as a text change of the control named "Status".
def check_status_announced(window, problems):
    changes = []

    def on_change(event):
        if event.source is not None and event.source.name == "Status" and event.any_data:
            changes.append(event.any_data)

    pyatspi.Registry.registerEventListener(on_change, "object:text-changed:insert")
    save = named(window, pyatspi.ROLE_PUSH_BUTTON, "Save")
    action = save.queryAction()
    action.doAction(next(i for i in range(action.nActions) if action.getName(i) == "Press"))
    deadline = time.monotonic() + WAIT_S
    while time.monotonic() < deadline and "Update Flash Success." not in changes:
        GLib.MainContext.default().iteration(False)
        time.sleep(0.02)
    pyatspi.Registry.deregisterEventListener(on_change, "object:text-changed:insert")
    if "Update Flash Success." not in changes:
        problems.append(f"no announcement of the status line's new text (heard {changes})")


def main():
    utility, simulator = sys.argv[1], sys.argv[2]
    sim = subprocess.Popen([simulator], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    port = sim.stdout.readline().strip()
    env = dict(os.environ, KAVREL_SERIAL_PORT=port, QT_QPA_PLATFORM="xcb",
               QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", KAVREL_TRACE="0")
    program = subprocess.Popen([utility], env=env, stdout=subprocess.DEVNULL)
    problems = []
    try:
        app = wait_for("Kavrel_Utility on the accessibility bus", find_application)
        window = wait_for("window", lambda: next((c for c in app if c is not None), None))
        wait_for("pages", lambda: named(window, pyatspi.ROLE_FILLER, "Pages"))
        check_pages(window, problems)
        check_window(window, problems)
        check_status_announced(window, problems)
    finally:
        program.terminate()
        program.wait(timeout=WAIT_S)
        sim.terminate()
        sim.wait(timeout=WAIT_S)
    for problem in problems:
        print("atspi_names:", problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
