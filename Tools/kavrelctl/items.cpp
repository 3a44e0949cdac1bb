// SPDX-License-Identifier: MIT
#include "items.h"

#include "suggest.h"

namespace kavrelctl {

// Returns a pointer into the catalogue's own list, or nullptr when no key matches; the first match
// wins, so the caller must test before use.
const Item* FindItem(const std::string& name) {
  for (const Item& item : Items()) {
    if (SameWord(name, item.key)) return &item;
  }
  return nullptr;
}

const Action* FindAction(const std::string& name) {
  for (const Action& action : Actions()) {
    if (SameWord(name, action.key)) return &action;
  }
  return nullptr;
}

std::vector<std::string> ItemNames(bool settable) {
  std::vector<std::string> names;
  for (const Item& item : Items()) {
    // An item with both functions is listed for either value of settable.
    if (settable ? item.set != nullptr : item.get != nullptr) names.push_back(item.key);
  }
  return names;
}

std::vector<std::string> FamilyNames(const std::string& family) {
  const std::string prefix = family + ".";
  std::vector<std::string> names;
  const auto add = [&](const std::string& name) {
    // The dot in prefix keeps a longer family name from matching. A name shorter than prefix
    // compares unequal, and letter case counts here, unlike in the Find functions.
    if (name.compare(0, prefix.size(), prefix) == 0) names.push_back(name.substr(prefix.size()));
  };
  for (const Item& item : Items()) add(item.key);
  for (const Action& action : Actions()) add(action.key);
  return names;
}

const Field* FindField(const Item& item, const std::string& key) {
  for (const Field& field : item.fields) {
    if (SameWord(key, field.key)) return &field;
  }
  return nullptr;
}

}  // namespace kavrelctl
