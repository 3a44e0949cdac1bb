// SPDX-License-Identifier: MIT
// The catalogue: every controller item described once. An item is something
// the controller reads or sets as one unit (the WiFi switches, the supply
// voltage, a PoE port's power); a field is one value of an item. kavrelctl,
// kavreld, the utility and, through `kavrelctl catalogue --json`, everything
// outside C++ take their facts from here. The request bytes and decoding come
// from the library's own command rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "command_row.h"
#include "value_formats.h"
#include "value_units.h"

namespace kavrel::catalogue {

using vocabulary::Format;
using vocabulary::Unit;

constexpr size_t kMaxFields = 5;

// Which controller answers an item. The PoE controller and the battery module
// are reached through the main board.
enum class Controller { kMainBoard, kPse, kBatteryModule };
constexpr size_t kControllerCount = 3;

// "mainboard", "pse", "battery-module": the controller's key in JSON.
const char* ControllerKey(Controller controller);

enum class MetricType { kGauge };
const char* MetricTypeName(MetricType type);  // "gauge"

// A Prometheus metric fed by a field. `name` leaves out the "kavrel_" prefix;
// it is also the key of the field's value in kavreld's MQTT state messages.
struct Metric {
  const char* name;
  const char* help;
  MetricType type = MetricType::kGauge;
  const char* label = nullptr;  // "port", "axis": one series per index or field
  std::string labelValue = {};  // the field's series; an indexed item's is the index
  const Unit* unit = nullptr;   // the metric's base unit; null: the field's unit
  uint8_t shift = 0;            // bits of the field's value the metric takes:
  uint8_t bits = 0;             // 0 bits, the whole value
  std::vector<double> byCode = {};  // a setting's code: the number each code stands for
  // In the metric's unit: kavreld publishes a state on MQTT when the value has
  // moved this far from the one it last published; 0: at any change.
  double deadBand = 0;
  // A code's stable name by its number: the metric is then one series per
  // name, labelled state, 1 for the current code and 0 for the others. A
  // code without a name (null) has no series.
  std::vector<const char*> states = {};
};

struct Field {
  std::string key;    // JSON key, and the name in "set ITEM FIELD=VALUE"
  std::string label;  // as the page labels the value
  const Format* format;
  const Unit* unit = nullptr;  // null: the format's own unit, if it has one
  std::vector<Metric> metrics = {};
};

// The unit a field's values carry, or null.
const Unit* UnitOf(const Field& field);

// Whether a value's text is the format's text, a blank and the field's unit:
// a field whose unit the format does not show ("6 W" where the PoE page shows
// "6" under "Output (Watt)").
bool UnitAppended(const Field& field);

// A value as kavrelctl and kavreld's texts show it.
std::string Text(const Field& field, int value);

// Items that take a module or port number before their values.
struct Index {
  int lo = 0;
  int hi = 0;               // 0: no index
  const char* name = "";    // "module", "port"
  const char* key = "";     // JSON key pattern, "%d" the index
  const char* label = "";   // label pattern, "%d" the index
  bool Used() const { return hi != 0; }
  std::string Key(int i) const;
  std::string Label(int i) const;
};

// A key or label pattern with its "%d" filled in.
std::string Numbered(const char* pattern, int number);

// index is the item's index (0 when it has none); values has one int per field.
using Getter = int (*)(int index, int* values);
using Setter = int (*)(int index, const int* values);

// The export that reads or sets an item, for programs that call the library
// without this table (`kavrelctl catalogue --json` publishes it): `values` names
// the export's values in the order of its parameters (an out-buffer: one value
// per byte, or per slice of the line route for a register block), each a field
// key, the index's name or a word of its own for a value the item leaves out.
struct ExportCall {
  const char* name = nullptr;
  std::vector<std::string> values = {};  // empty: the item's field keys, in order
  int indexOffset = 0;      // the export's index is the item's index plus this
  bool clockFirst = false;  // the controller's clock is set from the computer's first
  int settleMs = 0;         // what a read right after the setting must wait to show it
};

// The item's getter or setter with the export it calls; converts to the plain
// function, null when the item cannot be read (or set).
template <typename Function>
struct Access {
  Function call = nullptr;
  ExportCall via = {};
  Access(std::nullptr_t) {}  // NOLINT: an item that cannot be read or set
  Access(Function function, ExportCall exportCall) : call(function), via(std::move(exportCall)) {}
  operator Function() const { return call; }  // NOLINT: called like the function
};

// How a poller reads an item on the line itself, without the library's
// exports: the getter's command row, and for each field the slice of the
// reply it is cut from. `data` is the request data when the row's arguments
// do not give it (a register block); otherwise an indexed item's index is the
// row's argument. With `indexPicksBit` the index picks a bit of the field (the
// ports of a status byte).
struct LineRoute {
  const Row* row = nullptr;  // null: not read on the line
  std::vector<uint8_t> data = {};
  std::vector<Slice> slices = {};
  bool indexPicksBit = false;
  // kavreld's poll group: "power", "battery", "poe", "io", "config", "gsensor"
  const char* pollGroup = nullptr;
};

struct Item {
  const char* key;      // stable: "wwan", "battery.mdo"
  const char* group;    // status group id
  Controller controller;
  const char* summary;  // one line for the manual
  Index index;
  std::vector<Field> fields;
  Access<Getter> get;   // null: the item can only be set
  Access<Setter> set;   // null: the item can only be read
  LineRoute route = {};
  bool profile = false;     // belongs in a settings profile: read, compared and set as a whole
  bool disruptive = false;  // changing it can cut the machine's power or reset it
  // A profile sets this item right after the one named (a watchdog's time-out
  // before its enable, a wake-up time before the wake-up).
  const char* setAfter = nullptr;
  bool startsWatchdog = false;   // a value other than 0 starts a watchdog that resets the machine unless fed
  bool firmwareVersion = false;  // its controller's firmware version, recorded in a profile
  // A version that tells its controller apart (firmware, board, boot-loader):
  // a label of kavreld's controller info, named by the field's key.
  bool identifies = false;
};

struct Group {
  const char* id;
  const char* title;
};

// Controller-wide actions without values ("save", "battery.save").
struct Action {
  const char* key;
  const char* summary;
  Controller controller;
  int (*run)();
  const char* exportName;  // the export `run` is
  bool writesFlash = false;  // stores the controller's settings, so that they outlive a power cycle
};

const std::vector<Item>& Items();
const std::vector<Group>& Groups();
const std::vector<Action>& Actions();

// By exact key, or null.
const Item* Find(const std::string& key);

// The profile items in the order a profile sets them: the table's, each item
// followed by those set after it.
std::vector<const Item*> SettingOrder();

// The action that stores the controller's settings in its flash, or null.
const Action* FlashWriter(Controller controller);

// Writes the controller's clock from the computer's local time.
int SetControllerClockToLocalTime();

}  // namespace kavrel::catalogue
