// SPDX-License-Identifier: MIT
#include "value_text.h"

namespace kavrel::ui {

namespace vocab = kavrel::vocabulary;

const char* const kUndefined = "Undefined";
const char* const kReadFailed = "?";

ValueText From(const vocab::Format& format) {
  // Holds a reference, so the format must outlive the returned function.
  return [&format](int value) { return vocab::Render(format, value); };
}

TextList Items(const vocab::Format& format) { return TextList(format.texts.begin(), format.texts.end()); }

TextList NumberItems(int first, int last) {
  TextList items;
  // Both ends are included: 3 and 5 give "3", "4", "5"; first above last gives an empty list.
  for (int n = first; n <= last; ++n) items.push_back(std::to_string(n));
  return items;
}

ValueText Table(TextList texts) {
  // The function owns its copy of the texts. With three of them, 0 to 2 are found, while -1 and 3
  // give kUndefined.
  return [texts = std::move(texts)](int value) {
    if (value < 0 || value >= static_cast<int>(texts.size())) return std::string(kUndefined);
    return texts[static_cast<size_t>(value)];
  };
}

ValueText Format(const char* format) {
  // Only the pointer is kept, so pass a string literal or one that lives as long.
  return [format](int value) {
    return vocab::Render(vocab::Format{vocab::Format::kNumber, {}, {}, format}, value);
  };
}

}  // namespace kavrel::ui
