// SPDX-License-Identifier: MIT
// The number a person types as hexadecimal, read the way the G-Sensor page
// reads its value field.
#pragma once

#include <string>

namespace kavrel::ui {

// Each character of text weighs 16 to the power of the places after it. A
// character that is not a hexadecimal digit (either case) adds nothing but
// keeps its place, so "0xFF" is 255, "G1" is 1 and "1G" is 16. No range
// check: the result wraps modulo 2^32, which leaves its low byte intact.
unsigned HexValue(const std::string& text);

}  // namespace kavrel::ui
