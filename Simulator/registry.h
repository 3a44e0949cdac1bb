// SPDX-License-Identifier: MIT
// Where the controller families register what they answer on the line
// (routes) and what the control language can read and change (items).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "message.h"

namespace kavrel::sim {

using Words = std::vector<std::string>;

// Answers a request's data with the reply's data; nothing means no reply.
using RequestHandler = std::function<std::optional<Bytes>(const Bytes& data)>;

class RouteTable {
 public:
  void Add(uint8_t device, uint8_t command, uint8_t address, RequestHandler handler);
  // A read that expects exactly requestLength data bytes; other lengths get no reply.
  void AddRead(uint8_t device, uint8_t address, size_t requestLength, RequestHandler read);
  // A write acknowledged with 1 when apply accepts the data, else 0.
  void AddWrite(uint8_t device, uint8_t address, std::function<bool(const Bytes& data)> apply);
  const RequestHandler* Find(uint8_t device, uint8_t command, uint8_t address) const;

 private:
  std::map<uint32_t, RequestHandler> routes_;
};

// Item results are one control-language reply line: a value, "ok" or "error: ...".
using ItemGetter = std::function<std::string(const Words& args)>;
using ItemSetter = std::function<std::string(const Words& args)>;

struct Item {
  std::string name;
  std::string syntax;  // what follows the name in "set" (and, for indexed items, in "get")
  std::string help;
  ItemGetter get;
  ItemSetter set;           // empty for read-only items
  bool showDefault = true;  // false where the start value depends on time or host
};

class ItemTable {
 public:
  void Add(Item item);
  const Item* Find(const std::string& name) const;
  const std::vector<Item>& all() const { return items_; }

 private:
  std::vector<Item> items_;
};

struct Registry {
  RouteTable routes;
  ItemTable items;
};

std::string Error(const std::string& text);
inline bool IsError(const std::string& reply) { return reply.rfind("error:", 0) == 0; }

// Decimal or 0x-prefixed hexadecimal, optionally negative, within [low, high].
std::optional<long> ParseNumber(const std::string& word, long low, long high);

// Hexadecimal bytes: words of whole byte pairs, optionally 0x-prefixed
// ("F1 00 02", "0xF1", "F1000201ACF2").
std::optional<Bytes> ParseHexBytes(const Words& words);

// Items over a plain field: the setter accepts any value of the field's type.
Item ByteItem(std::string name, std::string help, uint8_t* field);
Item WordItem(std::string name, std::string help, uint16_t* field);
Item SignedByteItem(std::string name, std::string help, int8_t* field);
Item SignedWordItem(std::string name, std::string help, int16_t* field);
Item ReadOnlyItem(std::string name, std::string help, std::function<std::string()> value,
                  bool showDefault = true);

// A value that a read request answers and an item shows and changes.
template <typename Owner, typename T>
struct ValueRow {
  const char* name;
  uint8_t device;
  uint8_t address;
  T Owner::*field;
  const char* help;
};

inline Bytes WireBytes(uint8_t value) { return {value}; }
inline Bytes WireBytes(uint16_t value) { return LittleEndian(value); }
inline Item ValueItem(std::string name, std::string help, uint8_t* field) {
  return ByteItem(std::move(name), std::move(help), field);
}
inline Item ValueItem(std::string name, std::string help, uint16_t* field) {
  return WordItem(std::move(name), std::move(help), field);
}

template <typename Owner, typename T, size_t N>
void AddValues(Owner& owner, RouteTable& routes, ItemTable& items,
               const ValueRow<Owner, T> (&rows)[N]) {
  for (const ValueRow<Owner, T>& row : rows) {
    T* field = &(owner.*row.field);
    routes.AddRead(row.device, row.address, 0, [field](const Bytes&) { return WireBytes(*field); });
    items.Add(ValueItem(row.name, row.help, field));
  }
}

// Adds an action to run after an item's setter succeeded.
Item WithAfterSet(Item item, std::function<void()> after);

}  // namespace kavrel::sim
