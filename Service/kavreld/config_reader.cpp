// SPDX-License-Identifier: MIT
#include "config_reader.h"

#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace kavreld {

namespace {

// Builds a LoadedConfig by passing values from one source after another through Assign, so a later
// source replaces an earlier one. A value that cannot be used becomes a Problem instead of ending
// the read, so one pass gathers the mistakes of all the sources. Checks that need the final values
// come last: the descriptor count, then switching off the telemetry parts that have a problem.
// EffectiveConfig prints the result from the same key table and the origins recorded on the way.
constexpr const char* kDefault = "default";

// Carriage return counts as a blank, so files with CRLF line ends read the same. A string of
// blanks alone gives an empty one.
std::string Trim(const std::string& s) {
  const size_t first = s.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

void Assign(const Assignment& assignment, LoadedConfig* loaded) {
  const Key* key = FindKey(assignment.key);
  if (key == nullptr) {
    // Without a Key there is no part to take from the table, so an unknown key counts against the
    // service and is fatal.
    loaded->problems.push_back({assignment.origin, "unknown key '" + assignment.key + "'", Part::kService});
    return;
  }
  std::string reason;
  if (!key->binding.store(loaded->config, assignment.value, &reason)) {
    const std::string what =
        assignment.origin == kCommandLine ? "--" + key->name + ": " + reason : key->name + " " + reason;
    loaded->problems.push_back({assignment.origin, what, key->part});
    return;
  }
  // Reached only once the value is stored: after a rejected value the origin still names the
  // earlier source.
  loaded->origins[key->name] = assignment.origin;
}

void AssignDefaults(LoadedConfig* loaded) {
  for (const Key& key : Keys()) {
    Assign({key.name, key.defaultValue, kDefault}, loaded);
    const char* value = key.environment != nullptr ? std::getenv(key.environment) : nullptr;
    // A variable set to the empty string counts as unset. The default went in first, so a rejected
    // variable leaves the default's origin in place.
    if (value != nullptr && *value != '\0') {
      Assign({key.name, value, std::string("environment ") + key.environment}, loaded);
    }
  }
}

// A key the file sets a second time is a mistake, whichever value was meant.
Problem SetAgain(const std::string& key, int firstLine, const std::string& origin) {
  const Key* known = FindKey(key);
  return {origin, key + " is set again (first on line " + std::to_string(firstLine) + ")",
          known != nullptr ? known->part : Part::kService};
}

// False when there is nothing to read: a problem, unless the file need not
// exist and does not.
bool Open(const std::string& path, bool required, std::ifstream& file, LoadedConfig* loaded) {
  file.open(path);
  if (!file) {
    // errno still holds the reason the open failed; a call placed before this test could overwrite
    // it.
    if (required || errno != ENOENT) {
      loaded->problems.push_back({path, std::string("cannot read: ") + std::strerror(errno), Part::kService});
    }
    return false;
  }
  struct stat status {};
  // On Linux a directory can be opened for reading and only the reads fail, so without this test
  // it would pass for an empty file.
  if (::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
    loaded->problems.push_back({path, "is a directory, not a configuration file", Part::kService});
    return false;
  }
  return true;
}

// "KEY = VALUE" lines; '#' starts a comment.
void ReadFile(const std::string& path, bool required, LoadedConfig* loaded) {
  std::ifstream file;
  if (!Open(path, required, file, loaded)) return;
  std::map<std::string, int> lines;  // the line that set each key
  std::string line;
  for (int number = 1; std::getline(file, line); ++number) {
    // The cut is made at the first '#' wherever it stands, so a value cannot contain one.
    const std::string text = Trim(line.substr(0, line.find('#')));
    if (text.empty()) continue;
    const std::string origin = path + ":" + std::to_string(number);
    const size_t equals = text.find('=');
    if (equals == std::string::npos) {
      loaded->problems.push_back({origin, "expected KEY = VALUE", Part::kService});
      continue;
    }
    // Only the first '=' splits: "a = b=c" gives key "a" and value "b=c".
    const std::string key = Trim(text.substr(0, equals));
    // emplace keeps the existing entry, so the first line's value stands and a third setting is
    // also reported against the first line. The key is recorded even if Assign then rejects its
    // value.
    const auto [first, isFirst] = lines.emplace(key, number);
    if (isFirst) {
      Assign({key, Trim(text.substr(equals + 1)), origin}, loaded);
    } else {
      loaded->problems.push_back(SetAgain(key, first->second, origin));
    }
  }
}

// Each client holds a descriptor: with kavreld's own they must fit under the
// open-file limit, or accepting fails for want of descriptors.
void CheckDescriptors(LoadedConfig* loaded) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return;
  const size_t clients = loaded->config.maxClients + loaded->config.readOnlyMaxClients;
  // With a limit of 1024, 960 clients just fit beside the 64 own descriptors; 961 are a problem.
  if (clients + kOwnDescriptors <= limit.rlim_cur) return;
  // Names the line to change: max-clients if it was set anywhere, otherwise read-only-max-clients.
  const std::string& origin = loaded->origins["max-clients"] != kDefault ? loaded->origins["max-clients"]
                                                                         : loaded->origins["read-only-max-clients"];
  // rlim_t is unsigned, so a limit below kOwnDescriptors would wrap to a huge number if subtracted
  // directly.
  const rlim_t room = limit.rlim_cur > kOwnDescriptors ? limit.rlim_cur - kOwnDescriptors : 0;
  loaded->problems.push_back(
      {origin,
       "max-clients and read-only-max-clients allow " + std::to_string(clients) + " clients; the open-file limit of " +
           std::to_string(limit.rlim_cur) + " leaves room for " + std::to_string(room) + " beside kavreld's own " +
           std::to_string(kOwnDescriptors) + " descriptors (raise LimitNOFILE= in kavreld.service, or lower them)",
       Part::kService});
}

// A kTelemetry problem clears both settings, a kMetrics or kMqtt problem only its own, and a
// kService problem neither.
void SwitchOff(Part part, telemetry::Options& telemetry) {
  if (part == Part::kTelemetry || part == Part::kMetrics) telemetry.metricsAddress.clear();
  if (part == Part::kTelemetry || part == Part::kMqtt) telemetry.mqttUrl.clear();
}

}  // namespace

bool LoadedConfig::Fatal() const {
  for (const Problem& problem : problems) {
    if (problem.Fatal()) return true;
  }
  return false;
}

LoadedConfig ReadConfig(const Sources& sources) {
  LoadedConfig loaded;
  AssignDefaults(&loaded);
  if (!sources.file.empty()) ReadFile(sources.file, sources.fileRequired, &loaded);
  for (const Assignment& assignment : sources.commandLine) Assign(assignment, &loaded);
  CheckDescriptors(&loaded);
  // Runs after the last source, so a part with a mistake in the file stays off even if the command
  // line then gives that key a good value.
  for (const Problem& problem : loaded.problems) SwitchOff(problem.part, loaded.config.telemetry);
  return loaded;
}

std::string EffectiveConfig(const LoadedConfig& loaded) {
  std::vector<std::string> settings;
  size_t width = 0;
  for (const Key& key : Keys()) {
    settings.push_back(key.name + " = " + key.binding.show(loaded.config));
    // The widest setting must be known before the first line is written, hence two passes.
    width = std::max(width, settings.back().size());
  }
  std::string text;
  for (size_t i = 0; i < settings.size(); ++i) {
    const std::string& setting = settings[i];
    // The longest setting gets two blanks before '#', shorter ones more: at width 30, a setting of
    // 12 characters gets 20. at() throws for a key without an origin, so each key's default must
    // pass its own store.
    text += setting + std::string(width - setting.size() + 2, ' ') + "# " + loaded.origins.at(Keys()[i].name) + "\n";
  }
  return text;
}

}  // namespace kavreld
