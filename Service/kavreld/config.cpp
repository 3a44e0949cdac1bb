// SPDX-License-Identifier: MIT
#include "config.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>

#include "event_bits.h"
#include "port_rule.h"

namespace kavreld {

namespace {

using kavrel::vocabulary::EventBit;

constexpr size_t kMaxLimit = 1 << 20;

std::string Trim(const std::string& s) {
  const size_t first = s.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

bool ParseCount(const std::string& text, size_t lo, size_t hi, size_t* out) {
  char* end = nullptr;
  errno = 0;
  const unsigned long long v = std::strtoull(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || errno != 0 || text[0] == '-' || v < lo || v > hi) return false;
  *out = static_cast<size_t>(v);
  return true;
}

bool ParseBool(const std::string& text, bool* out) {
  if (text == "yes" || text == "true" || text == "1") return *out = true, true;
  if (text == "no" || text == "false" || text == "0") return *out = false, true;
  return false;
}

using Setter = std::function<bool(Config&, const std::string&, std::string*)>;

Setter Path(std::string Config::*member) {
  return [member](Config& c, const std::string& v, std::string* error) {
    if (v.empty()) return *error = "needs a path", false;
    c.*member = v;
    return true;
  };
}

Setter Count(size_t Config::*member, size_t lo) {
  return [member, lo](Config& c, const std::string& v, std::string* error) {
    if (ParseCount(v, lo, kMaxLimit, &(c.*member))) return true;
    *error = "needs a number from " + std::to_string(lo) + " to " + std::to_string(kMaxLimit);
    return false;
  };
}

struct Key {
  std::string name;
  Setter set;
};

std::vector<Key> Keys() {
  std::vector<Key> keys = {
      {"device", Path(&Config::device)},
      {"socket", Path(&Config::socket)},
      {"read-only-socket", Path(&Config::readOnlySocket)},
      {"group", Path(&Config::group)},
      {"max-clients", Count(&Config::maxClients, 1)},
      {"client-queue", Count(&Config::clientQueue, 1)},
      {"client-output-limit", Count(&Config::clientOutputLimit, 4096)},
      {"debug", [](Config& c, const std::string& v, std::string* error) {
         if (ParseBool(v, &c.debug)) return true;
         return *error = "needs yes or no", false;
       }},
  };
  for (const std::string& event : EventKeys()) {
    keys.push_back({"on-" + event, [event](Config& c, const std::string& v, std::string* error) {
                      return ParseAction(v, &c.actions[event], error);
                    }});
  }
  return keys;
}

}  // namespace

Config::Config()
    : device(kavrel::port_rule::NamedPort()),
      socket(kavrel::port_rule::DefaultPlaces().controlSocket),
      readOnlySocket(kavrel::port_rule::DefaultPlaces().readOnlySocket) {
  if (device.empty()) device = kavrel::port_rule::DefaultPlaces().device;
}

std::vector<std::string> EventKeys() {
  std::vector<std::string> keys = {kavrel::vocabulary::kSleepKey.name};
  for (const EventBit& bit : kavrel::vocabulary::kSystemAlarmBits) keys.push_back(std::string("alarm-") + bit.name);
  for (const EventBit& bit : kavrel::vocabulary::kBatteryAlarmBits) {
    keys.push_back(std::string("battery-") + bit.name);
  }
  return keys;
}

bool ParseAction(const std::string& text, EventAction* action, std::string* error) {
  std::istringstream words(text);
  std::vector<std::string> argv;
  for (std::string word; words >> word;) argv.push_back(word);
  static const std::pair<const char*, EventAction::Kind> kSimple[] = {
      {"log", EventAction::kLog}, {"suspend", EventAction::kSuspend}, {"poweroff", EventAction::kPowerOff}};
  for (const auto& [name, kind] : kSimple) {
    if (argv.size() == 1 && argv[0] == name) {
      *action = {kind, {}};
      return true;
    }
  }
  if (argv.size() >= 2 && argv[0] == "run") {
    if (argv[1][0] != '/') return *error = "run needs the program's absolute path", false;
    *action = {EventAction::kRun, std::vector<std::string>(argv.begin() + 1, argv.end())};
    return true;
  }
  *error = "needs log, suspend, poweroff or run /path/to/program [ARGUMENT...]";
  return false;
}

bool LoadConfigFile(const std::string& path, bool required, Config* config, std::string* error) {
  std::ifstream file(path);
  if (!file) {
    if (!required && errno == ENOENT) return true;
    *error = path + ": cannot read: " + std::strerror(errno);
    return false;
  }
  const std::vector<Key> keys = Keys();
  Config next = *config;
  std::string line;
  for (int number = 1; std::getline(file, line); ++number) {
    const std::string text = Trim(line.substr(0, line.find('#')));
    if (text.empty()) continue;
    const std::string where = path + ":" + std::to_string(number) + ": ";
    const size_t equals = text.find('=');
    if (equals == std::string::npos) return *error = where + "expected KEY = VALUE", false;
    const std::string name = Trim(text.substr(0, equals));
    const std::string value = Trim(text.substr(equals + 1));
    const Key* key = nullptr;
    for (const Key& k : keys) {
      if (k.name == name) key = &k;
    }
    std::string problem;
    bool known = true;
    const bool ok = key != nullptr ? key->set(next, value, &problem)
                                   : telemetry::ApplyKey(next.telemetry, name, value, &known, &problem);
    if (!known) return *error = where + "unknown key '" + name + "'", false;
    if (!ok) return *error = where + (key != nullptr ? name + " " : "") + problem, false;
  }
  *config = std::move(next);
  return true;
}

}  // namespace kavreld
