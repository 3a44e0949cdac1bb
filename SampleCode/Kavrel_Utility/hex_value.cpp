// SPDX-License-Identifier: MIT
#include "hex_value.h"

#include <cctype>
#include <cstring>

namespace kavrel::ui {

unsigned HexValue(const std::string& text) {
  static const char kDigits[] = "0123456789ABCDEF";
  unsigned value = 0;
  for (const char character : text) {
    const char* digit =
        character == '\0' ? nullptr : std::strchr(kDigits, std::toupper(static_cast<unsigned char>(character)));
    value = value * 16 + static_cast<unsigned>(digit ? digit - kDigits : 0);
  }
  return value;
}

}  // namespace kavrel::ui
