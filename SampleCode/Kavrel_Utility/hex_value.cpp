// SPDX-License-Identifier: MIT
#include "hex_value.h"

namespace kavrel::ui {

unsigned HexValue(const QString& text) {
  static const QString kDigits = QStringLiteral("0123456789ABCDEF");
  unsigned value = 0;
  for (const QChar character : text) {
    const qsizetype digit = kDigits.indexOf(character.toUpper());
    value = value * 16 + static_cast<unsigned>(digit < 0 ? 0 : digit);
  }
  return value;
}

}  // namespace kavrel::ui
