// SPDX-License-Identifier: MIT
// The table of controller items: every query and setting of the library, how
// its values read and which values it accepts. It drives get, set, status and
// the manual.
#pragma once

#include <string>
#include <vector>

#include "vocabulary.h"

namespace kavrelctl {

constexpr size_t kMaxFields = 5;

// Which controller answers an item; status stops asking one that fell silent.
enum class Device { kMainBoard, kPse, kBattery };

struct Field {
  std::string key;    // JSON key, and the name in "set ITEM FIELD=VALUE"
  std::string label;  // as the page labels the value
  const Format* format;
  const Unit* unit = nullptr;  // null: the format's own unit, if it has one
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

// index is the item's index (0 when it has none); values has one int per field.
using Getter = int (*)(int index, int* values);
using Setter = int (*)(int index, const int* values);

struct Item {
  const char* name;     // "wwan", "battery.mdo"
  const char* group;    // status group id
  Device device;
  const char* summary;  // one line for the manual
  Index index;
  std::vector<Field> fields;
  Getter get;           // null: the item can only be set
  Setter set;           // null: the item can only be read
};

struct Group {
  const char* id;
  const char* title;
};

// Controller-wide actions without values ("save", "battery.save").
struct Action {
  const char* name;
  const char* summary;
  Device device;
  int (*run)();
};

const std::vector<Item>& Items();
const std::vector<Group>& Groups();
const std::vector<Action>& Actions();

// By name in any letter case.
const Item* FindItem(const std::string& name);
const Action* FindAction(const std::string& name);
const Field* FindField(const Item& item, const std::string& key);

// Names of the items that can be set (settable) or read, for suggestions.
std::vector<std::string> ItemNames(bool settable);
// Names of a family's items and actions without the family: "mdo", "save".
std::vector<std::string> FamilyNames(const std::string& family);

// A key or label pattern with its "%d" filled in.
std::string Numbered(const char* pattern, int number);

// Writes the controller's clock from the computer's local time.
int SetControllerClockToLocalTime();

}  // namespace kavrelctl
