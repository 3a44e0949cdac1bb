// SPDX-License-Identifier: MIT
// The catalogue's rules that every front end relies on: unique keys, profile
// items that can be read and set, line routes that cover every field, and
// metrics that kavreld can poll.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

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
    if (item.profile) EXPECT_TRUE(item.get != nullptr && item.set != nullptr) << "a profile item is read and set";
    if (item.disruptive) EXPECT_NE(item.set, nullptr);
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
    if (item.route.row != nullptr) EXPECT_EQ(item.route.slices.size(), item.fields.size());
    if (measured) {
      EXPECT_NE(item.route.row, nullptr);
      EXPECT_NE(item.route.pollGroup, nullptr);
    }
  }
}

}  // namespace
