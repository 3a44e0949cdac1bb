// SPDX-License-Identifier: MIT
#include "options.h"

#include <unistd.h>

#include <fstream>

#include "value_formats.h"

namespace kavreld::telemetry {

namespace {

std::string FirstLine(const char* path) {
  std::ifstream file(path);
  std::string line;
  std::getline(file, line);
  return line;
}

}  // namespace

bool IsTopicLevel(const std::string& text) {
  if (text.empty()) return false;
  for (const char c : text) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '_' || c == '.';
    if (!plain) return false;
  }
  return true;
}

std::optional<BrokerAddress> ParseBrokerUrl(const std::string& url, std::string* reason) {
  BrokerAddress address;
  std::string rest;
  if (url.rfind("mqtt://", 0) == 0) {
    rest = url.substr(7);
  } else if (url.rfind("mqtts://", 0) == 0) {
    address.tls = true;
    rest = url.substr(8);
  } else {
    *reason = "needs mqtt://HOST[:PORT] or mqtts://HOST[:PORT], not " + url;
    return std::nullopt;
  }
  if (!rest.empty() && rest.back() == '/') rest.pop_back();
  if (rest.find('@') != std::string::npos) {
    *reason = "takes no user name or password: put them in mqtt-username and mqtt-password-file";
    return std::nullopt;
  }
  address.port = address.tls ? 8883 : 1883;
  // [v6 address]:port, host:port or host
  const size_t close = rest.rfind(']');
  const size_t colon = rest.rfind(':');
  if (colon != std::string::npos && (close == std::string::npos || colon > close)) {
    const auto port = kavrel::vocabulary::ParseInteger(rest.substr(colon + 1), 1, 65535);
    if (!port) {
      *reason = "needs a port from 1 to 65535 in " + url;
      return std::nullopt;
    }
    address.port = *port;
    rest.erase(colon);
  }
  if (rest.size() >= 2 && rest.front() == '[' && rest.back() == ']') rest = rest.substr(1, rest.size() - 2);
  if (rest.empty() || rest.find('/') != std::string::npos) {
    *reason = "names no broker host in " + url;
    return std::nullopt;
  }
  address.host = rest;
  return address;
}

std::string DefaultHostId() {
  const std::string machineId = FirstLine("/etc/machine-id");
  if (IsTopicLevel(machineId)) return machineId;
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) == 0 && IsTopicLevel(name)) return name;
  return "kavrel";
}

}  // namespace kavreld::telemetry
