// SPDX-License-Identifier: MIT
// The items of the utility's selectors where they are spelt otherwise than
// the values the controller reports (the item's position is the value sent).
#pragma once

#include "value_formats.h"

namespace kavrel::vocabulary::choices {

// Power-off and power-on delay codes 0..7.
extern const Format kDelayOff, kDelayOn;

}  // namespace kavrel::vocabulary::choices
