#include "value_text.h"

namespace kavrel::ui {

const char* const kUndefined = "Undefined";
const char* const kReadFailed = "?";

ValueText Table(QStringList texts) {
  return [texts = std::move(texts)](int value) {
    if (value < 0 || value >= texts.size()) return QString::fromLatin1(kUndefined);
    return texts[value];
  };
}

ValueText Format(const char* format) {
  return [format](int value) { return QString::asprintf(format, value); };
}

ValueText Volts() {
  return [](int millivolts) { return QString::asprintf("%2.1f V", millivolts / 1000.0); };
}

ValueText Letter() {
  return [](int value) { return QString(QChar(u'A' + value)); };
}

}  // namespace kavrel::ui
