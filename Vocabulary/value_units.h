// SPDX-License-Identifier: MIT
// The unit of a measured value: the library reports whole numbers in its own
// steps (millivolts, watts, seconds); a unit says what a value means and how
// it reads in that unit.
#pragma once

#include "value_formats.h"

namespace kavrel::vocabulary {

struct Unit {
  const char* symbol;  // "V", "W", "°C", "s"
  int divisor;         // the library's steps per unit: 1000 for millivolts read as volts
};

namespace units {
extern const Unit kVolts, kHertz, kSeconds, kCelsius, kPercent, kMilliamps, kWatts;
// Base units of metrics: milliamps read as amperes, a percentage as a ratio,
// the accelerometer's counts as standard gravity (256 counts per g in the
// sensor's reset data format, +-2 g at 10 bits).
extern const Unit kAmperes, kRatio, kStandardGravity;
}  // namespace units

// The unit a format's values always carry, or null when the format alone does
// not say (plain numbers, versions, codes, clock fields).
const Unit* UnitOf(const Format& format);

// The value in its unit: 12300 millivolts read as 12.3 volts.
double InUnit(const Unit& unit, int raw);

}  // namespace kavrel::vocabulary
