// The manual, printed by --help: fixed text for the commands, the item and
// action lists built from their tables.
#include <algorithm>
#include <cctype>

#include "commands.h"
#include "items.h"
#include "output.h"

namespace kavrelctl {

namespace {

const char* const kHead = R"(kavrelctl - command-line client of the Kavrel management controller

Usage: kavrelctl [--port PATH] [--json] [--trace] COMMAND [ARGUMENTS...]

Options (before the command):
  --port PATH   serial port for this run (else $KAVREL_SERIAL_PORT, else /dev/ttyS5)
  --json        one JSON document on standard output (monitor: one object per line)
  --trace       show the library's frame trace on standard error (hidden otherwise)
  -h, --help    this manual

Commands:
  status [GROUP...]              every value, group by group (all groups, or those named)
  get ITEM [INDEX] [FIELD]       read an item; a single value prints bare, for scripts
  set ITEM [INDEX] VALUE...      set all values of an item, in the order of its fields
  set ITEM [INDEX] FIELD=VALUE...
                                 set some values; the others are read first and kept
  battery [ITEM [VALUE...]]      the battery module: its status, an item (battery.ITEM)
                                 read, or set when values follow; "battery save"
  poe [ITEM [PORT] [VALUE]]      the PoE ports: status, poe.ITEM read or set,
                                 e.g. "poe port 2 off", "poe output 3"
  gsensor read REG [COUNT]       read COUNT (default 1) registers of the G-sensor from REG
  gsensor write REG HEX...       write one byte (FF or 0xFF) to REG and to each following one
  gsensor dump                   the G-sensor register table with current values
  save                           store the controller's settings in its flash
  load-default                   return the controller's settings to their defaults
  monitor                        print key, system alarm and battery notifications as they
                                 come, one time-stamped line each, until interrupted
  bios-version                   the BIOS version from the firmware's tables
  version                        versions of kavrelctl and of the library
  help                           this manual

Values are the texts the configuration utility shows ("Enable", "SIM Card 2",
"LED ON", "5 Mins"); letter case and blanks do not matter, so "sim card 2" and
"SIMCard2" are accepted too. The plain number of a value works as well
("1" for Enable). Every value is checked before anything is sent: a value out
of range is a usage error that names the allowed values. When an item has one
field, its value may be typed without quotes: set sim 2 SIM Card 2.

G-sensor registers are given by number (decimal or 0x hexadecimal) or name
(POWER_CTL, DATAX0 or DATA_X0 ...): 0 and 29 to 57 can be read, the read/write
ones written; the reserved registers 1 to 28 are never accessed.

Status groups: )";

const char* const kTail = R"(
Exit codes:
  0  success
  1  the controller refused or failed: a setting's status byte other than 1,
     a reply of the wrong length (RESULT_FAILED)
  2  usage error: unknown command or item, missing or bad value
  3  no port, port busy, or the link could not start (RESULT_NOT_CONNECTED,
     RESULT_WRITE_FAILED, RESULT_THREAD_FAILED)
  4  no reply from the controller (RESULT_TIMEOUT)
  5  bad reply from the battery module (RESULT_BAD_REPLY, RESULT_BAD_CHECKSUM)
Every error prints one line on standard error naming the command, the item and
the library's result name. status shows a failed item as "?" with its result
and prints the rest; its exit code is that of the first failure. Once a
controller (main board, PoE, battery module) does not answer, status does not
ask it again and marks its remaining items "not asked".

JSON (--json), one document on standard output:
  status    {"GROUP": {"KEY": {"value": N, "text": "..."} | {"error": "RESULT_...",
            "code": N[, "skipped": true]}, ...}, ...}; identity has
            "bios-version": {"text": "..."}
  get       {"item": "NAME"[, "index": N], "values": {"KEY": {"value": N, "text": "..."}}}
  set, save, load-default, battery save
            {"item" | "action": "NAME"[, "index": N], "result": "RESULT_OK"}
  gsensor   {"registers": [{"register": N, "name": "...", "type": "R/W", "value": N,
            "text": "0A", "description": "..."}]}   (write: {"register": N, "result": ...})
  monitor   one object per line: {"time": "2024-05-01T08:05:03.123+02:00",
            "event": "key" | "alarm" | "battery"[, "value": N], "texts": ["Fan error"]}
  version   {"kavrelctl": "1.0", "library": "1.0"}; bios-version {"bios-version": "..."}
  errors    {"error": {"message": "...", "result": "RESULT_TIMEOUT", "code": -4}, "exit": 4}
Numbers are the library's values (millivolts, seconds, codes); "text" is the
value as the configuration utility shows it. Plain text output may change
between versions; the JSON documents keep their shape.

Environment:
  KAVREL_SERIAL_PORT   serial device of the controller (default /dev/ttyS5)
  KAVREL_SMBIOS_TABLE  file with a raw SMBIOS table to read the BIOS version from

Examples:
  kavrelctl status
  kavrelctl --json status battery poe
  kavrelctl get voltage                 12.3 V
  kavrelctl set wwan wwan2=Disable
  kavrelctl set delay Enable Disable "5 Mins" "10 sec"
  kavrelctl set sim 2 "SIM Card 2"
  kavrelctl poe port 2 off
  kavrelctl gsensor write POWER_CTL 0x08
  kavrelctl --json monitor
)";

std::string Padded(std::string text, size_t width) {
  text.resize(std::max(text.size() + 1, width), ' ');
  return text;
}

// "wwan1, wakeup1: "Disable" (0), "Enable" (1)": fields that share a format
// share a line.
std::string FieldLines(const Item& item) {
  if (item.fields.size() == 1) return item.set != nullptr ? "        " + Allowed(*item.fields[0].format) + "\n" : "";
  std::string lines;
  for (size_t i = 0; i < item.fields.size();) {
    size_t end = i + 1;
    while (end < item.fields.size() && item.fields[end].format == item.fields[i].format) ++end;
    std::string keys;
    for (size_t k = i; k < end; ++k) keys += (k > i ? ", " : "") + item.fields[k].key;
    lines += "        " + keys;
    if (item.set != nullptr) lines += ": " + Allowed(*item.fields[i].format);
    lines += "\n";
    i = end;
  }
  return lines;
}

std::string ItemLine(const Item& item) {
  std::string name = item.name;
  if (item.index.Used()) {
    std::string indexName = item.index.name;
    for (char& c : indexName) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    name += " " + indexName;
  }
  std::string access = item.get != nullptr && item.set != nullptr ? "get, set" : item.get != nullptr ? "get" : "set";
  std::string summary = item.summary;
  if (item.index.Used()) {
    summary += "; " + std::string(item.index.name) + " " + std::to_string(item.index.lo) + " to " +
               std::to_string(item.index.hi);
  }
  return "  " + Padded(name, 26) + summary + " (" + access + ")\n" + FieldLines(item);
}

}  // namespace

std::string Manual() {
  std::string manual = kHead;
  for (const Group& group : Groups()) manual += std::string(group.id) + " ";
  manual += "\n\nItems (NAME [INDEX], what it is, then its fields and, for settings, their values):\n";
  for (const Item& item : Items()) manual += ItemLine(item);
  manual += "\nActions:\n";
  for (const Action& action : Actions()) manual += "  " + Padded(action.name, 26) + action.summary + "\n";
  return manual + kTail;
}

int RunHelp(Context&, const Args&) {
  Print(Manual());
  return 0;
}

}  // namespace kavrelctl
