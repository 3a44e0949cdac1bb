// SPDX-License-Identifier: MIT
#include "event_texts.h"

#include <iterator>

#include "event_bits.h"

namespace kavreld::telemetry {

namespace {

using kavrel::vocabulary::EventBit;

// Turns a report's kind and value into event names or texts by walking the vocabulary's tables.
// BitsOf picks the table and name prefix for a kind, Reports tests one entry against the value,
// and EventsOf collects the matches through a picker that yields names or texts. KnownEvents walks
// the same tables without a value, so its names agree with those of EventNames.
struct KindBits {
  const char* prefix;  // of the journal's event names
  const EventBit* bits;
  size_t count;
};

// The key's byte is a code, not a set of flags: only the whole value matches.
KindBits BitsOf(EventKind kind) {
  switch (kind) {
    case EventKind::kKey:
      // A single object passed as a table of one entry, so the loops need no special case for the
      // key.
      return {"", &kavrel::vocabulary::kSleepKey, 1};
    case EventKind::kAlarm:
      return {"alarm-", std::begin(kavrel::vocabulary::kSystemAlarmBits),
              std::size(kavrel::vocabulary::kSystemAlarmBits)};
    case EventKind::kBattery:
      return {"battery-", std::begin(kavrel::vocabulary::kBatteryAlarmBits),
              std::size(kavrel::vocabulary::kBatteryAlarmBits)};
  }
  // Reached only by a value outside the enumeration; the zero count keeps the loops from touching
  // the null pointer.
  return {"", nullptr, 0};
}

bool Reports(EventKind kind, const EventBit& bit, int value) {
  // With mask 4, a value of 5 reports a flag but not the key.
  return kind == EventKind::kKey ? value == bit.mask : (value & bit.mask) != 0;
}

// The name or the text of each event the value reports, in table order.
template <typename Pick>
std::vector<std::string> EventsOf(EventKind kind, int value, Pick pick) {
  const KindBits table = BitsOf(kind);
  std::vector<std::string> events;
  for (size_t i = 0; i < table.count; ++i) {
    // The picker also gets the table because names need its prefix; texts do without it.
    if (Reports(kind, table.bits[i], value)) events.push_back(pick(table, table.bits[i]));
  }
  return events;
}

std::string NameOf(const KindBits& table, const EventBit& bit) { return std::string(table.prefix) + bit.name; }

}  // namespace

const char* EventKindName(EventKind kind) {
  switch (kind) {
    case EventKind::kKey:
      return "key";
    case EventKind::kAlarm:
      return "alarm";
    case EventKind::kBattery:
      return "battery";
  }
  return "unknown";
}

std::vector<std::string> KnownEvents(EventKind kind) {
  const KindBits table = BitsOf(kind);
  std::vector<std::string> names;
  for (size_t i = 0; i < table.count; ++i) names.push_back(NameOf(table, table.bits[i]));
  return names;
}

std::vector<std::string> EventNames(EventKind kind, int value) { return EventsOf(kind, value, NameOf); }

std::vector<std::string> EventTexts(EventKind kind, int value) {
  return EventsOf(kind, value, [](const KindBits&, const EventBit& bit) { return std::string(bit.text); });
}

}  // namespace kavreld::telemetry
