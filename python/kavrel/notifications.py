# SPDX-License-Identifier: MIT
"""The controller's notifications (sleep key, system alarms, battery module
events) as an iterator or a callback on a thread of the package's own.

The library calls its callbacks on short-lived threads of its own; the
package's callbacks only hand each event to the queues of the open
`Notifications`, so no user code runs on a library thread."""
import queue
import threading
from collections.abc import Callable, Iterator
from types import TracebackType
from typing import NamedTuple

from . import c


class Event(NamedTuple):
    """kind: "key" (the sleep key), "alarm" (value: the system alarm bits) or
    "battery" (value: the battery module's event bits)."""

    kind: str
    value: int | None


class _Hub:
    """The library's three registrations, shared by every open
    Notifications: registered while one is open, removed when the last
    closes. The ctypes functions live as long as the process: a
    notification already under way may still call them after removal."""

    def __init__(self) -> None:
        self._lock = threading.Lock()
        self._queues: list["queue.Queue[Event | None]"] = []
        self._on_key = c.KeyCallBackFunction(lambda: self._deliver(Event("key", None)))
        self._on_alarm = c.SystemAlarmCallBackFunction(lambda value: self._deliver(Event("alarm", value)))
        self._on_battery = c.BatteryCallBackFunction(lambda value: self._deliver(Event("battery", value)))

    def _deliver(self, event: Event) -> None:
        with self._lock:
            for waiting in self._queues:
                waiting.put(event)

    def _register(self, on: bool) -> None:
        c.RegisterKeyCallBackFunction(self._on_key if on else None)
        c.RegisterSystemAlarmCallBackFunction(self._on_alarm if on else None)
        c.ExBat_RegisterBatteryCallBackFunction(self._on_battery if on else None)

    def join(self, waiting: "queue.Queue[Event | None]") -> None:
        with self._lock:
            self._queues.append(waiting)
            if len(self._queues) == 1:
                self._register(True)

    def leave(self, waiting: "queue.Queue[Event | None]") -> None:
        with self._lock:
            self._queues.remove(waiting)
            if not self._queues:
                self._register(False)


_hub = _Hub()


class Notifications:
    """Receives the controller's notifications from now until `close()` (or
    the end of a with block). Without a callback, iterate over it or call
    `get()`; with one, the callback runs on the object's own thread for each
    event, in order. Notifications arrive while a link is open."""

    def __init__(self, callback: Callable[[Event], None] | None = None) -> None:
        self._queue: "queue.Queue[Event | None]" = queue.Queue()
        self._closed = False
        self._thread: threading.Thread | None = None
        _hub.join(self._queue)
        if callback is not None:
            self._thread = threading.Thread(target=self._dispatch, args=(callback,),
                                            name="kavrel notifications", daemon=True)
            self._thread.start()

    def _dispatch(self, callback: Callable[[Event], None]) -> None:
        for event in iter(self._queue.get, None):
            callback(event)

    def get(self, timeout: float | None = None) -> Event:
        """The next event; raises queue.Empty after `timeout` seconds without one."""
        event = self._queue.get(timeout=timeout)
        if event is None:
            raise queue.Empty
        return event

    def __iter__(self) -> Iterator[Event]:
        return iter(self._queue.get, None)

    def close(self) -> None:
        """Stops receiving; an iteration or the callback's thread ends after
        the events received before."""
        if self._closed:
            return
        self._closed = True
        _hub.leave(self._queue)
        self._queue.put(None)
        if self._thread is not None and self._thread is not threading.current_thread():
            self._thread.join()

    def __enter__(self) -> "Notifications":
        return self

    def __exit__(self, kind: type[BaseException] | None, error: BaseException | None,
                 traceback: TracebackType | None) -> None:
        self.close()
