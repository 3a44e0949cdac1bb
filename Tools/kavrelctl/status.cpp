// status: every value the pages show, group by group. A failed item shows its
// failure and the rest still print; once a controller gives no reply, its
// remaining items are not asked again (each would wait out the time-out).
#include <set>

#include "Kavrel.h"
#include "commands.h"
#include "output.h"
#include "reading.h"
#include "vocabulary.h"

namespace kavrelctl {

namespace {

constexpr size_t kLabelWidth = 22;

class StatusReport {
 public:
  explicit StatusReport(bool json) : json_(json) {}

  void BeginGroup(const Group& group) {
    groupJson_ = JsonObject();
    if (!json_) Print(std::string(group.title) + "\n");
  }
  void EndGroup(const Group& group) {
    if (json_) document_.Raw(group.id, groupJson_.str());
  }
  void Value(const std::string& key, const std::string& label, const std::string& text, const std::string& json) {
    groupJson_.Raw(key, json);
    if (!json_) {
      std::string line = "  " + label;
      line.resize(std::max(line.size(), kLabelWidth + 2), ' ');
      Print(line + " : " + text + "\n");
    }
  }
  void Finish() {
    if (json_) Print(document_.str() + "\n");
  }

 private:
  bool json_;
  JsonObject document_;
  JsonObject groupJson_;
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
  void BiosVersion() {
    const std::optional<std::string> version = ReadBiosVersion();
    const std::string text = version.value_or("unknown");
    JsonObject json;
    json.Text("text", text);
    if (!version) json.Text("error", ResultName(RESULT_FAILED)).Number("code", RESULT_FAILED);
    report_.Value("bios-version", "BIOS Version", text, json.str());
  }

  Reading Read(const Item& item, int index) {
    if (silent_.count(item.device) != 0) {
      Reading skipped{RESULT_TIMEOUT};
      skipped.skipped = true;
      return skipped;
    }
    const Reading reading = ReadItem(item, index);
    if (reading.result == RESULT_TIMEOUT) silent_.insert(item.device);
    if (reading.result != RESULT_OK) {
      const std::string subject = item.index.Used() ? std::string(item.name) + " " + std::to_string(index) : item.name;
      PrintError("status: " + subject + ": " + DescribeResult(reading.result));
      if (firstFailure_ == kExitOk) firstFailure_ = ExitCodeOf(reading.result);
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
        report_.Value(key, label, Render(*field.format, value), ValueJson(*field.format, value));
      } else {
        report_.Value(key, label, ErrorText(reading), ErrorJson(reading));
      }
    }
  }

  StatusReport report_;
  std::set<Device> silent_;
  int firstFailure_ = kExitOk;
};

const Group* FindGroup(const std::string& id) {
  for (const Group& group : Groups()) {
    if (id == group.id) return &group;
  }
  return nullptr;
}

}  // namespace

int RunStatus(Context& ctx, const Args& args) {
  std::vector<const Group*> groups;
  for (const std::string& id : args) {
    const Group* group = FindGroup(id);
    if (group == nullptr) return ctx.UsageError("status: unknown group \"" + id + "\"");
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
