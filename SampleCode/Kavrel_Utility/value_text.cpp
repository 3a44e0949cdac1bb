// SPDX-License-Identifier: MIT
#include "value_text.h"

namespace kavrel::ui {

namespace vocab = kavrel::vocabulary;

const char* const kUndefined = "Undefined";
const char* const kReadFailed = "?";

ValueText From(const vocab::Format& format) {
  return [&format](int value) { return QString::fromStdString(vocab::Render(format, value)); };
}

QStringList Items(const vocab::Format& format) {
  QStringList items;
  for (const char* text : format.texts) items << QString::fromUtf8(text);
  return items;
}

QStringList NumberItems(int first, int last) {
  QStringList items;
  for (int n = first; n <= last; ++n) items << QString::number(n);
  return items;
}

ValueText Table(QStringList texts) {
  return [texts = std::move(texts)](int value) {
    if (value < 0 || value >= texts.size()) return QString::fromLatin1(kUndefined);
    return texts[value];
  };
}

ValueText Format(const char* format) {
  return [format](int value) {
    return QString::fromStdString(vocab::Render(vocab::Format{vocab::Format::kNumber, {}, {}, format}, value));
  };
}

}  // namespace kavrel::ui
