// SPDX-License-Identifier: MIT
// kavreld's telemetry settings. The configuration's key table (config.cpp)
// sets, checks and gives the defaults of every member.
#pragma once

#include <optional>
#include <string>

#include "poll_plan.h"

namespace kavreld::telemetry {

struct BrokerAddress {
  bool tls = false;
  std::string host;
  int port = 0;
};

struct MqttOptions {
  BrokerAddress broker;
  std::string hostId;
  std::string username;
  std::string passwordFile;  // the password never travels on the command line
  std::string caFile;
  std::string caPath;
  std::string certFile;
  std::string keyFile;
  size_t queueLimit = 0;       // events kept while the broker is unreachable
  int keepaliveSeconds = 0;      // also the delay of the last will
  int connectTimeoutSeconds = 0;  // for the broker's answer to CONNECT
  int reconnectMaxSeconds = 0;    // back-off doubles from 1 s up to this, with jitter
  int fullStateSeconds = 0;       // a group's state is published at least this often, changed or not
  bool texts = false;             // the display texts beside the values
};

// Home Assistant's MQTT discovery, published beside the MQTT telemetry.
struct HomeAssistantOptions {
  bool enabled = false;
  std::string prefix;  // the discovery prefix, "homeassistant"
};

struct Options {
  PollSchedule schedule;
  std::string metricsAddress;  // HOST:PORT, empty: off
  int metricsRetrySeconds = 0;  // a metrics address that cannot be listened on is tried again this often
  std::string mqttUrl;         // empty: off
  MqttOptions mqtt;
  HomeAssistantOptions homeAssistant;
};

// Letters, digits, '-', '_' and '.' only: no wildcards, no separators,
// nothing invisible in an MQTT topic level.
bool IsTopicLevel(const std::string& text);

// mqtt://HOST[:PORT] or mqtts://HOST[:PORT]; user names and passwords are
// refused in the URL. *reason says what is wrong ("needs mqtt://...").
std::optional<BrokerAddress> ParseBrokerUrl(const std::string& url, std::string* reason);

// The machine id, or the host name: fit for an MQTT topic level.
std::string DefaultHostId();

}  // namespace kavreld::telemetry
