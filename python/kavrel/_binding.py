# SPDX-License-Identifier: MIT
"""How a Python declaration of an export becomes the call: `export` reads the
C parameters it is given and the Python signature it decorates. Inputs come
from the Python arguments in order; out-values come back as the result: one
alone, several as the declared named tuple."""
import ctypes
import inspect
import typing
from dataclasses import dataclass, field
from typing import Any, Callable, Iterator, NamedTuple, TypeVar

from . import errors
from ._library import library

F = TypeVar("F", bound=Callable[..., Any])

# A parameter's C argument, and how its out-values are read after the call.
Reader = Callable[[], list[Any]]


@dataclass
class Call:
    """The Python arguments of one call, bound to the declaration's names."""

    arguments: dict[str, Any]
    inputs: Iterator[str]
    readers: list[Reader] = field(default_factory=list)

    def next_input(self) -> Any:
        return self.arguments[next(self.inputs)]


class Param:
    """A C parameter: its ctypes type and, per call, its argument."""

    ctype: Any = ctypes.c_int

    def argument(self, call: Call) -> Any:
        raise NotImplementedError

    def value_names(self, inputs: Iterator[str], outputs: Iterator[str | None]) -> list[str | None]:
        """What each value this parameter carries is called, for comparing
        with the catalogue: an input's parameter name, an out-value's field."""
        return [next(outputs)]


class In(Param):
    """An int the caller gives."""

    def argument(self, call: Call) -> Any:
        return int(call.next_input())

    def value_names(self, inputs: Iterator[str], outputs: Iterator[str | None]) -> list[str | None]:
        return [next(inputs)]


class Out(Param):
    """An int the export writes (`int *`)."""

    ctype = ctypes.POINTER(ctypes.c_int)

    def argument(self, call: Call) -> Any:
        value = ctypes.c_int()
        call.readers.append(lambda: [value.value])
        return ctypes.byref(value)


class OutBytes(Param):
    """Bytes the export writes (`unsigned char *`), one out-value each."""

    ctype = ctypes.POINTER(ctypes.c_ubyte)

    def __init__(self, count: int) -> None:
        self.count = count

    def argument(self, call: Call) -> Any:
        buffer = (ctypes.c_ubyte * self.count)()
        call.readers.append(lambda: list(buffer))
        return buffer

    def value_names(self, inputs: Iterator[str], outputs: Iterator[str | None]) -> list[str | None]:
        return [next(outputs) for _ in range(self.count)]


class BufferOut(Param):
    """A byte buffer the export fills, as long as the argument `size` says;
    its out-value is the bytes."""

    ctype = ctypes.POINTER(ctypes.c_ubyte)

    def __init__(self, size: str) -> None:
        self.size = size

    def argument(self, call: Call) -> Any:
        buffer = (ctypes.c_ubyte * max(0, int(call.arguments[self.size])))()
        call.readers.append(lambda: [bytes(buffer)])
        return buffer


class BufferIn(Param):
    """Bytes the caller gives (`unsigned char *`)."""

    ctype = ctypes.POINTER(ctypes.c_ubyte)

    def argument(self, call: Call) -> Any:
        data = bytes(call.next_input())
        return (ctypes.c_ubyte * len(data)).from_buffer_copy(data)

    def value_names(self, inputs: Iterator[str], outputs: Iterator[str | None]) -> list[str | None]:
        return [next(inputs)]


class LengthOf(Param):
    """The length of the bytes given as the argument `name`."""

    def __init__(self, name: str) -> None:
        self.name = name

    def argument(self, call: Call) -> Any:
        return len(call.arguments[self.name])

    def value_names(self, inputs: Iterator[str], outputs: Iterator[str | None]) -> list[str | None]:
        return [None]


class Text(Param):
    """A text buffer of `size` characters the export fills, and (with
    `Size`) its capacity; the out-value is bytes, or str for 16-bit
    characters."""

    def __init__(self, character: Any, size: int) -> None:
        self.ctype = ctypes.POINTER(character)
        self.character = character
        self.size = size

    def argument(self, call: Call) -> Any:
        buffer = (self.character * self.size)()
        call.readers.append(lambda: [self._text(list(buffer))])
        return buffer

    def _text(self, characters: list[Any]) -> bytes | str:
        if self.character is ctypes.c_char:
            return b"".join(characters).split(b"\0", 1)[0]
        return "".join(map(chr, characters)).split("\0", 1)[0]


class Size(Param):
    """A fixed number: the capacity of the text buffer before it."""

    def __init__(self, ctype: Any, size: int) -> None:
        self.ctype = ctype
        self.size = size

    def argument(self, call: Call) -> Any:
        return self.size

    def value_names(self, inputs: Iterator[str], outputs: Iterator[str | None]) -> list[str | None]:
        return [None]


class Callback(Param):
    """A function the library calls on a thread of its own, or None to
    remove it. The library may still call a replaced function from a
    notification already under way, so every function given is kept for the
    life of the process."""

    kept: list[Any] = []

    def __init__(self, ctype: Any) -> None:
        self.ctype = ctype

    def argument(self, call: Call) -> Any:
        function = call.next_input()
        if function is None:
            return self.ctype()  # a null function pointer
        wrapped = function if isinstance(function, self.ctype) else self.ctype(function)
        Callback.kept.append(wrapped)
        return wrapped

    def value_names(self, inputs: Iterator[str], outputs: Iterator[str | None]) -> list[str | None]:
        return [next(inputs)]


class Returns(NamedTuple):
    """What an export returns: a result code, a one-byte truth value (0 is a
    failure), or nothing."""

    restype: Any
    checked: Callable[[str, Any], None]


def _truth(export: str, value: Any) -> None:
    if value == 0:
        raise errors.FailedError(export, errors.Result.RESULT_FAILED)


RESULT = Returns(ctypes.c_int, errors.check)
TRUTH = Returns(ctypes.c_ubyte, _truth)
NOTHING = Returns(None, lambda export, value: None)


@dataclass(frozen=True)
class Binding:
    """An export as declared: its ctypes function (argtypes as the header's
    parameters) and the names of its values in parameter order (None where
    a value has no name of its own, such as a buffer's length)."""

    function: Any
    values: tuple[str | None, ...]


EXPORTS: dict[str, Binding] = {}


def _output_names(result_type: Any) -> list[str | None]:
    fields = getattr(result_type, "_fields", None)
    return list(fields) if fields is not None else [None]


def export(*params: Param, returns: Returns = RESULT) -> Callable[[F], F]:
    """Binds the decorated declaration to the export of the same name."""

    def bind(declaration: F) -> F:
        name = declaration.__name__
        function = getattr(library, name)
        function.argtypes = [param.ctype for param in params]
        function.restype = returns.restype
        signature = inspect.signature(declaration)
        result_type = typing.get_type_hints(declaration)["return"]
        named_tuple = hasattr(result_type, "_fields")
        inputs, outputs = iter(signature.parameters), iter(_output_names(result_type))
        values = tuple(value for param in params for value in param.value_names(inputs, outputs))
        EXPORTS[name] = Binding(function, values)

        def call(*args: Any, **kwargs: Any) -> Any:
            bound = signature.bind(*args, **kwargs)
            bound.apply_defaults()
            state = Call(dict(bound.arguments), iter(bound.arguments))
            returned = function(*[param.argument(state) for param in params])
            returns.checked(name, returned)
            out = [value for reader in state.readers for value in reader()]
            if named_tuple:
                return result_type(*out)
            return out[0] if out else None

        call.__name__ = name
        call.__qualname__ = name
        call.__doc__ = declaration.__doc__
        setattr(call, "__signature__", signature)
        return typing.cast(F, call)

    return bind
