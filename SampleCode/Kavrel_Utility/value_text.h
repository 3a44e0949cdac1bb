// SPDX-License-Identifier: MIT
// How a page turns a value the controller reported into the text of a field:
// the texts themselves are the shared vocabulary's (value_formats.h).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "value_formats.h"

namespace kavrel::ui {

// Texts are UTF-8.
using ValueText = std::function<std::string(int value)>;
using TextList = std::vector<std::string>;

// Shown for a value outside a field's table, negative values included.
extern const char* const kUndefined;
// Shown in a field whose read failed, unless the page gives its own text.
extern const char* const kReadFailed;

// The value's text in one of the vocabulary's formats.
ValueText From(const vocabulary::Format& format);
// A table format's texts, as a selector's items.
TextList Items(const vocabulary::Format& format);
// The numbers first..last as a selector's items.
TextList NumberItems(int first, int last);

// The text at the value's position; "Undefined" for any other value.
ValueText Table(TextList texts);
// A printf format with one int, such as "%d Sec" or "KRL4N%02d".
ValueText Format(const char* format);

}  // namespace kavrel::ui
