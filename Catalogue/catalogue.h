// SPDX-License-Identifier: MIT
// The catalogue: every controller item described once. An item is something
// the controller reads or sets as one unit (the WiFi switches, the supply
// voltage, a PoE port's power); a field is one value of an item. kavrelctl,
// kavreld, the utility and, through `kavrelctl catalogue --json`, everything
// outside C++ take their facts from here. The request bytes and decoding come
// from the library's own command rows.
#pragma once

#include <cstdint>
#include <string>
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
  const char* pollGroup = nullptr;  // kavreld's poll group: "power", "battery", "poe", "gsensor"
};

struct Item {
  const char* key;      // stable: "wwan", "battery.mdo"
  const char* group;    // status group id
  Controller controller;
  const char* summary;  // one line for the manual
  Index index;
  std::vector<Field> fields;
  Getter get;           // null: the item can only be set
  Setter set;           // null: the item can only be read
  LineRoute route = {};
  bool profile = false;     // belongs in a settings profile: read, compared and set as a whole
  bool disruptive = false;  // changing it can cut the machine's power or reset it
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
};

const std::vector<Item>& Items();
const std::vector<Group>& Groups();
const std::vector<Action>& Actions();

// By exact key, or null.
const Item* Find(const std::string& key);

// Writes the controller's clock from the computer's local time.
int SetControllerClockToLocalTime();

}  // namespace kavrel::catalogue
