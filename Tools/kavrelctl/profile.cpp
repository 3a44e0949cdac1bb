// SPDX-License-Identifier: MIT
#include "profile.h"

#include <algorithm>
#include <utility>

#include "suggest.h"
#include "vocabulary.h"

namespace kavrelctl {

namespace {

using kavrel::catalogue::ControllerKey;
using kavrel::catalogue::kControllerCount;

// This order is also the order in which ProfileDocument writes the controllers.
const Controller kControllers[kControllerCount] = {Controller::kMainBoard, Controller::kPse,
                                                   Controller::kBatteryModule};

// "/mainboard/wifi": a JSON Pointer, "~" and "/" escaped.
std::string Pointer(const std::string& parent, const std::string& key) {
  std::string escaped;
  // Each character is replaced once, so the "~" of a new "~1" is not escaped again: "a/b~c"
  // becomes "a~1b~0c".
  for (const char c : key) escaped += c == '~' ? "~0" : c == '/' ? "~1" : std::string(1, c);
  return parent + "/" + escaped;
}

// Items are compared by address, so the argument must be the catalogue's own object and not a
// copy. An item outside the setting order gets the length of the list and sorts last.
size_t SettingRank(const Item& item) {
  const std::vector<const Item*> order = kavrel::catalogue::SettingOrder();
  return static_cast<size_t>(std::find(order.begin(), order.end(), &item) - order.begin());
}

// The entry of the item and index, added in setting order when new.
ProfileEntry& EntryFor(Profile& profile, const Item& item, int index, const std::string& place) {
  const auto before = [&](const ProfileEntry& entry) {
    const size_t rank = SettingRank(*entry.item);
    const size_t itemRank = SettingRank(item);
    return rank < itemRank || (rank == itemRank && entry.index < index);
  };
  // The entries are already sorted by rank and then index, so the first one that is not before the
  // new one marks its place. With sim 1 and sim 3 present, sim 2 goes in front of sim 3.
  auto at = std::find_if_not(profile.entries.begin(), profile.entries.end(), before);
  // An existing entry is returned unchanged, so its place still names the source of its first
  // value, even when --set later replaces that value.
  if (at != profile.entries.end() && at->item == &item && at->index == index) return *at;
  ProfileEntry entry;
  entry.item = &item;
  entry.index = index;
  entry.place = place;
  // The insertion may move the other entries: a reference returned by an earlier call must not be
  // used after this one.
  return *profile.entries.insert(at, entry);
}

std::vector<std::string> ProfileItemNames(Controller controller) {
  std::vector<std::string> names;
  for (const Item* item : kavrel::catalogue::SettingOrder()) {
    if (item->controller == controller) names.push_back(item->key);
  }
  return names;
}

std::vector<std::string> FieldKeys(const Item& item) {
  std::vector<std::string> keys;
  for (const Field& field : item.fields) keys.push_back(field.key);
  return keys;
}

// A value as set would take it: a text, a whole number, or true/false for a switch.
std::optional<std::string> ValueWord(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  // Only whole numbers pass: 2 becomes "2", while 2.5, null, arrays and objects end in nullopt and
  // are reported by Fields.
  if (value.is_number_integer()) return std::to_string(value.get<long long>());
  if (value.is_boolean()) return std::string(value.get<bool>() ? "true" : "false");
  return std::nullopt;
}

// Checks a profile and collects every problem instead of stopping at the first. Read walks a
// document down from controller to item, index and field and fills profile_; Assignment takes one
// --set text and changes the caller's profile. Both end in Value, so a file and an override pass
// the same checks on field and value. The problem list belongs to the caller and must outlive the
// reader.
class ProfileReader {
 public:
  // prefix: "FILE: " before each problem of a file, nothing for --set.
  ProfileReader(std::string prefix, std::vector<std::string>* problems)
      : prefix_(std::move(prefix)), problems_(problems) {}

  Profile Read(const Json& document) {
    if (!document.is_object()) {
      Problem("", "not a profile: a JSON object with \"" + std::string(kProfileVersionKey) + "\": " +
                      std::to_string(kProfileVersion) + " is expected");
      return profile_;
    }
    // A missing or wrong version is noted but does not end the reading, so the user sees the other
    // problems in the same run.
    Version(document);
    for (auto member = document.begin(); member != document.end(); ++member) {
      const std::string place = Pointer("", member.key());
      // Already checked by Version; without this skip it would be reported as an unknown key.
      if (member.key() == kProfileVersionKey) continue;
      if (member.key() == kExportedFromKey) {
        ExportedFrom(*member, place);
      } else if (member.key() == kSaveKey) {
        Save(*member, place);
      } else if (const std::optional<Controller> controller = ControllerNamed(member.key())) {
        ControllerItems(*controller, *member, place);
      } else {
        Problem(place, "unknown key; a profile holds " + std::string(kProfileVersionKey) + ", " + kExportedFromKey +
                           ", " + kSaveKey + " and the controllers mainboard, pse and battery-module");
      }
    }
    return profile_;
  }

  // ITEM[.INDEX].FIELD=VALUE
  void Assignment(Profile& profile, const std::string& assignment) {
    const std::string place = "--set " + assignment;
    const size_t equals = assignment.find('=');
    // Without an equals sign this is the whole text; that case is refused below, before equals is
    // used as a position.
    const std::string path = assignment.substr(0, equals);
    const Item* item = nullptr;
    for (const Item* candidate : kavrel::catalogue::SettingOrder()) {
      const std::string key = candidate->key;
      // The key must be followed by a dot, so "wifi" does not match "wifi2.power". When several
      // keys fit, the longest wins, whatever the order of the catalogue.
      if (path.size() > key.size() && path.compare(0, key.size(), key) == 0 && path[key.size()] == '.' &&
          (item == nullptr || key.size() > std::string(item->key).size())) {
        item = candidate;
      }
    }
    if (equals == std::string::npos || item == nullptr) {
      Problem(place, "expected ITEM.FIELD=VALUE (ITEM.INDEX.FIELD=VALUE for an item with an index) with an item a "
                    "profile holds" + DidYouMean(path.substr(0, path.find('.')), ItemNames(true)));
      return;
    }
    // "sim.2.sim=SIM Card 2" has the path "sim.2.sim". Cutting the key "sim" and its dot leaves
    // "2.sim", which gives index 2 and field "sim"; the value is all that follows the first equals
    // sign and may hold further ones.
    std::string rest = path.substr(std::string(item->key).size() + 1);
    int index = 0;
    if (item->index.Used()) {
      const size_t dot = rest.find('.');
      // A missing index, one that is no number and one out of range all give nullopt, and so the
      // same message.
      const std::optional<int> number =
          dot == std::string::npos ? std::nullopt : ParseInteger(rest.substr(0, dot), item->index.lo, item->index.hi);
      if (!number) {
        Problem(place, IndexProblem(*item));
        return;
      }
      index = *number;
      rest = rest.substr(dot + 1);
    }
    Value(profile, *item, index, rest, assignment.substr(equals + 1), place);
  }

 private:
  void Problem(const std::string& place, const std::string& text) {
    // A problem in a file reads "fleet.json: /save: expected true or false". An empty place, used
    // for the document as a whole, leaves out the middle part.
    problems_->push_back(prefix_ + (place.empty() ? "" : place + ": ") + text);
  }

  void Version(const Json& document) {
    const std::string place = Pointer("", kProfileVersionKey);
    // Tested first because operator[] on a const document requires the key to exist.
    if (!document.contains(kProfileVersionKey)) {
      Problem(place, "missing: a profile starts with \"" + std::string(kProfileVersionKey) + "\": " +
                         std::to_string(kProfileVersion));
    } else if (document[kProfileVersionKey] != kProfileVersion) {
      Problem(place, "version " + document[kProfileVersionKey].dump() + " is not one this kavrelctl reads (" +
                         std::to_string(kProfileVersion) + ")");
    }
  }

  void Save(const Json& value, const std::string& place) {
    if (!value.is_boolean()) return Problem(place, "expected true or false");
    profile_.save = value.get<bool>();
  }

  void ExportedFrom(const Json& versions, const std::string& place) {
    if (!versions.is_object()) return Problem(place, "expected an object of firmware versions by item");
    for (auto member = versions.begin(); member != versions.end(); ++member) {
      const Item* item = kavrel::catalogue::Find(member.key());
      const std::string at = Pointer(place, member.key());
      // Find also knows items that are not firmware versions; those are refused here like unknown
      // names.
      if (item == nullptr || !item->firmwareVersion) {
        Problem(at, "not a firmware version this kavrelctl knows");
      } else if (!member->is_string()) {
        Problem(at, "expected the version's text");
      } else {
        profile_.exportedFrom.emplace_back(item, member->get<std::string>());
      }
    }
  }

  static std::optional<Controller> ControllerNamed(const std::string& key) {
    for (const Controller controller : kControllers) {
      if (key == ControllerKey(controller)) return controller;
    }
    return std::nullopt;
  }

  void ControllerItems(Controller controller, const Json& items, const std::string& place) {
    if (!items.is_object()) return Problem(place, "expected an object of items");
    for (auto member = items.begin(); member != items.end(); ++member) {
      const std::string at = Pointer(place, member.key());
      const Item* item = kavrel::catalogue::Find(member.key());
      // The checks go from general to specific: is the name known, may a profile hold it, is it
      // under the right controller. So "belongs under" is said only of an item that would be
      // accepted there.
      if (item == nullptr) {
        Problem(at, "unknown item" + DidYouMean(member.key(), ProfileItemNames(controller)));
      } else if (!item->profile) {
        Problem(at, "not a setting that a profile holds");
      } else if (item->controller != controller) {
        Problem(at, "belongs under " + std::string(ControllerKey(item->controller)));
      } else if (item->index.Used()) {
        Indexed(*item, *member, at);
      } else {
        // Index 0 stands for an item that takes none, as in ProfileEntry.
        Fields(*item, 0, *member, at);
      }
    }
  }

  static std::string IndexProblem(const Item& item) {
    return std::string("give the ") + item.index.name + ", a number from " + std::to_string(item.index.lo) + " to " +
           std::to_string(item.index.hi);
  }

  void Indexed(const Item& item, const Json& byIndex, const std::string& place) {
    if (!byIndex.is_object()) {
      return Problem(place, std::string("expected an object of fields by ") + item.index.name + " number");
    }
    for (auto member = byIndex.begin(); member != byIndex.end(); ++member) {
      const std::string at = Pointer(place, member.key());
      const std::optional<int> index = ParseInteger(member.key(), item.index.lo, item.index.hi);
      if (!index) {
        Problem(at, IndexProblem(item));
      } else {
        Fields(item, *index, *member, at);
      }
    }
  }

  void Fields(const Item& item, int index, const Json& fields, const std::string& place) {
    if (!fields.is_object()) return Problem(place, "expected an object of values by field");
    // An empty object passes without a problem and adds no entry, since entries are made only in
    // Value.
    for (auto member = fields.begin(); member != fields.end(); ++member) {
      const std::string at = Pointer(place, member.key());
      const std::optional<std::string> word = ValueWord(*member);
      if (!word) {
        Problem(at, "expected a value as kavrelctl set takes it, as text");
        // Only this field is dropped; the remaining ones are still checked and reported.
        continue;
      }
      Value(profile_, item, index, member.key(), *word, at);
    }
  }

  void Value(Profile& profile, const Item& item, int index, const std::string& fieldKey, const std::string& word,
             const std::string& place) {
    const auto field = std::find_if(item.fields.begin(), item.fields.end(),
                                    [&](const Field& candidate) { return candidate.key == fieldKey; });
    if (field == item.fields.end()) {
      return Problem(place, "unknown field of " + std::string(item.key) + DidYouMean(fieldKey, FieldKeys(item)));
    }
    const std::optional<int> value = ParseTyped(*field->format, word);
    if (!value) {
      return Problem(place, "bad value \"" + word + "\" for " + field->key + ": expected " + Allowed(*field->format) +
                               DidYouMean(word, TypedChoices(*field->format)));
    }
    // Reached only when field and value are both good, so a refused value never leaves an empty
    // entry behind.
    ProfileEntry& entry = EntryFor(profile, item, index, prefix_ + place);
    // The position of the field in the item is its position in values: the second field goes to
    // values[1]. A value already there is overwritten, so the last assignment wins.
    entry.values[field - item.fields.begin()] = *value;
  }

  std::string prefix_;
  std::vector<std::string>* problems_;
  Profile profile_;
};

}  // namespace

Profile ReadProfile(const Json& document, const std::string& name, std::vector<std::string>* problems) {
  // Read returns a copy of the profile, so the result outlives this temporary reader.
  return ProfileReader(name + ": ", problems).Read(document);
}

// Call it after ReadProfile, so that the override replaces what the file says. A refused
// assignment leaves the profile as it was.
void Override(Profile& profile, const std::string& assignment, std::vector<std::string>* problems) {
  ProfileReader("", problems).Assignment(profile, assignment);
}

const ProfileEntry* WatchdogStart(const Profile& profile) {
  for (const ProfileEntry& entry : profile.entries) {
    if (!entry.item->startsWatchdog) continue;
    for (const std::optional<int>& value : entry.values) {
      // A field the profile does not give counts as 0. The returned pointer leads into
      // profile.entries and is valid only while that vector is unchanged.
      if (value.value_or(0) != 0) return &entry;
    }
  }
  return nullptr;
}

Json ProfileDocument(const Profile& profile) {
  Json document = {{kProfileVersionKey, kProfileVersion}};
  Json versions = Json::object();
  for (const auto& [item, text] : profile.exportedFrom) versions[item->key] = text;
  // Written even when no version is known, then as an empty object, which ExportedFrom accepts.
  document[kExportedFromKey] = versions;
  if (profile.save) document[kSaveKey] = true;
  for (const Controller controller : kControllers) {
    Json items = Json::object();
    for (const ProfileEntry& entry : profile.entries) {
      if (entry.item->controller != controller) continue;
      Json fields = Json::object();
      for (size_t i = 0; i < entry.item->fields.size(); ++i) {
        const Field& field = entry.item->fields[i];
        // Fields without a value are left out rather than written as null, which ValueWord would
        // refuse when the file is read back.
        if (entry.values[i]) fields[field.key] = Render(*field.format, *entry.values[i]);
      }
      if (entry.item->index.Used()) {
        // The first access creates the item's object and later indexes join it, so sim 1 and sim 2
        // become the members "1" and "2" under "sim".
        items[entry.item->key][std::to_string(entry.index)] = fields;
      } else {
        items[entry.item->key] = fields;
      }
    }
    // A controller without entries gets no key at all.
    if (!items.empty()) document[ControllerKey(controller)] = items;
  }
  return document;
}

std::string EntryName(const ProfileEntry& entry) {
  return entry.item->index.Used() ? std::string(entry.item->key) + " " + std::to_string(entry.index)
                                  : std::string(entry.item->key);
}

}  // namespace kavrelctl
