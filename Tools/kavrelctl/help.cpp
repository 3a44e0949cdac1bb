// SPDX-License-Identifier: MIT
// The command table, and the lists each command's help shows, built from the
// item, action, group and register tables.
#include <algorithm>
#include <cctype>

#include "commands.h"
#include "items.h"

namespace kavrelctl {

namespace {

// Holds the table of commands and writes the lists that their help shows. Commands ties each name
// to its argument pattern, summary and function, and CommandDetails adds the longer text for the
// commands that have one. For items, ItemList filters by prefix, ItemLine writes the heading and
// FieldLines the values below it, so an item added to the item table appears in the help without a
// change here. The save and load-default commands go through RunNamedAction, which puts the
// action's name in front of the arguments because RunAction expects it at args[0] and refuses
// further words.
int RunNamedAction(const char* name, Context& ctx, const Args& args) {
  Args words{name};
  words.insert(words.end(), args.begin(), args.end());
  return RunAction(ctx, words);
}

int RunSave(Context& ctx, const Args& args) { return RunNamedAction("save", ctx, args); }
int RunLoadDefault(Context& ctx, const Args& args) { return RunNamedAction("load-default", ctx, args); }

// At least one blank always follows the text, even when it is too long for the column: with width
// 26, 10 characters are filled up to 26, and 30 become 31.
std::string Padded(std::string text, size_t width) {
  text.resize(std::max(text.size() + 1, width), ' ');
  return text;
}

// "wwan1, wakeup1: "Disable" (0), "Enable" (1)": fields that share a format
// share a line.
std::string FieldLines(const Item& item) {
  // A single field needs no key, since get and set work without naming it: only its allowed values
  // are shown, and nothing at all when the item cannot be set.
  if (item.fields.size() == 1) return item.set != nullptr ? "        " + Allowed(*item.fields[0].format) + "\n" : "";
  std::string lines;
  // There is no step in the loop header: i jumps to the end of each run of fields at the bottom.
  for (size_t i = 0; i < item.fields.size();) {
    // A run covers only neighbouring fields with the same format. Formats A, A, B, A give three
    // lines, since the last A is not joined to the first two and the fields keep their order.
    size_t end = i + 1;
    while (end < item.fields.size() && item.fields[end].format == item.fields[i].format) ++end;
    std::string keys;
    for (size_t k = i; k < end; ++k) keys += (k > i ? ", " : "") + item.fields[k].key;
    lines += "        " + keys;
    // A field of an item that can only be read is listed by key alone, as there is nothing to type
    // for it.
    if (item.set != nullptr) lines += ": " + Allowed(*item.fields[i].format);
    lines += "\n";
    i = end;
  }
  return lines;
}

std::string ItemLine(const Item& item, const std::string& shownName) {
  std::string name = shownName;
  if (item.index.Used()) {
    std::string indexName = item.index.name;
    // The cast to unsigned char is required: toupper is undefined for a negative char other than
    // EOF.
    for (char& c : indexName) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    name += " " + indexName;
  }
  // An item with no get function is shown as "set" without a further test, so each item needs at
  // least one of the two.
  std::string access = item.get != nullptr && item.set != nullptr ? "get, set" : item.get != nullptr ? "get" : "set";
  std::string summary = item.summary;
  if (item.index.Used()) {
    summary += "; " + std::string(item.index.name) + " " + std::to_string(item.index.lo) + " to " +
               std::to_string(item.index.hi);
  }
  return "  " + Padded(name, 26) + summary + " (" + access + ")\n" + FieldLines(item);
}

// Items whose name starts with prefix, shown without it ("battery." for the
// battery command, "" for get and set).
std::string ItemList(const std::string& prefix, bool settableOnly) {
  std::string list;
  for (const Item& item : Items()) {
    const std::string name = item.key;
    // An empty prefix matches every name. With "battery.", the item "battery.mdo" matches and is
    // shown as "mdo", the form the battery command takes.
    if (name.compare(0, prefix.size(), prefix) != 0 || (settableOnly && item.set == nullptr)) continue;
    list += ItemLine(item, name.substr(prefix.size()));
  }
  for (const Action& action : Actions()) {
    const std::string name = action.key;
    // Actions are listed only for a family prefix: get and set pass an empty one, and they look up
    // items, not actions. settableOnly has no effect here.
    if (!prefix.empty() && name.compare(0, prefix.size(), prefix) == 0) {
      list += "  " + Padded(name.substr(prefix.size()), 26) + action.summary + "\n";
    }
  }
  return list;
}

// What counts as a failure of status.
const char* const kStatusFailures =
    "Once the port is open, status fails only when a controller value could not be\n"
    "read: its exit code is that of the first such value, and the other values\n"
    "still print. A fact of the host that this machine cannot give (the BIOS\n"
    "version without a firmware table, or with one that only root may read)\n"
    "prints as \"n/a (REASON)\", in JSON as {\"unavailable\": \"REASON\"}, and is\n"
    "not a failure.\n";

const char* const kCatalogueHelp =
    "The document: {\"kavrel-catalogue\": VERSION, \"groups\": [...], \"items\": [...], \"actions\": [...]}.\n"
    "An item has its key (as get and set take it), group, controller, summary, the\n"
    "index it takes (module or port, with its range and key and label patterns),\n"
    "readable, settable, profile (belongs in a settings profile) and disruptive\n"
    "(changing it can cut the power or reset the machine), and its fields: key,\n"
    "label as the utility shows it, format (a table's texts with their numbers and\n"
    "aliases, a number's pattern and range), unit, and the metrics kavreld exports.\n"
    "The number after \"kavrel-catalogue\" rises when the document changes in a way\n"
    "its readers must know of. Its JSON Schema is kavrel-catalogue.schema.json in\n"
    "the project's docs.\n";

}  // namespace

const char* const kValuesHelp =
    "Values are the texts the configuration utility shows (\"Enable\", \"SIM Card 2\", \"5 Mins\"), in any\n"
    "letter case and with or without blanks, or their numbers; a two-state value also as on/off,\n"
    "true/false or yes/no.\n";

const std::vector<Command>& Commands() {
  // Built on the first call and kept until the program ends, so references into it stay valid. The
  // entry for help has a null function, which a caller must test for before calling through the
  // table.
  static const std::vector<Command> commands = {
      {"status", "[GROUP...]", "every value, group by group (all groups, or those named)", RunStatus},
      {"get", "ITEM [INDEX] [FIELD]", "read an item; a single value prints bare", RunGet},
      {"set", "ITEM [INDEX] VALUE...|FIELD=VALUE...",
       "set an item: all its values in field order, or FIELD=VALUE for some (the others are kept)", RunSet},
      {"battery", "[ITEM [VALUE...]]", "the battery module: its status, an item read, or set when values follow",
       RunBattery},
      {"poe", "[ITEM [PORT] [VALUE]]", "the PoE ports: their status, an item read, or set when a value follows",
       RunPoe},
      {"gsensor", "read REG [COUNT]|write REG HEX...|dump", "the G-sensor's registers", RunGsensor},
      {"save", "", "store the controller's settings in its flash", RunSave},
      {"load-default", "", "return the controller's settings to their defaults", RunLoadDefault},
      {"monitor", "",
       "print key, system alarm and battery notifications as they come, until interrupted or the device goes away",
       RunMonitor},
      {"export", "[-o FILE]", "write the controller's settings as a profile (JSON) on standard output or to FILE",
       RunExport},
      {"diff", "[--skip-absent] FILE",
       "what applying the profile FILE (- for standard input) would change, item by item; exit 6 when it differs",
       RunDiff},
      {"apply", "[--check] [--save] [--skip-absent] [--allow-watchdog] [--set ITEM.FIELD=VALUE]... FILE",
       "bring the controller to the profile FILE: only what differs is set, each item read back, and all of it "
       "restored when one fails",
       RunApply},
      {"bios-version", "", "the BIOS version from the firmware's tables", RunBiosVersion},
      {"version", "", "versions of kavrelctl and of the library", RunVersion},
      {"access", "", "the port this user reaches the controller on, and whether settings go through there", RunAccess},
      {"catalogue", "", "with --json: the controller's items, fields, formats, units, metrics, groups and actions",
       RunCatalogue},
      {"help", "[COMMAND]", "the help of kavrelctl or of a command", nullptr},
  };
  return commands;
}

// The order is that of the table, and help is among the names although it has no function there.
std::vector<std::string> CommandNames() {
  std::vector<std::string> names;
  for (const Command& command : Commands()) names.push_back(command.name);
  return names;
}

std::string CommandDetails(const std::string& command) {
  // No filter is applied for get, so items that can only be set are listed too, marked "(set)".
  if (command == "get") return "Items (NAME [INDEX], what it is, its fields):\n" + ItemList("", false);
  if (command == "set") return "Items (NAME [INDEX], what it is, its fields and values):\n" + ItemList("", true) + kValuesHelp;
  // Items that can only be read are kept in the lists for battery and poe, since those commands
  // both read and set.
  if (command == "battery") return "Items:\n" + ItemList("battery.", false) + kValuesHelp;
  if (command == "poe") return "Items:\n" + ItemList("poe.", false) + kValuesHelp;
  if (command == "status") {
    std::string groups = "Groups:";
    for (const Group& group : Groups()) groups += std::string(" ") + group.id;
    return groups + "\n\n" + kStatusFailures;
  }
  if (command == "catalogue") return kCatalogueHelp;
  if (command == "gsensor") {
    std::string names;
    // Each name brings its own leading blank, so the list can follow the colon directly.
    for (const std::string& name : GsensorRegisterNames()) names += " " + name;
    return "Registers by number (decimal or 0x hexadecimal) or name:" + names +
           "\nRegisters 1 to 28 are reserved and never accessed; only read/write registers are written.\n";
  }
  // Commands without a list, and unknown names, get an empty string instead of an error.
  return "";
}

}  // namespace kavrelctl
