// SPDX-License-Identifier: MIT
#include "catalogue_read.h"

#include <stdexcept>
#include <string>

#include "catalogue.h"

namespace kavrel::ui {

namespace {

// Turns a catalogue key and a list of display fields into a Read that a page can run later.
// ItemRead looks up the item, finds each field's position and text format, and adds the item's
// getter as the query; the public functions are short ways into these steps. Unknown keys and bad
// indexes throw while the Read is being built, before any query runs.
static_assert(catalogue::kMaxFields <= std::tuple_size_v<Values>, "an item's fields fit in a query's values");

[[noreturn]] void Mistake(const std::string& what) { throw std::logic_error(what); }

const catalogue::Item& ItemOf(const char* key) {
  const catalogue::Item* item = catalogue::Find(key);
  if (item == nullptr) Mistake(std::string("no item \"") + key + "\" in the catalogue");
  return *item;
}

const catalogue::Field& FieldOf(const catalogue::Item& item, const char* key, int* position = nullptr) {
  for (size_t i = 0; i < item.fields.size(); ++i) {
    if (item.fields[i].key != key) continue;
    if (position != nullptr) *position = static_cast<int>(i);
    return item.fields[i];
  }
  Mistake(std::string("the catalogue's item \"") + item.key + "\" has no field \"" + key + "\"");
}

// index is the item's module or port number, 0 for an item without one.
Query Getter(const catalogue::Item& item, int index) {
  if (item.get == nullptr) Mistake(std::string("the catalogue's item \"") + item.key + "\" cannot be read");
  const bool indexed = item.index.Used();
  // An item with an index accepts lo to hi inclusive, one without accepts only 0.
  if (indexed ? index < item.index.lo || index > item.index.hi : index != 0) {
    Mistake(std::string("the catalogue's item \"") + item.key + "\" has no index " + std::to_string(index));
  }
  // Captures copies of the getter and the index, so the query does not refer back to the item.
  return [get = item.get, index](Values& values) { return get(index, values.data()); };
}

Read ItemRead(const char* key, int index, std::vector<FieldShown> shown, ReadDone then) {
  const catalogue::Item& item = ItemOf(key);
  std::vector<Output> outputs;
  for (FieldShown& field : shown) {
    Output& output = field.output;
    // FieldOf also stores the field's position as the output's place in Values: an item's third
    // field gets 2, whatever order the page lists its fields in.
    output.text = From(*FieldOf(item, field.field, &output.value).format);
    outputs.push_back(std::move(output));
  }
  return {Getter(item, index), std::move(outputs), std::move(then)};
}

}  // namespace

Read ReadItem(const char* key, std::vector<FieldShown> shown, ReadDone then) {
  return ItemRead(key, 0, std::move(shown), std::move(then));
}

Read ReadItem(const char* key, int index, std::vector<FieldShown> shown) {
  return ItemRead(key, index, std::move(shown), {});
}

Query AskItem(const char* key) { return Getter(ItemOf(key), 0); }

ValueText FieldText(const char* key, const char* field) { return From(*FieldOf(ItemOf(key), field).format); }

}  // namespace kavrel::ui
