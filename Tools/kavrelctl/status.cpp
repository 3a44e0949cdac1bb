// SPDX-License-Identifier: MIT
// status: every value the pages show, group by group. A failed item shows its
// failure and the rest still print; once a controller gives no reply, its
// remaining items are not asked again (each would wait out the time-out).
// Only a controller value that could not be read fails the command.
#include <set>

#include "Kavrel.h"
#include "commands.h"
#include "output.h"
#include "reading.h"
#include "suggest.h"
#include "vocabulary.h"

namespace kavrelctl {

namespace {

constexpr size_t kLabelWidth = 22;

class StatusReport {
 public:
  explicit StatusReport(bool json) : json_(json) {}

  void BeginGroup(const Group& group) {
    groupJson_ = Json::object();
    if (!json_) Print(std::string(group.title) + "\n");
  }
  void EndGroup(const Group& group) {
    if (json_) document_[group.id] = groupJson_;
  }
  void Value(const std::string& key, const std::string& label, const std::string& text, Json json) {
    groupJson_[key] = std::move(json);
    if (!json_) {
      std::string line = "  " + label;
      line.resize(std::max(line.size(), kLabelWidth + 2), ' ');
      Print(line + " : " + text + "\n");
    }
  }
  void Finish() {
    if (json_) PrintJson(document_);
  }

 private:
  bool json_;
  Json document_ = Json::object();
  Json groupJson_;
};

class StatusRun {
 public:
  explicit StatusRun(bool json) : report_(json) {}

  void Group(const kavrelctl::Group& group) {
    report_.BeginGroup(group);
    if (std::string(group.id) == "identity") BiosVersion();
    for (const Item& item : Items()) {
      if (item.get == nullptr || group.id != std::string(item.group)) continue;
      if (!item.index.Used()) {
        Show(item, 0);
        continue;
      }
      for (int index = item.index.lo; index <= item.index.hi; ++index) Show(item, index);
    }
    report_.EndGroup(group);
  }

  int Finish() {
    report_.Finish();
    return firstFailure_;
  }

 private:
  // The BIOS version is a fact of the host, not of the controller: a machine
  // that cannot give it (no firmware table, or one only root may read) shows
  // it as unavailable, with the reason, and status still succeeds.
  void BiosVersion() {
    const kavrelctl::BiosVersion bios = ReadBiosVersion();
    if (bios.version) {
      report_.Value("bios-version", "BIOS Version", *bios.version, {{"text", *bios.version}});
    } else {
      report_.Value("bios-version", "BIOS Version", "n/a (" + bios.reason + ")", {{"unavailable", bios.reason}});
    }
  }

  void NoteFailure(const std::string& subject, int result, const std::string& description) {
    PrintError("status: " + subject + ": " + description);
    if (firstFailure_ == kExitOk) firstFailure_ = ExitCodeOf(result);
  }

  Reading Read(const Item& item, int index) {
    if (silent_.count(item.controller) != 0) {
      Reading skipped{RESULT_TIMEOUT};
      skipped.skipped = true;
      return skipped;
    }
    const Reading reading = ReadItem(item, index);
    if (reading.result == RESULT_TIMEOUT) silent_.insert(item.controller);
    if (reading.result != RESULT_OK) {
      const std::string subject = item.index.Used() ? std::string(item.key) + " " + std::to_string(index) : item.key;
      NoteFailure(subject, reading.result, DescribeResult(reading.result));
    }
    return reading;
  }

  void Show(const Item& item, int index) {
    const Reading reading = Read(item, index);
    for (size_t i = 0; i < item.fields.size(); ++i) {
      const Field& field = item.fields[i];
      const std::string key = item.index.Used() ? item.index.Key(index) : field.key;
      const std::string label = item.index.Used() ? item.index.Label(index) : field.label;
      if (reading.result == RESULT_OK) {
        const int value = reading.values[i];
        report_.Value(key, label, kavrel::catalogue::Text(field, value), ValueJson(field, value));
      } else {
        report_.Value(key, label, ErrorText(reading), ErrorJson(reading));
      }
    }
  }

  StatusReport report_;
  std::set<Controller> silent_;
  int firstFailure_ = kExitOk;
};

const Group* FindGroup(const std::string& id) {
  for (const Group& group : Groups()) {
    if (SameWord(id, group.id)) return &group;
  }
  return nullptr;
}

}  // namespace

int RunStatus(Context& ctx, const Args& args) {
  std::vector<const Group*> groups;
  for (const std::string& id : args) {
    const Group* group = FindGroup(id);
    if (group == nullptr) {
      std::vector<std::string> ids;
      for (const kavrelctl::Group& known : Groups()) ids.push_back(known.id);
      return ctx.UsageError("status: unknown group \"" + id + "\"" + DidYouMean(id, ids));
    }
    groups.push_back(group);
  }
  if (groups.empty()) {
    for (const Group& group : Groups()) groups.push_back(&group);
  }
  if (const int code = ctx.Connect(); code != kExitOk) return code;
  StatusRun run(ctx.json());
  for (const Group* group : groups) {
    if (OutputClosed()) break;
    run.Group(*group);
  }
  return run.Finish();
}

}  // namespace kavrelctl
