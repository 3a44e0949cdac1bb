// SPDX-License-Identifier: MIT
#include "catalogue.h"

#include <cstdio>
#include <ctime>

#include "Kavrel.h"

namespace kavrel::catalogue {

// Answers questions about the catalogue's tables: the text of a value, the item behind a key, the
// order in which a profile's items are set, and the action that stores settings. The lookups scan
// Items() and Actions() from the front and return pointers into those vectors, so the first match
// wins. The controller's clock is set here too, which the wake-up time's setter in items.cpp needs
// done first.
const char* ControllerKey(Controller controller) {
  switch (controller) {
    case Controller::kMainBoard: return "mainboard";
    case Controller::kPse: return "pse";
    case Controller::kBatteryModule: return "battery-module";
  }
  return "unknown";
}

const char* MetricTypeName(MetricType) { return "gauge"; }

const Unit* UnitOf(const Field& field) { return field.unit != nullptr ? field.unit : vocabulary::UnitOf(*field.format); }

bool UnitAppended(const Field& field) {
  return field.unit != nullptr && vocabulary::UnitOf(*field.format) == nullptr;
}

std::string Text(const Field& field, int value) {
  const std::string text = vocabulary::Render(*field.format, value);
  return UnitAppended(field) ? text + " " + field.unit->symbol : text;
}

std::string Numbered(const char* pattern, int number) {
  char text[64];
  std::snprintf(text, sizeof text, pattern, number);
  return text;
}

std::string Index::Key(int i) const { return Numbered(key, i); }
std::string Index::Label(int i) const { return Numbered(label, i); }

const Item* Find(const std::string& key) {
  for (const Item& item : Items()) {
    if (key == item.key) return &item;
  }
  return nullptr;
}

namespace {

// Works depth first: an item goes in before the items whose setAfter names it, and each of those
// brings its own followers, so watchdog-timeout is followed at once by watchdog. The recursion
// ends as long as keys are unique and SettingOrder starts only from items without a setAfter.
void AppendWithFollowers(const Item& item, std::vector<const Item*>& order) {
  order.push_back(&item);
  for (const Item& next : Items()) {
    if (next.profile && next.setAfter != nullptr && item.key == std::string(next.setAfter)) {
      AppendWithFollowers(next, order);
    }
  }
}

}  // namespace

std::vector<const Item*> SettingOrder() {
  std::vector<const Item*> order;
  for (const Item& item : Items()) {
    if (item.profile && item.setAfter == nullptr) AppendWithFollowers(item, order);
  }
  return order;
}

const Action* FlashWriter(Controller controller) {
  for (const Action& action : Actions()) {
    if (action.writesFlash && action.controller == controller) return &action;
  }
  return nullptr;
}

int SetControllerClockToLocalTime() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  return SetRTCTimer(local.tm_hour, local.tm_min, local.tm_sec);
}

}  // namespace kavrel::catalogue
