// SPDX-License-Identifier: MIT
// The text of a PoE port's link status byte: the detection result, ", ",
// then the classification result.
#pragma once

#include <string>

namespace kavrel::ui {

// Bits 0-2 detection, bits 4-6 classification; bits 3 and 7 are ignored.
std::string PoeLinkStatusText(int status);

}  // namespace kavrel::ui
