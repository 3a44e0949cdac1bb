# SPDX-License-Identifier: MIT
"""The library's result codes and the exceptions that stand for them."""
from enum import IntEnum


class Result(IntEnum):
    """What a command export returns; only RESULT_OK is success. A setting may
    also return the controller's status byte (2 to 255), which has no name."""

    RESULT_OK = 1
    RESULT_FAILED = 0
    RESULT_NOT_CONNECTED = -1
    RESULT_WRITE_FAILED = -2
    RESULT_TIMEOUT = -4
    RESULT_THREAD_FAILED = -5
    RESULT_OUT_OF_RANGE = -6
    RESULT_BAD_REPLY = -7
    RESULT_BAD_CHECKSUM = -8
    RESULT_NULL_ARGUMENT = -13


class KavrelError(Exception):
    """An export returned something other than RESULT_OK: `result` is what it
    returned, `export` its name."""

    def __init__(self, export: str, result: int) -> None:
        self.export = export
        self.result = result
        super().__init__(f"{export}: {describe(result)}")


class FailedError(KavrelError):
    """RESULT_FAILED: a reply of the wrong length, or a setting refused (0)."""


class NotConnectedError(KavrelError):
    """RESULT_NOT_CONNECTED: the link is not open, or could not be opened."""


class WriteFailedError(KavrelError):
    """RESULT_WRITE_FAILED: the request could not be written to the port."""


class ReplyTimeoutError(KavrelError):
    """RESULT_TIMEOUT: no reply within the wait time."""


class ThreadFailedError(KavrelError):
    """RESULT_THREAD_FAILED: Connect could not start the receiver thread."""


class OutOfRangeError(KavrelError):
    """RESULT_OUT_OF_RANGE: an argument lies outside its range; nothing was sent."""


class BadReplyError(KavrelError):
    """RESULT_BAD_REPLY: the battery module's reply does not answer the request."""


class BadChecksumError(KavrelError):
    """RESULT_BAD_CHECKSUM: the battery module's reply fails its checksum."""


class NullArgumentError(KavrelError):
    """RESULT_NULL_ARGUMENT: a required pointer was null."""


class StatusError(KavrelError):
    """A setting's acknowledgement byte other than 0 and 1 (2 to 255), as the
    controller sent it."""


_ERRORS: dict[Result, type[KavrelError]] = {
    Result.RESULT_FAILED: FailedError,
    Result.RESULT_NOT_CONNECTED: NotConnectedError,
    Result.RESULT_WRITE_FAILED: WriteFailedError,
    Result.RESULT_TIMEOUT: ReplyTimeoutError,
    Result.RESULT_THREAD_FAILED: ThreadFailedError,
    Result.RESULT_OUT_OF_RANGE: OutOfRangeError,
    Result.RESULT_BAD_REPLY: BadReplyError,
    Result.RESULT_BAD_CHECKSUM: BadChecksumError,
    Result.RESULT_NULL_ARGUMENT: NullArgumentError,
}


def _named(result: int) -> Result | None:
    try:
        return Result(result)
    except ValueError:
        return None


def describe(result: int) -> str:
    """"RESULT_TIMEOUT (-4)", or "status byte 5" for a controller's own."""
    named = _named(result)
    return f"{named.name} ({result})" if named is not None else f"status byte {result}"


def error_for(export: str, result: int) -> KavrelError:
    """The exception for a result other than RESULT_OK."""
    named = _named(result)
    if named is not None and named in _ERRORS:
        return _ERRORS[named](export, result)
    if 2 <= result <= 255:
        return StatusError(export, result)
    return KavrelError(export, result)


def check(export: str, result: int) -> None:
    """Raises the exception for a result other than RESULT_OK."""
    if result != Result.RESULT_OK:
        raise error_for(export, result)
