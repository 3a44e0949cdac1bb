# SPDX-License-Identifier: MIT
"""Notifications from the simulator: as an iterator, and to a callback on the
package's own thread while the main thread is busy in library calls."""
import gc
import queue
import threading

import pytest

import kavrel
from kavrel import c
from conftest import Simulator

# kavrel-sim's notify command and the event it becomes.
KINDS = [
    ("notify key", kavrel.Event("key", None)),
    ("notify alarm 0", kavrel.Event("alarm", 0)),
    ("notify alarm 0x15", kavrel.Event("alarm", 0x15)),
    ("notify battery 8", kavrel.Event("battery", 8)),
]


@pytest.mark.parametrize("command, event", KINDS, ids=[k[0] for k in KINDS])
def test_each_kind_arrives_through_the_iterator(any_link: Simulator, command: str, event: kavrel.Event) -> None:
    with kavrel.Notifications() as notifications:
        any_link(command)
        assert next(iter(notifications)) == event


def test_callback_runs_on_the_packages_thread_while_the_main_thread_calls(link: Simulator) -> None:
    count = 20
    received: list[tuple[kavrel.Event, str]] = []
    main_thread_called = threading.Event()
    all_came = threading.Event()

    def on_event(event: kavrel.Event) -> None:
        # The events are handed over while the main thread is in its calls.
        main_thread_called.wait()
        received.append((event, threading.current_thread().name))
        if len(received) == count:
            all_came.set()

    with kavrel.Notifications(on_event):
        link(f"flood alarm {count} 3")
        while not all_came.is_set():
            assert c.GetMCUVersion() == 3
            main_thread_called.set()
    assert received == [(kavrel.Event("alarm", 3), "kavrel notifications")] * count


def test_a_closed_receiver_gets_nothing_more(link: Simulator) -> None:
    first = kavrel.Notifications()
    first.close()
    assert list(first) == []
    with kavrel.Notifications() as second:
        link("notify alarm 7")
        assert second.get() == kavrel.Event("alarm", 7)
    # Each event goes to every receiver open at the time, at once.
    with pytest.raises(queue.Empty):
        first.get(timeout=0)


def test_low_level_callbacks_stay_alive(link: Simulator) -> None:
    values: "queue.Queue[int]" = queue.Queue()
    c.RegisterSystemAlarmCallBackFunction(lambda value: values.put(value))
    try:
        gc.collect()
        link("notify alarm 9")
        assert values.get() == 9
    finally:
        c.RegisterSystemAlarmCallBackFunction(None)
