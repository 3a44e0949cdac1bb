// SPDX-License-Identifier: MIT
#include "options.h"

#include <unistd.h>

#include <fstream>

#include "value_formats.h"

namespace kavreld::telemetry {

namespace {

constexpr int kMaxSeconds = 86400;
constexpr int kMaxQueue = 1000000;
constexpr const char* kGroupPrefix = "poll-";
constexpr size_t kGroupPrefixLength = 5;

bool Seconds(const std::string& key, const std::string& value, int lo, int* out, std::string* error) {
  const auto seconds = kavrel::vocabulary::ParseInteger(value, lo, kMaxSeconds);
  if (!seconds) {
    *error = key + " needs a number of seconds from " + std::to_string(lo) + " to " + std::to_string(kMaxSeconds);
    return false;
  }
  *out = *seconds;
  return true;
}

bool IsGroup(const std::string& name) {
  for (const PollGroup& group : PollGroups()) {
    if (group.name == name) return true;
  }
  return false;
}

// A topic level: no wildcards, no separators, nothing invisible.
bool FitsTopic(const std::string& id) {
  if (id.empty()) return false;
  for (const char c : id) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '_' || c == '.';
    if (!plain) return false;
  }
  return true;
}

std::string FirstLine(const char* path) {
  std::ifstream file(path);
  std::string line;
  std::getline(file, line);
  return line;
}

using StringKey = std::string MqttOptions::*;
struct StringOption {
  const char* key;
  StringKey field;
};
constexpr StringOption kStringOptions[] = {
    {"host-id", &MqttOptions::hostId},         {"mqtt-username", &MqttOptions::username},
    {"mqtt-password-file", &MqttOptions::passwordFile}, {"mqtt-ca-file", &MqttOptions::caFile},
    {"mqtt-ca-path", &MqttOptions::caPath},    {"mqtt-cert-file", &MqttOptions::certFile},
    {"mqtt-key-file", &MqttOptions::keyFile},
};

}  // namespace

bool ApplyKey(Options& options, const std::string& key, const std::string& value, bool* known, std::string* error) {
  *known = true;
  if (key == "poll") return Seconds(key, value, 1, &options.schedule.defaultSeconds, error);
  if (key == "poll-down-retry") return Seconds(key, value, 1, &options.schedule.downRetrySeconds, error);
  if (key.rfind(kGroupPrefix, 0) == 0 && IsGroup(key.substr(kGroupPrefixLength))) {
    return Seconds(key, value, 0, &options.schedule.groupSeconds[key.substr(kGroupPrefixLength)], error);
  }
  if (key == "metrics") {
    options.metricsAddress = value;
    return true;
  }
  if (key == "mqtt") {
    options.mqttUrl = value;
    return true;
  }
  if (key == "mqtt-keepalive") return Seconds(key, value, 5, &options.mqtt.keepaliveSeconds, error);
  if (key == "mqtt-reconnect-max") return Seconds(key, value, 1, &options.mqtt.reconnectMaxSeconds, error);
  if (key == "mqtt-queue") {
    const auto limit = kavrel::vocabulary::ParseInteger(value, 1, kMaxQueue);
    if (!limit) *error = "mqtt-queue needs a number of events from 1 to " + std::to_string(kMaxQueue);
    if (limit) options.mqtt.queueLimit = static_cast<size_t>(*limit);
    return limit.has_value();
  }
  for (const StringOption& option : kStringOptions) {
    if (key == option.key) {
      options.mqtt.*option.field = value;
      return true;
    }
  }
  *known = false;
  return true;
}

std::optional<BrokerAddress> ParseBrokerUrl(const std::string& url, std::string* error) {
  BrokerAddress address;
  std::string rest;
  if (url.rfind("mqtt://", 0) == 0) {
    rest = url.substr(7);
  } else if (url.rfind("mqtts://", 0) == 0) {
    address.tls = true;
    rest = url.substr(8);
  } else {
    *error = "--mqtt needs mqtt://HOST[:PORT] or mqtts://HOST[:PORT], not " + url;
    return std::nullopt;
  }
  if (!rest.empty() && rest.back() == '/') rest.pop_back();
  if (rest.find('@') != std::string::npos) {
    *error = "--mqtt: put the user name in mqtt-username and the password in mqtt-password-file, not in the URL";
    return std::nullopt;
  }
  address.port = address.tls ? 8883 : 1883;
  // [v6 address]:port, host:port or host
  const size_t close = rest.rfind(']');
  const size_t colon = rest.rfind(':');
  if (colon != std::string::npos && (close == std::string::npos || colon > close)) {
    const auto port = kavrel::vocabulary::ParseInteger(rest.substr(colon + 1), 1, 65535);
    if (!port) {
      *error = "--mqtt: the port must be a number from 1 to 65535 in " + url;
      return std::nullopt;
    }
    address.port = *port;
    rest.erase(colon);
  }
  if (rest.size() >= 2 && rest.front() == '[' && rest.back() == ']') rest = rest.substr(1, rest.size() - 2);
  if (rest.empty() || rest.find('/') != std::string::npos) {
    *error = "--mqtt: no broker host in " + url;
    return std::nullopt;
  }
  address.host = rest;
  return address;
}

std::string DefaultHostId() {
  const std::string machineId = FirstLine("/etc/machine-id");
  if (FitsTopic(machineId)) return machineId;
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) == 0 && FitsTopic(name)) return name;
  return "kavrel";
}

bool Finish(Options& options, std::string* error) {
  if (options.mqttUrl.empty()) return true;
  const auto broker = ParseBrokerUrl(options.mqttUrl, error);
  if (!broker) return false;
  options.mqtt.broker = *broker;
  if (options.mqtt.hostId.empty()) options.mqtt.hostId = DefaultHostId();
  if (!FitsTopic(options.mqtt.hostId)) {
    *error = "--host-id: use letters, digits, '-', '_' and '.' only (it is a topic level), not " + options.mqtt.hostId;
    return false;
  }
  if (!options.mqtt.passwordFile.empty() && access(options.mqtt.passwordFile.c_str(), R_OK) != 0) {
    *error = "mqtt-password-file " + options.mqtt.passwordFile + " cannot be read by this user";
    return false;
  }
  return true;
}

}  // namespace kavreld::telemetry
