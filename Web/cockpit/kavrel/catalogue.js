// SPDX-License-Identifier: MIT
// What the page makes of kavrelctl's catalogue: the values each group shows,
// the controls a setting takes and the checks made before it is sent, in
// the words kavrelctl uses for the same mistakes.

function withIndex(pattern, index) {
    return pattern.replace("%d", String(index));
}

function indexes(item) {
    const numbers = [];
    for (let n = item.index.lo; n <= item.index.hi; n++)
        numbers.push(n);
    return numbers;
}

// The things of a group that have values or take them: one per item, or one
// per index of an item taken per module or port. rows: the values status
// shows of it, by their group and key in the status document.
export function groupEntries(catalogue, groupId) {
    const entries = [];
    for (const item of catalogue.items) {
        if (item.group.id !== groupId || !(item.readable || item.settable))
            continue;
        if (item.index) {
            for (const index of indexes(item)) {
                const row = {
                    group: groupId,
                    key: withIndex(item.index.key, index),
                    label: withIndex(item.index.label, index),
                    field: item.fields[0],
                };
                entries.push({ item, index, rows: item.readable ? [row] : [] });
            }
        } else {
            const rows = item.readable ? item.fields.map(field => ({ group: groupId, key: field.key, label: field.label, field })) : [];
            entries.push({ item, index: null, rows });
        }
    }
    return entries;
}

// "set sim 2", as kavrelctl names a setting in its messages.
export function settingName(entry) {
    return "set " + entry.item.key + (entry.index === null ? "" : " " + entry.index);
}

export function isChoice(field) {
    return field.format.kind === "table";
}

// The error kavrelctl would give for this text, or null when it takes it.
// Choices come from a list of the format's own values, so only numbers can
// be mistyped.
export function checkValue(entry, field, text) {
    const range = field.format.range;
    if (isChoice(field) || !range)
        return null;
    const number = /^-?[0-9]+$/.test(text.trim()) ? Number(text.trim()) : NaN;
    if (number >= range.lo && number <= range.hi)
        return null;
    return settingName(entry) + ": bad value \"" + text + "\" for " + field.key +
           ": expected a number from " + range.lo + " to " + range.hi;
}

// The arguments of kavrelctl set for these values (field key -> text).
export function setArguments(entry, values) {
    const args = ["set", entry.item.key];
    if (entry.index !== null)
        args.push(String(entry.index));
    for (const field of entry.item.fields)
        args.push(field.key + "=" + values[field.key].trim());
    return args;
}
