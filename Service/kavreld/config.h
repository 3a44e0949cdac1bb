// SPDX-License-Identifier: MIT
// kavreld's settings: built-in defaults, then the configuration file, then
// the command line.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "telemetry/options.h"

namespace kavreld {

constexpr const char* kDefaultConfigFile = "/etc/kavrel/kavreld.conf";

// What kavreld does when the controller reports an event.
struct EventAction {
  enum Kind { kLog, kSuspend, kPowerOff, kRun };
  Kind kind = kLog;
  std::vector<std::string> argv;  // kRun: the program and its fixed arguments
};

struct Config {
  // KAVREL_SERIAL_PORT, else the controller's default device; the sockets by
  // default where the port rule looks for them.
  std::string device;
  std::string socket;
  std::string readOnlySocket;
  std::string group = "kavrel";  // owner group of the control socket
  size_t maxClients = 64;
  size_t clientQueue = 8;            // requests a client may have waiting
  size_t clientOutputLimit = 65536;  // bytes queued to a client that does not read
  bool debug = false;
  // By event key ("sleep-key", "alarm-fan-error", "battery-vin-lost", ...);
  // an event without an entry is logged.
  std::map<std::string, EventAction> actions;
  telemetry::Options telemetry;  // poll, metrics, mqtt, host-id, mqtt-..., poll-GROUP

  Config();
};

// Every event key the configuration accepts (the part after "on-").
std::vector<std::string> EventKeys();

// Parses "log", "suspend", "poweroff" or "run PROGRAM [ARGUMENT...]" (split at
// blanks, never given to a shell; the program needs an absolute path).
bool ParseAction(const std::string& text, EventAction* action, std::string* error);

// Reads "key = value" lines ('#' starts a comment) into config. A missing
// file is an error only when required. On error, *error names the line.
bool LoadConfigFile(const std::string& path, bool required, Config* config, std::string* error);

}  // namespace kavreld
