// SPDX-License-Identifier: MIT
#include "value_units.h"

namespace kavrel::vocabulary {

namespace units {
// Ties formats to the units their values are read in and scales raw counts to them. UnitOf matches
// by address, so only the listed format objects themselves have a unit. Watts, amperes, the ratio
// and standard gravity stand in no entry, so UnitOf never returns them.
const Unit kVolts{"V", 1000};
const Unit kHertz{"Hz", 1};
const Unit kSeconds{"s", 1};
const Unit kCelsius{"\u00b0C", 1};
const Unit kPercent{"%", 1};
const Unit kMilliamps{"mA", 1};
const Unit kWatts{"W", 1};
const Unit kAmperes{"A", 1000};
const Unit kRatio{"", 100};
const Unit kStandardGravity{"g", 256};
}  // namespace units

const Unit* UnitOf(const Format& format) {
  struct FormatUnit {
    const Format* format;
    const Unit* unit;
  };
  static const FormatUnit kFormatUnits[] = {
      {&formats::kMillivolts, &units::kVolts},   {&formats::kHertz, &units::kHertz},
      {&formats::kWatchdogTimeout, &units::kSeconds}, {&formats::kSeconds, &units::kSeconds},
      {&formats::kCelsius, &units::kCelsius},    {&formats::kPercent, &units::kPercent},
      {&formats::kMilliamps, &units::kMilliamps},
  };
  for (const FormatUnit& entry : kFormatUnits) {
    if (entry.format == &format) return entry.unit;
  }
  return nullptr;
}

// The cast must come before the division: 12300 / 1000 in integers would give 12, not 12.3.
double InUnit(const Unit& unit, int raw) { return static_cast<double>(raw) / unit.divisor; }

}  // namespace kavrel::vocabulary
