// SPDX-License-Identifier: MIT
#include "options.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>

#include "value_formats.h"

namespace kavreld::telemetry {

namespace {

// Turns settings text into values the telemetry can use: a broker URL into its parts, and this
// machine's identity into a string fit for an MQTT topic. The host id falls back from the machine
// id to the host name to a fixed word, with the same character check deciding both steps. A file
// that cannot be opened yields an empty line, which that check refuses, so the next source is
// tried.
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
    // Plain ranges instead of isalnum keep the result independent of the locale, and the bytes of
    // non-ASCII letters in UTF-8 fail them.
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '_' || c == '.';
    if (!plain) return false;
  }
  return true;
}

std::optional<BrokerAddress> ParseBrokerUrl(const std::string& url, std::string* reason) {
  const auto fail = [&](const std::string& why) {
    *reason = why;
    return std::nullopt;
  };
  BrokerAddress address;
  std::string rest;
  if (url.rfind("mqtt://", 0) == 0) {
    rest = url.substr(7);
  } else if (url.rfind("mqtts://", 0) == 0) {
    address.tls = true;
    rest = url.substr(8);
  } else {
    return fail("needs mqtt://HOST[:PORT] or mqtts://HOST[:PORT], not " + url);
  }
  if (std::any_of(url.begin(), url.end(), [](unsigned char c) { return std::isspace(c) || std::iscntrl(c); })) {
    return fail("has a space or a control character in \"" + url + "\"");
  }
  if (!rest.empty() && rest.back() == '/') rest.pop_back();
  if (rest.find('@') != std::string::npos) {
    return fail("takes no user name or password: put them in mqtt-username and mqtt-password-file");
  }
  address.port = address.tls ? 8883 : 1883;
  // [v6 address]:port, host:port or host
  std::string host = rest;
  std::optional<std::string> port;
  if (!rest.empty() && rest.front() == '[') {
    const size_t close = rest.find(']');
    if (close == std::string::npos) return fail("has no ] after the IPv6 address in " + url);
    // For [::1]:1883, close is 4, so host becomes ::1 and the rest is :1883.
    host = rest.substr(1, close - 1);
    const std::string after = rest.substr(close + 1);
    if (!after.empty() && after.front() != ':') return fail("needs :PORT or nothing after ] in " + url);
    if (!after.empty()) port = after.substr(1);
  } else if (const size_t colon = rest.find(':'); colon != std::string::npos) {
    if (rest.find(':', colon + 1) != std::string::npos) {
      return fail("needs an IPv6 address in brackets, as in mqtt://[::1]:1883, not " + url);
    }
    host = rest.substr(0, colon);
    port = rest.substr(colon + 1);
  }
  if (port) {
    const auto number = kavrel::vocabulary::ParseInteger(*port, 1, 65535);
    if (!number) return fail("needs a port from 1 to 65535 in " + url);
    address.port = *number;
  }
  if (host.empty() || host.find_first_of("/[]") != std::string::npos) return fail("names no broker host in " + url);
  address.host = host;
  return address;
}

std::string DefaultHostId() {
  const std::string machineId = FirstLine("/etc/machine-id");
  if (IsTopicLevel(machineId)) return machineId;
  // Zero-filled and offered one byte short, so the name stays terminated even if gethostname
  // truncates it.
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) == 0 && IsTopicLevel(name)) return name;
  return "kavrel";
}

}  // namespace kavreld::telemetry
