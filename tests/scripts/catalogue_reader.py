#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""What a program outside C++ makes of `kavrelctl catalogue --json`, with
nothing but the document: the keys and labels of status, the text of a value,
the words a setting takes. kavrelctl_catalogue.sh compares it with what
kavrelctl does.

Usage: catalogue_reader.py COMMAND CATALOGUE [ARGUMENTS...]
  describe ITEM FIELD   one line: group, controller, label, format, unit, metrics, flags
  status-keys           per group, the keys of status --json
  status-labels         per group, its title and the labels status prints
  check-values STATUS   each value of a status --json document whose text or
                        unit is not what the catalogue makes of its raw number
  set-cases             one settable field of each format: the words, aliases
                        and range bounds it takes, and the numbers it refuses
"""
import json
import sys

FLAGS = ("readable", "settable", "profile", "disruptive")


def indexes(item):
    index = item.get("index")
    return range(index["lo"], index["hi"] + 1) if index else [None]


def status_values(item):
    """(key, label, field) for each value status shows of the item."""
    if "index" in item:
        field = item["fields"][0]
        return [(item["index"]["key"] % n, item["index"]["label"] % n, field) for n in indexes(item)]
    return [(f["key"], f["label"], f) for f in item["fields"]]


def group_values(catalogue, group):
    return [value for item in catalogue["items"] if item["readable"] and item["group"]["id"] == group["id"]
            for value in status_values(item)]


def render(format, raw):
    kind = format["kind"]
    if kind == "table":
        return next((v["text"] for v in format["values"] if v["number"] == raw), format["otherwise"])
    if kind == "number":
        return format["pattern"] % raw
    if kind == "millivolts":
        return "%2.1f V" % (raw / 1000)
    if kind == "letter":
        return chr(ord("A") + raw)
    codes = [((raw >> part["shift"]) & ((1 << part["bits"]) - 1), part) for part in format["parts"]]
    return ", ".join(next(v["text"] for v in part["values"] if v["number"] == code) for code, part in codes)


def describe_format(format):
    words = [format["kind"]]
    if format["kind"] == "table":
        words.append(", ".join(v["text"] + "".join(" (%s)" % a for a in v.get("aliases", []))
                               for v in format["values"]))
    if "pattern" in format:
        words.append(format["pattern"])
    if "range" in format:
        words.append("%d..%d" % (format["range"]["lo"], format["range"]["hi"]))
    return " ".join(words)


def describe_metric(metric):
    label = metric.get("label")
    if not label:
        return metric["name"]
    return "%s{%s%s}" % (metric["name"], label["name"], "=" + label["value"] if "value" in label else "")


def describe(catalogue, item_key, field_key):
    for item in catalogue["items"]:
        for field in item["fields"]:
            if item["key"] != item_key or field["key"] != field_key:
                continue
            unit = field.get("unit")
            return ["|".join([
                "%s: %s" % (item["group"]["id"], item["group"]["title"]),
                item["controller"],
                field["label"],
                describe_format(field["format"]),
                "%s/%d" % (unit["symbol"], unit["divisor"]) if unit else "",
                " ".join(describe_metric(m) for m in field["metrics"]),
                " ".join(flag for flag in FLAGS if item[flag]),
            ])]
    return ["no field %s of %s" % (field_key, item_key)]


def status_keys(catalogue):
    return ["%s: %s" % (g["id"], " ".join(key for key, _, _ in group_values(catalogue, g)))
            for g in catalogue["groups"]]


def status_labels(catalogue):
    return ["%s:%s" % (g["title"], "".join(" %s;" % label for _, label, _ in group_values(catalogue, g)))
            for g in catalogue["groups"]]


def check_values(catalogue, status):
    mismatches = []
    checked = 0
    for group in catalogue["groups"]:
        for key, _, field in group_values(catalogue, group):
            value = status[group["id"]][key]
            text = render(field["format"], value["raw"])
            if field.get("unit-appended"):
                text += " " + field["unit"]["symbol"]
            expected = {"raw": value["raw"], "text": text}
            if "unit" in field:
                expected.update(unit=field["unit"]["symbol"], value=value["raw"] / field["unit"]["divisor"])
            if {k: value.get(k) for k in expected} != expected:
                mismatches.append("%s.%s: the catalogue makes %s, status printed %s" % (group["id"], key, expected, value))
            checked += 1
    return mismatches if checked > 0 else ["no value checked"]


def first_value(format):
    return format["values"][0]["number"] if format["kind"] == "table" else format["range"]["lo"]


def typed(format):
    """(word, number a reading gives back, or None when refused)."""
    if format["kind"] == "table":
        return [(word, v["number"]) for v in format["values"] for word in [v["text"]] + v.get("aliases", [])]
    lo, hi = format["range"]["lo"], format["range"]["hi"]
    return [(lo, lo), (hi, hi), (lo - 1, None), (hi + 1, None)]


def set_cases(catalogue):
    """ITEM, INDEX, FIELD=VALUE for every field, the position of the field
    tried, its key, the word given to it, and what get then reads ("-" when
    the item cannot be read, "refused" for a usage error), separated by "|"."""
    cases = []
    seen = set()
    for item in catalogue["items"]:
        if not item["settable"]:
            continue
        index = str(item["index"]["lo"]) if "index" in item else ""
        base = " ".join("%s=%d" % (f["key"], first_value(f["format"])) for f in item["fields"])
        for position, field in enumerate(item["fields"]):
            format_id = json.dumps(field["format"], sort_keys=True)
            if format_id in seen:
                continue
            seen.add(format_id)
            for word, number in typed(field["format"]):
                expected = "refused" if number is None else number if item["readable"] else "-"
                cases.append("|".join([item["key"], index, base, str(position), field["key"], str(word), str(expected)]))
    return cases


def main():
    command, catalogue = sys.argv[1], json.load(open(sys.argv[2]))
    arguments = sys.argv[3:]
    if command == "describe":
        lines = describe(catalogue, *arguments)
    elif command == "status-keys":
        lines = status_keys(catalogue)
    elif command == "status-labels":
        lines = status_labels(catalogue)
    elif command == "check-values":
        lines = check_values(catalogue, json.load(open(arguments[0])))
    elif command == "set-cases":
        lines = set_cases(catalogue)
    else:
        sys.exit(__doc__)
    print("\n".join(lines))


if __name__ == "__main__":
    main()
