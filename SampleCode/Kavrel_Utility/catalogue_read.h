// SPDX-License-Identifier: MIT
// Reads of the controller's catalogue items. A page names the item once and,
// for each display field, which of the item's fields it shows; the item's
// getter makes the query and the field's format gives the text. The page
// keeps its control numbers, its failure texts and the order of its reads:
//
//   ReadItem("frequency", {ShowField(kInputFrequency, "frequency", "? Hz")})
//   ReadItem("wwan", {ShowField(kWwan1, "wwan1").Into(kWwan1Selector), ...})
//   ReadItem("sim", module, {ShowField(kSim1, "sim").Into(kSim1Selector)})
//
// A key that the catalogue does not know is a mistake in the page and throws
// std::logic_error while the page is built.
#pragma once

#include <functional>
#include <vector>

#include "config_page.h"

namespace kavrel::ui {

// One field of a catalogue item and the display field that shows it.
struct FieldShown {
  const char* field;  // the field's key in the item
  Output output;      // its value and text come from the field

  FieldShown Into(int selector, int offset = 0) const { return {field, output.Into(selector, offset)}; }
};

inline FieldShown ShowField(int control, const char* field, const char* failure = kReadFailed) {
  return {field, Show(control, 0, {}, failure)};
}

using ReadDone = std::function<void(const Values& values)>;

// The item read with its getter; then runs after a good read.
Read ReadItem(const char* item, std::vector<FieldShown> shown, ReadDone then = {});
// An item that takes a module or port number, read for that number.
Read ReadItem(const char* item, int index, std::vector<FieldShown> shown);

// The item's getter on its own, for reads outside a page's tables.
Query AskItem(const char* item);

// The text of one of an item's fields, for a page whose query gives the
// value in another shape than the item's getter.
ValueText FieldText(const char* item, const char* field);

}  // namespace kavrel::ui
