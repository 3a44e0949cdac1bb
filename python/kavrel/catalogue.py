# SPDX-License-Identifier: MIT
"""The catalogue of controller items, as `kavrelctl catalogue --json` wrote it
when the package was built: every item with its fields, their value formats
and units, and the export that reads or sets it."""
import json
from dataclasses import dataclass
from importlib import resources
from typing import Any


@dataclass(frozen=True)
class Word:
    number: int
    text: str
    aliases: tuple[str, ...]


@dataclass(frozen=True)
class Part:
    """A code in some bits of a PoE link byte, with its words."""

    shift: int
    bits: int
    words: tuple[Word, ...]


@dataclass(frozen=True)
class Format:
    """How a value reads as text, and which values a setting takes."""

    kind: str
    words: tuple[Word, ...] = ()
    otherwise: str = ""
    switch: bool = False
    pattern: str = ""
    lo: int | None = None
    hi: int | None = None
    parts: tuple[Part, ...] = ()


@dataclass(frozen=True)
class Unit:
    symbol: str
    divisor: int


@dataclass(frozen=True)
class Field:
    key: str
    label: str
    format: Format
    unit: Unit | None
    unit_appended: bool = False  # the text is the format's, a blank and the unit


@dataclass(frozen=True)
class Slice:
    """Bits of a register block: `bits` from bit `shift` of byte `byte`
    (16 bits: two bytes, low byte first)."""

    byte: int
    shift: int
    bits: int
    signed: bool


@dataclass(frozen=True)
class Registers:
    first: int
    count: int
    slices: tuple[Slice, ...]


@dataclass(frozen=True)
class ExportCall:
    """The export behind an item's get or set, and what each of its values
    is: a field's key, the index's name, or a word of the export's own."""

    export: str
    values: tuple[str, ...]
    index_offset: int
    index_picks_bit: bool
    registers: Registers | None
    clock_first: bool
    settle_ms: int


@dataclass(frozen=True)
class Index:
    name: str
    lo: int
    hi: int
    key: str
    label: str


@dataclass(frozen=True)
class Item:
    key: str
    group: str
    controller: str
    summary: str
    index: Index | None
    fields: tuple[Field, ...]
    get: ExportCall | None
    set: ExportCall | None
    profile: bool
    disruptive: bool


@dataclass(frozen=True)
class Group:
    id: str
    title: str


@dataclass(frozen=True)
class Action:
    key: str
    summary: str
    controller: str
    export: str


@dataclass(frozen=True)
class Catalogue:
    groups: tuple[Group, ...]
    items: tuple[Item, ...]
    actions: tuple[Action, ...]

    def item(self, key: str) -> Item:
        """The item of this key; '_' stands for '-' as in Python names."""
        wanted = key.replace("_", "-")
        for item in self.items:
            if item.key == wanted:
                return item
        raise KeyError(f"no item {key!r} in the catalogue")

    def action(self, key: str) -> Action:
        wanted = key.replace("_", "-")
        for action in self.actions:
            if action.key == wanted:
                return action
        raise KeyError(f"no action {key!r} in the catalogue")


def _words(values: list[Any]) -> tuple[Word, ...]:
    return tuple(Word(v["number"], v["text"], tuple(v.get("aliases", []))) for v in values)


def _format(document: dict[str, Any]) -> Format:
    limits = document.get("range", {})
    return Format(
        kind=document["kind"],
        words=_words(document.get("values", [])),
        otherwise=document.get("otherwise", ""),
        switch=document.get("switch", False),
        pattern=document.get("pattern", ""),
        lo=limits.get("lo"),
        hi=limits.get("hi"),
        parts=tuple(Part(p["shift"], p["bits"], _words(p["values"])) for p in document.get("parts", [])),
    )


def _field(document: dict[str, Any]) -> Field:
    unit = document.get("unit")
    return Field(document["key"], document["label"], _format(document["format"]),
                 Unit(unit["symbol"], unit["divisor"]) if unit else None, document.get("unit-appended", False))


def _registers(document: dict[str, Any] | None) -> Registers | None:
    if document is None:
        return None
    slices = tuple(Slice(s["byte"], s["shift"], s["bits"], s["signed"]) for s in document["slices"])
    return Registers(document["first"], document["count"], slices)


def _call(document: dict[str, Any] | None) -> ExportCall | None:
    if document is None:
        return None
    return ExportCall(
        export=document["export"],
        values=tuple(document["values"]),
        index_offset=document.get("index-offset", 0),
        index_picks_bit=document.get("index-picks-bit", False),
        registers=_registers(document.get("registers")),
        clock_first=document.get("clock-first", False),
        settle_ms=document.get("settle-ms", 0),
    )


def _item(document: dict[str, Any]) -> Item:
    index = document.get("index")
    return Item(
        key=document["key"],
        group=document["group"]["id"],
        controller=document["controller"],
        summary=document["summary"],
        index=Index(index["name"], index["lo"], index["hi"], index["key"], index["label"]) if index else None,
        fields=tuple(_field(f) for f in document["fields"]),
        get=_call(document.get("get")),
        set=_call(document.get("set")),
        profile=document["profile"],
        disruptive=document["disruptive"],
    )


def parse(document: dict[str, Any]) -> Catalogue:
    """A catalogue from the document `kavrelctl catalogue --json` prints."""
    return Catalogue(
        groups=tuple(Group(g["id"], g["title"]) for g in document["groups"]),
        items=tuple(_item(i) for i in document["items"]),
        actions=tuple(Action(a["key"], a["summary"], a["controller"], a["export"]) for a in document["actions"]),
    )


def load() -> Catalogue:
    """The catalogue the package carries."""
    text = resources.files(__package__).joinpath("catalogue.json").read_text(encoding="utf-8")
    return parse(json.loads(text))


# A revision letter reads as the printable characters from 'A' on.
_LAST_LETTER = ord("~") - ord("A")


def render(format: Format, raw: int) -> str:
    """The text of a value, as the pages and kavrelctl show it."""
    if format.kind == "table":
        return next((w.text for w in format.words if w.number == raw), format.otherwise)
    if format.kind == "number":
        return format.pattern % raw
    if format.kind == "millivolts":
        return "%2.1f V" % (raw / 1000)
    if format.kind == "letter":
        return chr(ord("A") + raw) if 0 <= raw <= _LAST_LETTER else format.otherwise
    codes = [(raw >> part.shift) & ((1 << part.bits) - 1) for part in format.parts]
    return ", ".join(next((w.text for w in part.words if w.number == code), "")
                     for part, code in zip(format.parts, codes))


def text(field: Field, raw: int) -> str:
    """The text of a field's value as kavrelctl shows it: the format's, and
    the unit after it where the format shows none."""
    shown = render(field.format, raw)
    return f"{shown} {field.unit.symbol}" if field.unit_appended and field.unit else shown


_SWITCH_WORDS = {"true": 1, "yes": 1, "false": 0, "no": 0}


def _folded(text: str) -> str:
    return "".join(text.split()).lower()


def _settable_range(format: Format) -> tuple[int, int]:
    if format.kind == "table":
        return 0, len(format.words) - 1
    if format.lo is None or format.hi is None:
        raise ValueError("this value can only be read")
    return format.lo, format.hi


def parse_value(format: Format, value: int | str) -> int:
    """The number a setting sends for a value: a number in the format's range,
    or a text or alias of its table (letter case and blanks ignored; a switch
    also takes true/false and yes/no)."""
    lo, hi = _settable_range(format)
    number: int | None = None
    if isinstance(value, int):
        number = int(value)
    else:
        folded = _folded(value)
        for word in format.words:
            if folded in (_folded(text) for text in (word.text, *word.aliases)):
                number = word.number
        if number is None and format.switch:
            number = _SWITCH_WORDS.get(folded)
        if number is None and folded.lstrip("-").isdigit():
            number = int(folded)
    if number is None or not lo <= number <= hi:
        choices = ", ".join(w.text for w in format.words) or f"a number from {lo} to {hi}"
        raise ValueError(f"bad value {value!r}: expected {choices}")
    return number
