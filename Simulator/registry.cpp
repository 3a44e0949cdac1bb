// SPDX-License-Identifier: MIT
#include "registry.h"

#include <cerrno>
#include <cstdlib>

namespace kavrel::sim {

namespace {
// Stores packet handlers and named control items, and parses the numbers and hex bytes that
// control commands carry. A route is found by one integer made of device, command and address, so
// 0x0B, 2, 8 becomes 0x0B0208; an item is found by its name. AddRead and AddWrite wrap a handler
// with the length check or the acknowledgement byte, and the item builders wrap a field or
// function in a getter and setter that answer with text.
uint32_t Key(uint8_t device, uint8_t command, uint8_t address) {
  return static_cast<uint32_t>(device) << 16 | static_cast<uint32_t>(command) << 8 | address;
}

// A getter and setter over one integer field of type T.
template <typename T>
Item FieldItem(std::string name, std::string help, T* field, long low, long high) {
  Item item;
  item.name = std::move(name);
  item.syntax = "VALUE";
  item.help = std::move(help);
  // The item keeps the bare pointer, so the field must outlive it and stay at the same address.
  item.get = [field](const Words&) { return std::to_string(static_cast<long>(*field)); };
  item.set = [field, low, high](const Words& args) {
    if (args.size() != 1) return Error("expected one value");
    const auto value = ParseNumber(args[0], low, high);
    if (!value) {
      return Error("value must be " + std::to_string(low) + ".." + std::to_string(high));
    }
    *field = static_cast<T>(*value);
    return std::string("ok");
  };
  return item;
}
}  // namespace

void RouteTable::Add(uint8_t device, uint8_t command, uint8_t address, RequestHandler handler) {
  // Registering the same device, command and address again replaces the earlier handler.
  routes_[Key(device, command, address)] = std::move(handler);
}

void RouteTable::AddRead(uint8_t device, uint8_t address, size_t requestLength,
                         RequestHandler read) {
  Add(device, kCommandRead, address,
      [requestLength, read = std::move(read)](const Bytes& data) -> std::optional<Bytes> {
        // Because the length is checked here, a read handler may index its data up to
        // requestLength without a check of its own.
        if (data.size() != requestLength) return std::nullopt;
        return read(data);
      });
}

void RouteTable::AddWrite(uint8_t device, uint8_t address,
                          std::function<bool(const Bytes& data)> apply) {
  Add(device, kCommandWrite, address, [apply = std::move(apply)](const Bytes& data) {
    // A refused write still gets a reply, with data byte 0; an empty optional would mean silence.
    return std::optional<Bytes>(Bytes{static_cast<uint8_t>(apply(data) ? 1 : 0)});
  });
}

const RequestHandler* RouteTable::Find(uint8_t device, uint8_t command, uint8_t address) const {
  const auto found = routes_.find(Key(device, command, address));
  return found == routes_.end() ? nullptr : &found->second;
}

void ItemTable::Add(Item item) { items_.push_back(std::move(item)); }

const Item* ItemTable::Find(const std::string& name) const {
  for (const Item& item : items_) {
    // With duplicate names the first one added wins. The pointer refers into the vector, so a
    // later Add may invalidate it.
    if (item.name == name) return &item;
  }
  return nullptr;
}

std::string Error(const std::string& text) { return "error: " + text; }

std::optional<long> ParseNumber(const std::string& word, long low, long high) {
  if (word.empty()) return std::nullopt;
  const bool negative = word[0] == '-';
  const std::string digits = negative ? word.substr(1) : word;
  const bool hex = digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X');
  const std::string body = hex ? digits.substr(2) : digits;
  // The sign was taken off above, so a second one is refused here; strtol would otherwise accept
  // it and "--5" would come out as 5. This also stops "0x-5".
  if (body.empty() || body[0] == '-' || body[0] == '+') return std::nullopt;
  errno = 0;
  char* end = nullptr;
  const long magnitude = std::strtol(body.c_str(), &end, hex ? 16 : 10);
  // errno catches a number too large for long, and a leftover character catches words such as
  // "12a". A bare "0x" is too short to count as hexadecimal and fails here at the "x".
  if (errno != 0 || *end != '\0') return std::nullopt;
  // The sign goes before the prefix: "-0x80" gives -128.
  const long value = negative ? -magnitude : magnitude;
  if (value < low || value > high) return std::nullopt;
  return value;
}

std::optional<Bytes> ParseHexBytes(const Words& words) {
  Bytes bytes;
  // An empty word list gives an empty byte list, not a failure.
  for (const std::string& word : words) {
    const bool prefixed = word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X');
    const std::string digits = prefixed ? word.substr(2) : word;
    if (digits.empty() || digits.size() % 2 != 0) return std::nullopt;
    for (size_t i = 0; i < digits.size(); i += 2) {
      // Each pair gets its own prefix so that ParseNumber reads it as hexadecimal: "F100" is
      // parsed as "0xF1" and "0x00", giving 241 and 0.
      const auto value = ParseNumber("0x" + digits.substr(i, 2), 0, 255);
      if (!value) return std::nullopt;
      bytes.push_back(static_cast<uint8_t>(*value));
    }
  }
  return bytes;
}

Item ByteItem(std::string name, std::string help, uint8_t* field) {
  return FieldItem(std::move(name), std::move(help), field, 0, 255);
}

Item WordItem(std::string name, std::string help, uint16_t* field) {
  return FieldItem(std::move(name), std::move(help), field, 0, 65535);
}

Item SignedByteItem(std::string name, std::string help, int8_t* field) {
  return FieldItem(std::move(name), std::move(help), field, -128, 127);
}

Item SignedWordItem(std::string name, std::string help, int16_t* field) {
  return FieldItem(std::move(name), std::move(help), field, -32768, 32767);
}

Item ReadOnlyItem(std::string name, std::string help, std::function<std::string()> value,
                  bool showDefault) {
  Item item;
  item.name = std::move(name);
  item.help = std::move(help);
  // The function runs at each get, so the item shows the current value. The setter stays empty,
  // which marks the item as read-only.
  item.get = [value = std::move(value)](const Words&) { return value(); };
  item.showDefault = showDefault;
  return item;
}

Item WithAfterSet(Item item, std::function<void()> after) {
  // The old setter is moved into the new one, so the item passed in must have a setter.
  item.set = [set = std::move(item.set), after = std::move(after)](const Words& args) {
    std::string reply = set(args);
    // Success is judged by the reply text alone, so a setter has to report failure through Error,
    // or the action runs anyway.
    if (!IsError(reply)) after();
    return reply;
  };
  return item;
}

}  // namespace kavrel::sim
