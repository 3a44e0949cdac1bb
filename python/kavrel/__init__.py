# SPDX-License-Identifier: MIT
"""The in-vehicle computer's management controller from Python, through
libKavrel's C interface (ctypes, no compiler):

    import kavrel

    with kavrel.Link():
        print(kavrel.get("voltage")["voltage"]["text"])
        kavrel.set("wifi", power="Enable")

`kavrel.c` holds every export of the library under its own name; `status`,
`get`, `set` and `run` reach the items and actions of the catalogue by their
keys; `Notifications` delivers the sleep key, alarms and battery events. The
library's trace stays off unless KAVREL_TRACE asks for it.
"""
from types import TracebackType

from . import c
from .catalogue import Catalogue
from .errors import BadChecksumError, BadReplyError, FailedError, KavrelError, NotConnectedError, NullArgumentError
from .errors import OutOfRangeError, ReplyTimeoutError, Result, StatusError, ThreadFailedError, WriteFailedError
from .items import CATALOGUE, Value, get, run, set, status
from .notifications import Event, Notifications

__all__ = [
    "c", "Catalogue", "CATALOGUE", "Value", "get", "run", "set", "status", "Event", "Notifications", "Link",
    "Result", "KavrelError", "FailedError", "NotConnectedError", "WriteFailedError", "ReplyTimeoutError",
    "ThreadFailedError", "OutOfRangeError", "BadReplyError", "BadChecksumError", "NullArgumentError", "StatusError",
]


class Link:
    """The controller link from Connect to Disconnect, as a with block:
    Connect raises NotConnectedError when the port cannot be opened (the port
    is KAVREL_SERIAL_PORT's, else kavreld's socket, else the device)."""

    def __enter__(self) -> "Link":
        c.Connect()
        return self

    def __exit__(self, kind: type[BaseException] | None, error: BaseException | None,
                 traceback: TracebackType | None) -> None:
        c.Disconnect()
