// SPDX-License-Identifier: MIT
// The catalogue's rules that every front end relies on: unique keys, profile
// items that can be read and set, line routes that cover every field, and
// metrics that kavreld can poll.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "catalogue.h"

namespace {

using kavrel::catalogue::Item;
using kavrel::catalogue::Items;

TEST(CatalogueTest, KeysAreUniqueAndGroupsKnown) {
  std::set<std::string> groups;
  for (const auto& group : kavrel::catalogue::Groups()) groups.insert(group.id);
  std::set<std::string> keys;
  for (const auto& action : kavrel::catalogue::Actions()) EXPECT_TRUE(keys.insert(action.key).second) << action.key;
  for (const Item& item : Items()) {
    SCOPED_TRACE(item.key);
    EXPECT_TRUE(keys.insert(item.key).second) << "item key used twice";
    EXPECT_EQ(groups.count(item.group), 1u) << item.group;
    std::set<std::string> fields;
    for (const auto& field : item.fields) EXPECT_TRUE(fields.insert(field.key).second) << field.key;
    EXPECT_LE(item.fields.size(), kavrel::catalogue::kMaxFields);
  }
}

TEST(CatalogueTest, ProfileAndDisruptiveItemsCanBeSet) {
  for (const Item& item : Items()) {
    SCOPED_TRACE(item.key);
    if (item.profile) {
      EXPECT_TRUE(item.get != nullptr && item.set != nullptr) << "a profile item is read and set";
    }
    if (item.disruptive) {
      EXPECT_NE(item.set, nullptr);
    }
  }
  for (const char* key : {"watchdog", "watchdog-timeout", "low-voltage", "delay", "battery.delay"}) {
    ASSERT_NE(kavrel::catalogue::Find(key), nullptr) << key;
    EXPECT_TRUE(kavrel::catalogue::Find(key)->disruptive) << key << " can cut power or reset the machine";
  }
}

// Programs outside C++ call these exports by name and map their values to
// the fields by these words.
TEST(CatalogueTest, ReadsAndSettingsNameTheirExportAndEveryField) {
  for (const Item& item : Items()) {
    SCOPED_TRACE(item.key);
    for (const auto* call : {&item.get.via, &item.set.via}) {
      if (call->name == nullptr) continue;
      if (call->values.empty()) continue;  // the fields, in order
      for (const auto& field : item.fields) {
        EXPECT_EQ(std::count(call->values.begin(), call->values.end(), field.key), 1) << call->name << " " << field.key;
      }
    }
    EXPECT_EQ(item.get == nullptr, item.get.via.name == nullptr);
    EXPECT_EQ(item.set == nullptr, item.set.via.name == nullptr);
  }
}

// Every profile item is set once; a watchdog's time-out goes before its
// enable and a wake-up time before the wake-up, so neither starts with an old
// value.
TEST(CatalogueTest, SettingOrderHoldsEveryProfileItemOnceAfterWhatItNeeds) {
  const std::vector<const Item*> order = kavrel::catalogue::SettingOrder();
  std::vector<std::string> keys;
  for (const Item* item : order) keys.push_back(item->key);
  size_t profileItems = 0;
  for (const Item& item : Items()) {
    SCOPED_TRACE(item.key);
    profileItems += item.profile ? 1 : 0;
    EXPECT_EQ(std::count(keys.begin(), keys.end(), item.key), item.profile ? 1 : 0);
    if (item.setAfter == nullptr) continue;
    const auto earlier = std::find(keys.begin(), keys.end(), std::string(item.setAfter));
    ASSERT_NE(earlier, keys.end()) << "set after an item no profile sets: " << item.setAfter;
    EXPECT_EQ(earlier + 1, std::find(keys.begin(), keys.end(), item.key));
  }
  EXPECT_EQ(order.size(), profileItems);
  for (const auto& [first, then] : {std::pair{"watchdog-timeout", "watchdog"}, std::pair{"alarm", "rtc-wakeup"}}) {
    EXPECT_LT(std::find(keys.begin(), keys.end(), first), std::find(keys.begin(), keys.end(), then)) << then;
  }
}

// A profile records each controller's firmware version, starting the
// watchdog needs leave, and --save finds the flash of both controllers that
// keep settings.
TEST(CatalogueTest, ProfileFlagsNameTheItemsTheyConcern) {
  std::vector<std::string> versions;
  std::vector<std::string> watchdogs;
  for (const Item& item : Items()) {
    if (item.firmwareVersion) versions.push_back(item.key);
    if (item.startsWatchdog) watchdogs.push_back(item.key);
  }
  EXPECT_EQ(versions, (std::vector<std::string>{"mcu-version", "battery.mcu-version", "poe.version"}));
  EXPECT_EQ(watchdogs, std::vector<std::string>{"watchdog"});
  using kavrel::catalogue::Controller;
  using kavrel::catalogue::FlashWriter;
  ASSERT_NE(FlashWriter(Controller::kMainBoard), nullptr);
  EXPECT_STREQ(FlashWriter(Controller::kMainBoard)->key, "save");
  ASSERT_NE(FlashWriter(Controller::kBatteryModule), nullptr);
  EXPECT_STREQ(FlashWriter(Controller::kBatteryModule)->key, "battery.save");
  EXPECT_EQ(FlashWriter(Controller::kPse), nullptr);
}

TEST(CatalogueTest, RoutesCoverEveryFieldAndMetricsArePolled) {
  std::set<std::string> series;
  for (const Item& item : Items()) {
    SCOPED_TRACE(item.key);
    bool measured = false;
    for (const auto& field : item.fields) {
      for (const auto& metric : field.metrics) {
        measured = true;
        const std::string labelValue = item.index.Used() ? "index" : metric.labelValue;
        EXPECT_TRUE(series.insert(std::string(metric.name) + "/" + labelValue).second)
            << metric.name << " fed twice";
        EXPECT_EQ(metric.label == nullptr, labelValue.empty()) << metric.name;
      }
    }
    if (item.route.row != nullptr) {
      EXPECT_EQ(item.route.slices.size(), item.fields.size());
    }
    if (measured) {
      EXPECT_NE(item.route.row, nullptr);
      EXPECT_NE(item.route.pollGroup, nullptr);
    }
  }
}

}  // namespace
