// SPDX-License-Identifier: MIT
// Settings profiles: the values of the catalogue's profile items in the words
// set takes, as a versioned JSON file grouped by controller (so that a machine
// without the battery module or the PoE controller can skip theirs), read and
// checked whole before anything is sent, or written from a controller.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "items.h"
#include "output.h"

namespace kavrelctl {

constexpr int kProfileVersion = 1;
constexpr const char* kProfileVersionKey = "kavrel-profile";
constexpr const char* kExportedFromKey = "exported-from";
constexpr const char* kSaveKey = "save";

// The values a profile gives for one item (and index): some or all fields.
struct ProfileEntry {
  const Item* item = nullptr;
  int index = 0;  // 0: the item takes none
  std::optional<int> values[kMaxFields];
  std::string place;  // where its first value came from: "FILE: /mainboard/wifi/power", "--set wifi.power=off"
};

struct Profile {
  std::vector<ProfileEntry> entries;  // in the catalogue's setting order
  // Firmware versions the profile was exported from: item key and text.
  std::vector<std::pair<const Item*, std::string>> exportedFrom;
  bool save = false;  // the file asks for the controller's flash to be written
};

// The profile in a parsed document; every problem as one line naming its
// place in the file ("FILE: /mainboard/wifi/power: bad value ..."). When
// there are problems the profile must not be used.
Profile ReadProfile(const Json& document, const std::string& name, std::vector<std::string>* problems);

// An override ITEM[.INDEX].FIELD=VALUE (--set), replacing or adding a value.
void Override(Profile& profile, const std::string& assignment, std::vector<std::string>* problems);

// The first entry that would start a watchdog (a value other than 0 where
// the catalogue says so), or null.
const ProfileEntry* WatchdogStart(const Profile& profile);

// The profile as a file holds it, each value in the words set takes.
Json ProfileDocument(const Profile& profile);

// The entry's key in the profile and in reports: "sim" and its index apart.
std::string EntryName(const ProfileEntry& entry);  // "wifi", "sim 2"

}  // namespace kavrelctl
