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

from . import c as c
from .catalogue import Catalogue as Catalogue
from .errors import BadChecksumError as BadChecksumError
from .errors import BadReplyError as BadReplyError
from .errors import FailedError as FailedError
from .errors import KavrelError as KavrelError
from .errors import NotConnectedError as NotConnectedError
from .errors import NullArgumentError as NullArgumentError
from .errors import OutOfRangeError as OutOfRangeError
from .errors import ReplyTimeoutError as ReplyTimeoutError
from .errors import Result as Result
from .errors import StatusError as StatusError
from .errors import ThreadFailedError as ThreadFailedError
from .errors import WriteFailedError as WriteFailedError
from .items import CATALOGUE as CATALOGUE
from .items import Value as Value
from .items import get as get
from .items import run as run
from .items import set as set
from .items import status as status
from .notifications import Event as Event
from .notifications import Notifications as Notifications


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
