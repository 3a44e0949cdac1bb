// SPDX-License-Identifier: MIT
#include "state_filter.h"

#include <cmath>

namespace kavreld::telemetry {

namespace {
// Decimal readings in binary: 12.5 - 12.3 is a hair below 0.2.
constexpr double kRounding = 1e-9;
}  // namespace

// A change of up or of the number of values counts as movement before any reading is compared.
bool StateFilter::Moved(const Published& published, const GroupResult& result) {
  if (published.up != result.up || published.numbers.size() != result.values.size()) return true;
  for (const Value& value : result.values) {
    const auto last = published.numbers.find(value.reading);
    // The counts match here, so a reading that replaced another shows up as a missing key.
    if (last == published.numbers.end()) return true;
    const double move = std::fabs(value.number - last->second);
    // The test for a move above zero keeps an unchanged number from counting when the dead band is
    // 0.
    if (move > 0 && move + kRounding >= value.reading->deadBand) return true;
  }
  return false;
}

bool StateFilter::Admit(const GroupResult& result, Clock::time_point now) {
  const auto known = published_.find(result.group);
  const bool due = known == published_.end() || now - known->second.time >= fullStateInterval_ ||
                   Moved(known->second, result);
  if (!due) return false;
  // Updated only on admission, so slow drift adds up: with a dead band of 0.2, steps of 0.1 from
  // 12.0 pass at 12.2.
  Published& published = published_[result.group];
  published.up = result.up;
  published.numbers.clear();
  for (const Value& value : result.values) published.numbers[value.reading] = value.number;
  published.time = now;
  return true;
}

}  // namespace kavreld::telemetry
