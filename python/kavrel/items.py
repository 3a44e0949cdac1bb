# SPDX-License-Identifier: MIT
"""Controller items by their catalogue keys, as kavrelctl reads and sets them:
`status()`, `get()`, `set()` and `run()` for the actions. Each value is given
as kavrelctl's JSON gives it: {"value": 12.3, "unit": "V", "raw": 12300,
"text": "12.3 V"}. Keys keep kavrelctl's spelling; where a key is a Python
name (an item given to `set` as a keyword, a field) '-' becomes '_'."""
import os
import time
from collections.abc import Callable
from typing import Any, Union

from . import c, catalogue, errors
from .catalogue import ExportCall, Field, Item

Value = dict[str, Union[int, float, str, bool]]
"""One value as kavrelctl's JSON gives it, or a failure: {"error":
"RESULT_TIMEOUT", "code": -4} (with "skipped": True when not asked)."""

CATALOGUE = catalogue.load()

_FIRMWARE_TABLE = "/sys/firmware/dmi/tables/DMI"


def _python_name(key: str) -> str:
    return key.replace("-", "_")


def _export(call: ExportCall) -> Callable[..., Any]:
    function: Callable[..., Any] = getattr(c, call.export)
    return function


def _check_index(item: Item, index: int | None) -> None:
    if item.index is None:
        if index is not None:
            raise TypeError(f"{item.key} takes no index")
    elif index is None or not item.index.lo <= index <= item.index.hi:
        raise ValueError(f"{item.key} takes a {item.index.name} from {item.index.lo} to {item.index.hi}")


def _exported_index(index: int | None, call: ExportCall) -> int:
    assert index is not None, "checked by _check_index"
    return index + call.index_offset


def _cut(data: bytes, piece: catalogue.Slice) -> int:
    word = int.from_bytes(data[piece.byte:piece.byte + (2 if piece.bits > 8 else 1)], "little")
    number = (word >> piece.shift) & ((1 << piece.bits) - 1)
    return number - (1 << piece.bits) if piece.signed and number >> (piece.bits - 1) else number


def _out_values(item: Item, index: int | None, call: ExportCall) -> dict[str, int]:
    """The export's out-values by the catalogue's words."""
    if call.registers is not None:
        data = c.GetGsensorData(register=call.registers.first, length=call.registers.count)
        return {word: _cut(data, piece) for word, piece in zip(call.values, call.registers.slices)}
    index_name = item.index.name if item.index is not None else None
    inputs = {_python_name(word): _exported_index(index, call) for word in call.values if word == index_name}
    returned = _export(call)(**inputs)
    outputs = [word for word in call.values if word != index_name]
    return dict(zip(outputs, returned if isinstance(returned, tuple) else (returned,)))


def _read(item: Item, index: int | None) -> list[int]:
    """The raw values of the item's fields; raises KavrelError."""
    if item.get is None:
        raise ValueError(f"{item.key} can only be set")
    _check_index(item, index)
    values = _out_values(item, index, item.get)
    raws = [values[field.key] for field in item.fields]
    if item.get.index_picks_bit and item.index is not None and index is not None:
        raws = [(raw >> (index - item.index.lo)) & 1 for raw in raws]
    return raws


def _value(field: Field, raw: int) -> Value:
    value: Value = {"value": raw / field.unit.divisor if field.unit and field.unit.divisor != 1 else raw}
    if field.unit is not None:
        value["unit"] = field.unit.symbol
    value["raw"] = raw
    value["text"] = catalogue.text(field, raw)
    return value


def _failure(result: int, skipped: bool = False) -> Value:
    named = errors.Result(result).name if result in list(errors.Result) else "STATUS_BYTE"
    failure: Value = {"error": named, "code": result}
    if skipped:
        failure["skipped"] = True
    return failure


def get(key: str, index: int | None = None) -> dict[str, Value]:
    """An item's values by field key, as `kavrelctl get KEY [INDEX] --json`
    gives them under "values"; raises KavrelError when the read fails."""
    item = CATALOGUE.item(key)
    return {field.key: _value(field, raw) for field, raw in zip(item.fields, _read(item, index))}


def _setter(item: Item) -> ExportCall:
    if item.set is None:
        raise ValueError(f"{item.key} can only be read")
    return item.set


def _set_clock_to_local_time() -> None:
    now = time.localtime()
    clock = CATALOGUE.item("rtc-time")
    _export(_setter(clock))(**{_python_name(f.key): getattr(now, "tm_" + f.key) for f in clock.fields})


def set(key: str, index: int | None = None, **fields: int | str) -> None:
    """Sets an item, as `kavrelctl set KEY [INDEX] FIELD=VALUE...`: fields by
    their keys with '_' for '-', each a number or a word of its format
    ("Enable", "on", "SIM Card 2"); fields left out keep the value read
    first. Raises ValueError for a value the field does not take and
    KavrelError when the setting fails."""
    item = CATALOGUE.item(key)
    call = _setter(item)
    by_name = {_python_name(field.key): field for field in item.fields}
    unknown = sorted(name for name in fields if name not in by_name)
    if unknown:
        raise TypeError(f"{item.key} has no field {', '.join(unknown)}: it has {', '.join(by_name)}")
    _check_index(item, index)
    numbers = {name: catalogue.parse_value(by_name[name].format, value) for name, value in fields.items()}
    if len(numbers) < len(by_name):
        numbers = dict(zip(by_name, _read(item, index))) | numbers
    index_name = item.index.name if item.index is not None else None
    arguments = {_python_name(word): _exported_index(index, call) if word == index_name
                 else numbers[_python_name(word)] for word in call.values}
    if call.clock_first:
        _set_clock_to_local_time()
    _export(call)(**arguments)
    if call.settle_ms:
        time.sleep(call.settle_ms / 1000)


def run(key: str) -> None:
    """Runs a controller-wide action: "save", "load-default", "battery.save"."""
    function: Callable[[], None] = getattr(c, CATALOGUE.action(key).export)
    function()


def _bios_version() -> Value:
    try:
        return {"text": c.Get_BIOS_Version_W()}
    except errors.KavrelError:
        return {"unavailable": _unreadable_table_reason()}


def _unreadable_table_reason() -> str:
    table = os.environ.get("KAVREL_SMBIOS_TABLE") or _FIRMWARE_TABLE
    if not os.path.exists(table):
        return f"no firmware table on this machine: {table} does not exist"
    if not os.access(table, os.R_OK):
        return f"the firmware's table {table} is readable by root only"
    return f"the firmware's table {table} holds no BIOS version"


class _StatusRun:
    """Reads item after item; once a controller gives no reply, its other
    items are not asked (each would wait out the time-out)."""

    def __init__(self) -> None:
        self.silent: list[str] = []

    def values(self, item: Item, index: int | None) -> list[Value]:
        if item.controller in self.silent:
            return [_failure(errors.Result.RESULT_TIMEOUT, skipped=True) for _ in item.fields]
        try:
            return [_value(field, raw) for field, raw in zip(item.fields, _read(item, index))]
        except errors.KavrelError as error:
            if error.result == errors.Result.RESULT_TIMEOUT:
                self.silent.append(item.controller)
            return [_failure(error.result) for _ in item.fields]

    def group(self, group: catalogue.Group) -> dict[str, Value]:
        shown: dict[str, Value] = {"bios-version": _bios_version()} if group.id == "identity" else {}
        for item in CATALOGUE.items:
            if item.get is None or item.group != group.id:
                continue
            if item.index is None:
                shown.update(zip((field.key for field in item.fields), self.values(item, None)))
                continue
            for number in range(item.index.lo, item.index.hi + 1):
                shown[item.index.key % number] = self.values(item, number)[0]
        return shown


def status(*groups: str) -> dict[str, dict[str, Value]]:
    """Every value the pages show, group by group, as `kavrelctl status
    --json` gives them: an item that cannot be read shows its failure and
    the rest are still read. Needs an open link (`kavrel.Link`)."""
    chosen = [g for g in CATALOGUE.groups if not groups or g.id in groups]
    run = _StatusRun()
    return {group.id: run.group(group) for group in chosen}
