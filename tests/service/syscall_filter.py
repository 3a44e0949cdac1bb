#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Runs a program under the system-call filter a systemd unit declares, built
with libseccomp the way systemd builds it, so that a service's tests run
under its unit's filter without systemd.

usage: syscall_filter.py UNIT PROGRAM [ARGUMENT...]

SystemCallFilter= lines: the first one decides whether the list allows or
denies (an allow list always holds @default, as with systemd), each later one
adds or removes calls; SystemCallErrorNumber= is what a filtered call returns
(without it, the process is killed). Groups are expanded by systemd-analyze,
so they are this systemd's groups.
"""
import errno
import os
import subprocess
import sys

import seccomp


def groups():
    """Every @group of this systemd, with its entries (calls and groups)."""
    listing = subprocess.run(["systemd-analyze", "syscall-filter", "--no-pager"],
                             capture_output=True, text=True, check=True).stdout
    found, entries = {}, None
    for line in listing.splitlines():
        word = line.strip()
        if line.startswith("@"):
            entries = found.setdefault(word, [])
        elif not line[:1].isspace():
            entries = None  # the end of a group: a blank line or a note
        elif entries is not None and word and not word.startswith("#"):
            entries.append(word)
    return found


def expand(name, known):
    """The system calls of a name: itself, or every call of a @group."""
    if not name.startswith("@"):
        return {name}
    if name not in known:
        sys.exit(f"syscall_filter: systemd-analyze knows no group {name}")
    calls = set()
    for entry in known[name]:
        calls |= expand(entry, known)
    return calls


def unit_settings(path):
    """The unit's filter lines and error number name, in their order."""
    filters, error = [], None
    with open(path, encoding="utf-8") as unit:
        for line in unit:
            key, _, value = line.strip().partition("=")
            if key == "SystemCallFilter":
                filters.append(value)
            elif key == "SystemCallErrorNumber":
                error = value
    return filters, error


def filtered_calls(filters):
    """Whether the filter allows only its calls, and those calls."""
    if not filters:
        sys.exit("syscall_filter: the unit has no SystemCallFilter= line")
    known = groups()
    allows = not filters[0].startswith("~")
    calls = expand("@default", known) if allows else set()
    for entry in filters:
        denies = entry.startswith("~")
        names = set()
        for word in entry.lstrip("~").split():
            names |= expand(word, known)
        if denies == (not allows):
            calls |= names
        else:
            calls -= names
    return allows, calls


def install(allows, calls, error):
    filtered = seccomp.ERRNO(getattr(errno, error)) if error else seccomp.KILL_PROCESS
    others, listed = (filtered, seccomp.ALLOW) if allows else (seccomp.ALLOW, filtered)
    rules = seccomp.SyscallFilter(others)
    for call in sorted(calls):
        try:
            rules.add_rule(listed, call)
        except (RuntimeError, ValueError):
            pass  # a call this architecture does not have
    rules.load()


def main():
    if len(sys.argv) < 3:
        sys.exit("usage: syscall_filter.py UNIT PROGRAM [ARGUMENT...]")
    filters, error = unit_settings(sys.argv[1])
    allows, calls = filtered_calls(filters)
    install(allows, calls, error)
    os.execv(sys.argv[2], sys.argv[2:])


if __name__ == "__main__":
    main()
