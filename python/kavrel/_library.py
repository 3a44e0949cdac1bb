# SPDX-License-Identifier: MIT
"""Loads libKavrel (Kavrel.dll on Windows) once for the whole package."""
import ctypes
import ctypes.util
import os
import sys

_NAME = "Kavrel.dll" if sys.platform == "win32" else "libKavrel.so.1"


def _load() -> ctypes.CDLL:
    # The library writes a trace of every frame to standard output from
    # Connect on; a Python program asks for it by setting KAVREL_TRACE.
    os.environ.setdefault("KAVREL_TRACE", "0")
    try:
        return ctypes.CDLL(_NAME)
    except OSError:
        found = ctypes.util.find_library("Kavrel")
        if found is None:
            raise
        return ctypes.CDLL(found)


library = _load()
