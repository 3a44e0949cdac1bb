// SPDX-License-Identifier: MIT
// kavreld's telemetry settings: the command-line flags and the configuration
// keys that carry them, checked once at start.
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
  size_t queueLimit = 1000;       // events kept while the broker is unreachable
  int keepaliveSeconds = 60;
  int reconnectMaxSeconds = 60;   // back-off doubles from 1 s up to this
};

struct Options {
  PollSchedule schedule;
  std::string metricsAddress;  // HOST:PORT, empty: off
  std::string mqttUrl;         // empty: off
  MqttOptions mqtt;
};

// Applies one configuration key (each flag's name without its dashes, and the
// keys below). Returns false with *error set for a bad value; *known is false
// when the key is not a telemetry key.
//   poll = SECONDS                 poll-GROUP = SECONDS (0: off)
//   poll-down-retry = SECONDS      metrics = HOST:PORT
//   mqtt = URL                     host-id = ID
//   mqtt-username, mqtt-password-file, mqtt-ca-file, mqtt-ca-path,
//   mqtt-cert-file, mqtt-key-file, mqtt-queue, mqtt-keepalive, mqtt-reconnect-max
bool ApplyKey(Options& options, const std::string& key, const std::string& value, bool* known, std::string* error);

// Final checks and defaults: the broker URL, the host id (the machine id or the
// host name when unset). False with *error for anything that cannot work.
bool Finish(Options& options, std::string* error);

// mqtt://HOST[:PORT] or mqtts://HOST[:PORT]; user names and passwords are
// refused in the URL.
std::optional<BrokerAddress> ParseBrokerUrl(const std::string& url, std::string* error);

// The machine id, or the host name: fit for an MQTT topic level.
std::string DefaultHostId();

}  // namespace kavreld::telemetry
