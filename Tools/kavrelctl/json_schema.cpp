// SPDX-License-Identifier: MIT
// The JSON Schema of kavrelctl's --json documents (docs/kavrelctl.schema.json,
// written by kavrelctl --json-schema). The item keys, status keys, actions and
// units in it come from the catalogue; the rest is the fixed shape below.
#include <iterator>
#include <set>

#include "cli.h"
#include "items.h"
#include "profile.h"
#include "vocabulary.h"

namespace kavrelctl {

namespace {

// The members set to null are filled from the catalogue.
const char* const kSchemaShape = R"json({
  "$schema": "http://json-schema.org/draft-07/schema#",
  "$id": "https://kavrel.invalid/kavrelctl.schema.json",
  "title": "kavrelctl --json output",
  "description": "Every document kavrelctl --json prints on standard output: one per command, one per line for monitor. Errors are documents too, printed with the command's non-zero exit code. Written by kavrelctl --json-schema from the catalogue of controller items.",
  "anyOf": [
    {"$ref": "#/definitions/status"},
    {"$ref": "#/definitions/get"},
    {"$ref": "#/definitions/done"},
    {"$ref": "#/definitions/registers"},
    {"$ref": "#/definitions/registerWritten"},
    {"$ref": "#/definitions/version"},
    {"$ref": "#/definitions/biosVersion"},
    {"$ref": "#/definitions/access"},
    {"$ref": "#/definitions/catalogue"},
    {"$ref": "#/definitions/event"},
    {"$ref": "#/definitions/changes"},
    {"$ref": "#/definitions/error"}
  ],
  "definitions": {
    "resultName": {
      "description": "The library's result, by name; a setting's status byte 2..255 reads STATUS_BYTE.",
      "type": "string",
      "enum": ["RESULT_OK", "RESULT_FAILED", "RESULT_NOT_CONNECTED", "RESULT_WRITE_FAILED", "RESULT_TIMEOUT",
               "RESULT_THREAD_FAILED", "RESULT_OUT_OF_RANGE", "RESULT_BAD_REPLY", "RESULT_BAD_CHECKSUM",
               "RESULT_NULL_ARGUMENT", "STATUS_BYTE"]
    },
    "value": {
      "description": "One value read from a controller. raw: the library's number (millivolts, watts, codes). text: the value as the configuration utility shows it. value: the number in unit (24500 millivolts read 24.5 with unit V); equal to raw when there is no unit (codes, versions, clock fields, register counts).",
      "type": "object",
      "properties": {
        "value": {"type": "number"},
        "unit": {"type": "string", "enum": null},
        "raw": {"type": "integer"},
        "text": {"type": "string"}
      },
      "required": ["value", "raw", "text"],
      "additionalProperties": false
    },
    "fieldError": {
      "description": "A value that could not be read; skipped: not asked because its controller had fallen silent.",
      "type": "object",
      "properties": {
        "error": {"$ref": "#/definitions/resultName"},
        "code": {"type": "integer"},
        "skipped": {"const": true}
      },
      "required": ["error", "code"],
      "additionalProperties": false
    },
    "reading": {"anyOf": [{"$ref": "#/definitions/value"}, {"$ref": "#/definitions/fieldError"}]},
    "biosText": {
      "type": "object",
      "properties": {"text": {"type": "string"}},
      "required": ["text"],
      "additionalProperties": false
    },
    "biosUnavailable": {
      "description": "A fact this machine cannot give (no firmware table, one only root may read, or one without a BIOS version), with the reason. Not an error: status still succeeds.",
      "type": "object",
      "properties": {"unavailable": {"type": "string"}},
      "required": ["unavailable"],
      "additionalProperties": false
    },
    "biosFact": {"oneOf": [{"$ref": "#/definitions/biosText"}, {"$ref": "#/definitions/biosUnavailable"}]},
    "status": {
      "description": "status [GROUP...]: group id -> value key -> value or error, every value of each group shown; identity also has bios-version. Keys of an item with an index (a module, a port) are its index key pattern with the index filled in.",
      "type": "object",
      "properties": null,
      "additionalProperties": false,
      "minProperties": 1
    },
    "get": {
      "description": "get ITEM [INDEX] [FIELD], and battery/poe ITEM when reading.",
      "type": "object",
      "properties": {
        "item": {"enum": null},
        "index": {"type": "integer"},
        "values": {"type": "object", "additionalProperties": {"$ref": "#/definitions/value"}, "minProperties": 1}
      },
      "required": ["item", "values"],
      "additionalProperties": false
    },
    "done": {
      "description": "set, save, load-default, battery save and the battery/poe settings.",
      "type": "object",
      "properties": {
        "item": {"enum": null},
        "action": {"enum": null},
        "index": {"type": "integer"},
        "result": {"const": "RESULT_OK"}
      },
      "oneOf": [{"required": ["item"]}, {"required": ["action"]}],
      "required": ["result"],
      "additionalProperties": false
    },
    "register": {
      "type": "object",
      "properties": {
        "register": {"type": "integer", "minimum": 0, "maximum": 57},
        "name": {"type": "string"},
        "type": {"enum": ["R", "R/W"]},
        "value": {"type": "integer", "minimum": 0, "maximum": 255},
        "text": {"type": "string", "pattern": "^[0-9A-F]{2}$"},
        "description": {"type": "string"}
      },
      "required": ["register", "name", "type", "value", "text", "description"],
      "additionalProperties": false
    },
    "registers": {
      "description": "gsensor read and gsensor dump.",
      "type": "object",
      "properties": {"registers": {"type": "array", "items": {"$ref": "#/definitions/register"}, "minItems": 1}},
      "required": ["registers"],
      "additionalProperties": false
    },
    "registerWritten": {
      "description": "gsensor write.",
      "type": "object",
      "properties": {"register": {"type": "integer"}, "result": {"const": "RESULT_OK"}},
      "required": ["register", "result"],
      "additionalProperties": false
    },
    "version": {
      "description": "version, -V/--version.",
      "type": "object",
      "properties": {"kavrelctl": {"type": "string"}, "library": {"type": "string"}},
      "required": ["kavrelctl", "library"],
      "additionalProperties": false
    },
    "biosVersion": {
      "type": "object",
      "properties": {"bios-version": {"type": "string"}},
      "required": ["bios-version"],
      "additionalProperties": false
    },
    "access": {
      "description": "access: the port the port rule picks for this user (kind: how it was picked) and whether settings go through there; reason says why not and how to get the right. Nothing connects: a port that does not answer shows here all the same.",
      "type": "object",
      "properties": {
        "port": {"type": "string"},
        "kind": {"enum": ["named", "control-socket", "read-only-socket", "device"]},
        "settings": {"type": "boolean"},
        "reason": {"type": "string"}
      },
      "required": ["port", "kind", "settings"],
      "additionalProperties": false
    },
    "catalogue": {
      "description": "catalogue --json: every controller item, group and action; kavrel-catalogue.schema.json describes it whole.",
      "type": "object",
      "properties": {"kavrel-catalogue": {"type": "integer"}},
      "required": ["kavrel-catalogue", "groups", "items", "actions"]
    },
    "event": {
      "description": "One line of monitor: a notification (key, alarm, battery, with the notified byte in value and its meaning in texts), or the service's socket dropping and answering again.",
      "type": "object",
      "properties": {
        "time": {
          "description": "Local time, ISO 8601 with milliseconds and the offset.",
          "type": "string",
          "pattern": "^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}\\.\\d{3}[+-]\\d{2}:\\d{2}$"
        },
        "event": {"enum": ["key", "alarm", "battery", "service-lost", "service-back"]},
        "value": {"type": "integer"},
        "texts": {"type": "array", "items": {"type": "string"}}
      },
      "required": ["time", "event", "texts"],
      "additionalProperties": false
    },
    "change": {
      "description": "One item (with its index, for an item that takes one) whose values differ from the profile's: before and after hold the fields that differ, as set takes them (for an item skipped because its module does not answer, after holds the profile's values and before is empty). disruptive: changing it can cut the machine's power or reset it. result: would change (diff, apply --check); changed, failed, failed, not restored (the failed item was left changed), restored (changed, then put back after a later item failed), not restored, skipped (its module does not answer, or apply stopped before it).",
      "type": "object",
      "properties": {
        "item": {"enum": null},
        "index": {"type": "integer"},
        "before": {"type": "object", "additionalProperties": {"type": "string"}},
        "after": {"type": "object", "additionalProperties": {"type": "string"}},
        "disruptive": {"type": "boolean"},
        "result": {"enum": ["would change", "changed", "failed", "failed, not restored", "restored", "not restored",
                            "skipped"]}
      },
      "required": ["item", "before", "after", "disruptive", "result"],
      "additionalProperties": false
    },
    "changes": {
      "description": "diff and apply: changed is true when the controller differs from the profile (diff, apply --check) or was left changed (apply); items lists the items that differ, in the order apply sets them; warnings, firmware versions other than the profile's. apply adds saved (the flash was written) or, when a setting failed, the error and the exit code.",
      "type": "object",
      "properties": {
        "changed": {"type": "boolean"},
        "items": {"type": "array", "items": {"$ref": "#/definitions/change"}},
        "warnings": {"type": "array", "items": {"type": "string"}},
        "saved": {"type": "boolean"},
        "error": {
          "type": "object",
          "properties": {"message": {"type": "string"}},
          "required": ["message"],
          "additionalProperties": false
        },
        "exit": {"type": "integer", "minimum": 1, "maximum": 5}
      },
      "required": ["changed", "items", "warnings"],
      "additionalProperties": false
    },
    "error": {
      "description": "Any failure; exit is the process's exit code. result/code: the library's result; problem/port: what is wrong with the port; problems: every problem of a profile, one line each.",
      "type": "object",
      "properties": {
        "error": {
          "type": "object",
          "properties": {
            "message": {"type": "string"},
            "result": {"$ref": "#/definitions/resultName"},
            "code": {"type": "integer"},
            "problem": {"enum": ["no-such-device", "permission-denied", "in-use", "service-not-running",
                                 "device-gone", "link-failed", "read-only"]},
            "port": {"type": "string"},
            "problems": {"type": "array", "items": {"type": "string"}, "minItems": 1}
          },
          "required": ["message"],
          "additionalProperties": false
        },
        "exit": {"type": "integer", "minimum": 1, "maximum": 5}
      },
      "required": ["error", "exit"],
      "additionalProperties": false
    }
  }
})json";

// The width in characters that Pretty and Filled break lines at. It is a target, not a hard limit:
// a string is not split, so a long description runs past it.
constexpr size_t kLineWidth = 110;

// Renders a value on one line with a space after each comma and colon, where a plain dump() would
// have none: {"type": "string"} rather than {"type":"string"}. Pretty measures this text to decide
// whether a value fits its line, then returns the same text when it does, so the measure and the
// output cannot differ.
std::string OneLine(const Json& json) {
  if (!json.is_structured()) return json.dump();
  std::string line;
  for (auto member = json.begin(); member != json.end(); ++member) {
    // An empty line marks the first member. That works because each member adds at least two
    // characters or one digit: even an empty string dumps as its two quotes.
    if (!line.empty()) line += ", ";
    // The key goes through dump() so that it is quoted and escaped like other strings. Only an
    // object's iterator has a key, so arrays must skip this step.
    if (json.is_object()) line += Json(member.key()).dump() + ": ";
    line += OneLine(*member);
  }
  // An empty object or array leaves line empty and comes out as {} or [].
  return json.is_object() ? "{" + line + "}" : "[" + line + "]";
}

// Looks only at direct members, which is enough: if none of them is structured, nothing is nested
// deeper. Pretty asks this to choose between filling an array line by line and giving each member
// its own line.
bool AllPlain(const Json& json) {
  for (const Json& member : json) {
    if (member.is_structured()) return false;
  }
  return true;
}

// An array of plain values that does not fit one line, filled line by line,
// its lines aligned after the opening bracket at column.
std::string Filled(const Json& array, size_t column) {
  // One more than column, so that continuation lines start under the first value rather than under
  // the bracket.
  const std::string margin(column + 1, ' ');
  std::string text = "[";
  // The characters used on the current line so far, counting what the caller has already put
  // before the bracket and the bracket itself.
  size_t width = column + 1;
  for (auto member = array.begin(); member != array.end(); ++member) {
    // The comma or closing bracket belongs to the word, so the width test counts it and it cannot
    // end up alone on the next line. The bracket comes with the last word, so the array must not
    // be empty; Pretty returns empty ones before it gets here.
    const std::string word = member->dump() + (std::next(member) == array.end() ? "]" : ",");
    // The 1 is the space before the word. At width 100 a word of 9 characters ends at 110 and
    // stays; one of 10 would end at 111 and starts a new line. The first word is exempt: moving it
    // down would leave the bracket alone and gain no room.
    if (member != array.begin() && width + 1 + word.size() > kLineWidth) {
      text += "\n" + margin;
      width = margin.size();
    } else if (member != array.begin()) {
      text += " ";
      ++width;
    }
    text += word;
    width += word.size();
  }
  return text;
}

// JSON that starts at column of a line indented by indent: on that line where
// it fits, else one member a line.
std::string Pretty(const Json& json, const std::string& indent, size_t column) {
  const std::string line = OneLine(json);
  // A plain value is returned whatever its length, since there is nowhere to break it, and an
  // empty object or array stays closed on its line. For the rest the width decides: at column 20 a
  // text of 90 characters ends at 110 and stays on the line, while one of 91 is broken up.
  if (!json.is_structured() || json.empty() || column + line.size() <= kLineWidth) return line;
  // Lists of names, such as the enums of item keys, are packed several to a line. An array that
  // holds an object or another array goes on to the loop below.
  if (json.is_array() && AllPlain(json)) return Filled(json, column);
  const std::string inner = indent + "  ";
  std::string text;
  for (auto member = json.begin(); member != json.end(); ++member) {
    // start is all that precedes the member's value on its line, so its size is the column the
    // value begins at. With inner at 4 spaces, the key "enum" with its quotes, colon and space
    // adds 8, so the value begins at column 12, and a filled array continues at column 13.
    std::string start = inner;
    if (json.is_object()) start += Json(member.key()).dump() + ": ";
    // The separator is written before each member instead of after it, so the last one gets no
    // comma, which JSON forbids. The recursion takes inner as the indent its own closing bracket
    // returns to.
    text += (text.empty() ? "\n" : ",\n") + start + Pretty(*member, inner, start.size());
  }
  text += "\n" + indent;
  return json.is_object() ? "{" + text + "}" : "[" + text + "]";
}

// The keys status prints for an item: its fields', or for an item with an
// index one per index.
std::vector<std::string> StatusKeys(const Item& item) {
  std::vector<std::string> keys;
  // hi is included: with lo 1 and hi 3 the item gives three keys, one for each index. The fields'
  // own keys are not used in this case, so an indexed item has one reading per index however many
  // fields it has.
  if (item.index.Used()) {
    for (int index = item.index.lo; index <= item.index.hi; ++index) keys.push_back(item.index.Key(index));
  } else {
    for (const Field& field : item.fields) keys.push_back(field.key);
  }
  return keys;
}

// Describes one group of the status document. Each key maps to a reading, which may be a value or
// an error, and both the required list and additionalProperties are derived from the same set of
// keys, so a group must hold exactly these keys.
Json StatusGroup(const Group& group) {
  Json properties = Json::object();
  // This key is added by hand because it does not come from the loop over Items(). It refers to
  // biosFact instead of reading, since the fact may be unavailable without that being an error.
  // The std::string makes the comparison one of text.
  if (std::string(group.id) == "identity") properties["bios-version"] = {{"$ref", "#/definitions/biosFact"}};
  for (const Item& item : Items()) {
    // An item without a get function cannot be read, so status has no key for it. Converting one
    // side to std::string compares the group names by content, not by address.
    if (item.get == nullptr || group.id != std::string(item.group)) continue;
    for (const std::string& key : StatusKeys(item)) properties[key] = {{"$ref", "#/definitions/reading"}};
  }
  // Every property is required, because a value that could not be read still appears under its
  // key, as a fieldError. Collecting the keys after the loop picks up bios-version as well.
  Json required = Json::array();
  for (auto member = properties.begin(); member != properties.end(); ++member) required.push_back(member.key());
  return {{"description", group.title},
          {"type", "object"},
          {"properties", properties},
          {"required", required},
          {"additionalProperties", false}};
}

// Fills the properties of the status definition with one entry per group id. The groups are not
// listed as required, since status can be asked for some of them only; the shape's minProperties
// asks for at least one.
Json StatusGroups() {
  Json groups = Json::object();
  for (const Group& group : Groups()) groups[group.id] = StatusGroup(group);
  return groups;
}

// The keys of the items that can be set (settable) or read.
Json ItemKeys(bool settable) {
  // Uses the same list as the suggestions for mistyped names, so the schema and the suggestions
  // offer the same items. JsonSchema passes false for get and true for done.
  Json keys = Json::array();
  for (const std::string& name : ItemNames(settable)) keys.push_back(name);
  return keys;
}

// Takes the items from SettingOrder() and not from ItemNames(true), because the change entries
// come from comparing a profile. ProfileSchema draws on the same list, so the two schemas agree on
// which items a profile can hold.
Json ProfileItemKeys() {
  Json keys = Json::array();
  for (const Item* item : kavrel::catalogue::SettingOrder()) keys.push_back(item->key);
  return keys;
}

// The values allowed for action in a done document, which names either an item or an action.
Json ActionKeys() {
  Json keys = Json::array();
  for (const Action& action : Actions()) keys.push_back(action.key);
  return keys;
}

// The units of the fields' values, in the order the items first use them.
Json UnitSymbols() {
  Json symbols = Json::array();
  std::set<std::string> seen;
  for (const Item& item : Items()) {
    for (const Field& field : item.fields) {
      const Unit* unit = UnitOf(field);
      // insert().second is true only the first time a symbol is seen, so units V, A, V give V, A.
      // The set only detects repeats; the array keeps the order of first use, which a std::set
      // alone would lose. Fields without a unit have a null one and add nothing.
      if (unit != nullptr && seen.insert(unit->symbol).second) symbols.push_back(unit->symbol);
    }
  }
  return symbols;
}

// ---- settings profiles ----------------------------------------------------------

const char* const kProfileShape = R"json({
  "$schema": "http://json-schema.org/draft-07/schema#",
  "$id": "https://kavrel.invalid/kavrel-profile.schema.json",
  "title": "Kavrel settings profile",
  "description": "The settings of a controller, as kavrelctl export writes them and kavrelctl diff and apply read them. Items are grouped by the controller that holds them, so that a machine without the battery module or the PoE controller can skip theirs (--skip-absent). A profile may hold any subset of the items and of their fields. Values are in the words kavrelctl set takes; this schema lists them as export writes them, and apply also takes the other spellings set takes (any letter case, a number in place of a text, on/off and true/false for a switch). Written by kavrelctl --profile-schema from the catalogue of controller items.",
  "type": "object",
  "properties": {
    "kavrel-profile": {"description": "The version of the profile format.", "const": null},
    "exported-from": {
      "description": "The firmware versions of the controllers the profile was exported from; apply warns when a controller's differs.",
      "type": "object",
      "properties": null,
      "additionalProperties": false
    },
    "save": {
      "description": "Write the controller's flash once every item is set (as apply --save does), so that the settings outlive a power cycle.",
      "type": "boolean"
    }
  },
  "required": ["kavrel-profile"],
  "additionalProperties": false
})json";

// The pattern a number is written in as a regular expression: "%d Sec" is
// "^[0-9]+ Sec$".
std::string NumberPattern(const Format& format) {
  const std::string pattern = format.pattern;
  // Without a "%d" this is npos, which i never reaches, so the whole pattern is then taken as
  // literal text.
  const size_t conversion = pattern.find("%d");
  // A schema pattern may match anywhere in a string, so both anchors are needed to make it cover
  // the whole value.
  std::string regex = "^";
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (i == conversion) {
      regex += "[0-9]+";
      // Skips the "d"; the loop's own increment then moves past the conversion.
      ++i;
    } else {
      // Characters with a meaning in a regular expression are escaped to stand for themselves:
      // "%d.5 V" becomes "^[0-9]+\.5 V$", where a bare dot would accept any character. The
      // backslash is doubled later, when the string is dumped as JSON.
      if (std::string("\\^$.|?*+()[]{}").find(pattern[i]) != std::string::npos) regex += '\\';
      regex += pattern[i];
    }
  }
  return regex + "$";
}

// Describes one field's value as profiles write it, which is a string even for a number. The
// format's kind decides between a pattern for numbers and an enum of the fixed texts. The format
// is dereferenced unchecked, so each field passed here must have one.
Json ProfileValue(const Field& field) {
  const Format& format = *field.format;
  if (format.kind == Format::kNumber) {
    // The pattern checks only how the number is written. What Allowed() says about the permitted
    // values goes into the description, for the reader; a validator does not enforce it.
    return {{"description", field.label + ": " + Allowed(format)}, {"type", "string"}, {"pattern", NumberPattern(format)}};
  }
  Json texts = Json::array();
  for (const char* text : format.texts) texts.push_back(text);
  return {{"description", field.label}, {"enum", texts}};
}

Json ProfileItem(const Item& item) {
  Json fields = Json::object();
  for (const Field& field : item.fields) fields[field.key] = ProfileValue(field);
  // There is no required list, so a profile may leave out any of the fields; a field the item does
  // not have is rejected.
  const Json values = {{"type", "object"}, {"properties", fields}, {"additionalProperties", false}};
  std::string description = item.summary;
  if (item.disruptive) description += "; changing it can cut the machine's power or reset it";
  if (item.startsWatchdog) description += "; apply enables it only with --allow-watchdog";
  if (!item.index.Used()) {
    Json json = {{"description", description}};
    // Merges type, properties and additionalProperties in beside the description, which stays as
    // it is because values has none. The fields then sit directly under the item's key.
    json.update(values);
    return json;
  }
  Json numbers = Json::array();
  // The numbers are written as strings because JSON object keys are strings. With lo 1 and hi 3
  // the allowed keys are "1", "2" and "3"; "0" and "01" are refused.
  for (int index = item.index.lo; index <= item.index.hi; ++index) numbers.push_back(std::to_string(index));
  // An indexed item has one more level: item, then number, then fields. propertyNames limits which
  // numbers may appear, and additionalProperties applies the same field schema to each of them, so
  // the fields are described once instead of once per number.
  return {{"description", description + ", by " + item.index.name + " number"},
          {"type", "object"},
          {"propertyNames", {{"enum", numbers}}},
          {"additionalProperties", values}};
}

}  // namespace

// Builds the whole profile schema as text: parses the fixed shape, puts the catalogue's parts in
// it, and prints it with a final newline. The shape must be valid JSON, or the parse fails when
// this is called, not when the program is built.
std::string ProfileSchema() {
  Json schema = Json::parse(kProfileShape);
  Json& properties = schema["properties"];
  // The key constants must equal the names written in kProfileShape. With a different name, []
  // would add a new member and leave the shape's null in place. The same goes for kExportedFromKey
  // below.
  properties[kProfileVersionKey]["const"] = kProfileVersion;
  Json versions = Json::object();
  for (const Item& item : Items()) {
    // Only items marked as firmware versions may appear under exported-from. Their value is any
    // string, as versions are compared and not set.
    if (item.firmwareVersion) versions[item.key] = {{"description", item.summary}, {"type", "string"}};
  }
  properties[kExportedFromKey]["properties"] = versions;
  // The controllers are listed here by hand. One added to the catalogue must be added here too, or
  // its items stay out of the schema and profiles holding them do not validate.
  for (const kavrel::catalogue::Controller controller :
       {Controller::kMainBoard, Controller::kPse, Controller::kBatteryModule}) {
    Json items = Json::object();
    for (const Item* item : kavrel::catalogue::SettingOrder()) {
      // Each item goes under the controller that holds it, so the same key under another
      // controller is rejected by that section's additionalProperties.
      if (item->controller == controller) items[item->key] = ProfileItem(*item);
    }
    properties[kavrel::catalogue::ControllerKey(controller)] = {
        {"type", "object"}, {"properties", items}, {"additionalProperties", false}};
  }
  return Pretty(schema, "", 0) + "\n";
}

// Builds the schema of the --json documents from kSchemaShape, replacing each null in it with a
// list or an object made from the catalogue. The result depends only on the shape and the
// catalogue, so it needs no controller.
std::string JsonSchema() {
  Json schema = Json::parse(kSchemaShape);
  Json& definitions = schema["definitions"];
  // Each path below must match a null member of the shape. [] creates what it does not find, so a
  // definition renamed in the shape alone would keep its null and gain a stray sibling here.
  definitions["value"]["properties"]["unit"]["enum"] = UnitSymbols();
  definitions["status"]["properties"] = StatusGroups();
  definitions["get"]["properties"]["item"]["enum"] = ItemKeys(false);
  definitions["done"]["properties"]["item"]["enum"] = ItemKeys(true);
  definitions["done"]["properties"]["action"]["enum"] = ActionKeys();
  definitions["change"]["properties"]["item"]["enum"] = ProfileItemKeys();
  return Pretty(schema, "", 0) + "\n";
}

}  // namespace kavrelctl
