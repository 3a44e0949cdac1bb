// SPDX-License-Identifier: MIT
// kavreld's settings and the one table of keys that sets them: kavreld.conf,
// the command line, reload, --check-config and kavreld.conf(5) all read it.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "telemetry/options.h"

namespace kavreld {

constexpr const char* kDefaultConfigFile = "/etc/kavrel/kavreld.conf";
constexpr const char* kDefaultProfileDirectory = "/etc/kavrel/profile.d";
// Descriptors kavreld keeps for itself beside one per client: the sockets, the
// device, the event loop, the journal, D-Bus, the telemetry and the event
// programs. The clients of both sockets and these must fit under the
// open-file limit.
constexpr size_t kOwnDescriptors = 64;

// What kavreld does when the controller reports an event.
struct EventAction {
  enum Kind { kLog, kSuspend, kPowerOff, kRun };
  Kind kind = kLog;
  std::vector<std::string> argv;  // kRun: the program and its fixed arguments
};

// The settings in use. The key table holds their defaults: a Config is
// filled by ReadConfig (config_reader.h), never by hand.
struct Config {
  // KAVREL_SERIAL_PORT, else the controller's default device; the sockets by
  // default where the port rule looks for them.
  std::string device;
  std::string socket;
  std::string readOnlySocket;
  std::string socketGroup;  // owner group of the control socket
  // Room per socket: the control socket's and the read-only socket's own
  // limits, so that neither can take the other's.
  size_t maxClients = 0;  // on the control socket
  size_t readOnlyMaxClients = 0;
  size_t readOnlyClientsPerUser = 0;
  int idleTimeoutSeconds = 0;  // 0: never
  int readOnlyIdleTimeoutSeconds = 0;
  int eventProgramTimeLimitSeconds = 0;
  size_t clientQueue = 0;            // requests a client may have waiting
  size_t clientOutputLimit = 0;      // bytes queued to a client that does not read
  bool debug = false;
  // Each client's share of the line and the lines clients cause.
  int clientLineTimeMs = 0;    // line time per client and second
  int lineHoldMs = 0;          // how long a query may hold the line while another client waits
  int clientTimeoutLimit = 0;  // time-outs that count, since the last answer, that disconnect a client
  size_t logBurst = 0;         // lines of one kind one client may cause per log interval
  int logIntervalSeconds = 0;
  std::map<std::string, EventAction> actions;  // by event key ("sleep-key", "alarm-fan-error", ...)
  std::string profileDirectory;  // settings profiles enforced at start, on reload, when the device returns
  bool profileAllowWatchdog = false;
  telemetry::Options telemetry;
};

// What a mistake in a key stops. kavreld refuses to start for a mistake in
// one of its own keys; a mistake in a telemetry key switches that part off
// while kavreld serves its sockets.
enum class Part { kService, kTelemetry, kMetrics, kMqtt };
const char* PartName(Part part);  // "kavreld", "telemetry", "the metrics endpoint", "MQTT publishing"

// Where a key's value lives in Config.
struct Binding {
  // Checks the value and stores it, or says why not ("needs a number from 1 to 1048576").
  std::function<bool(Config& config, const std::string& value, std::string* reason)> store;
  // The value in use, as the file would give it.
  std::function<std::string(const Config& config)> show;
  std::string range = {};  // numbers: "1 to 1048576"
};

struct Key {
  std::string name;          // NAME = VALUE in the file, --NAME VALUE on the command line
  std::string form;          // the value's form in the manual: PATH, N, SECONDS, yes|no...
  std::string defaultValue;  // as written in the file
  Part part;
  bool onCommandLine;
  std::string help;
  Binding binding;
  std::string pattern = {};             // rows of one pattern ("on-EVENT") are one entry in the manual
  const char* environment = nullptr;    // a variable that, when set, replaces the default
};

constexpr const char* kYesNo = "yes|no";  // the form of a switch: a flag without a value on the command line

// The default as the manual and --help state it: "64", "KAVREL_SERIAL_PORT,
// else /dev/ttyS5"; empty when the key has none.
std::string DefaultText(const Key& key);

// Every key, in the manual's order.
const std::vector<Key>& Keys();
const Key* FindKey(const std::string& name);

// Every event key the configuration accepts (the part after "on-").
std::vector<std::string> EventKeys();

// Parses "log", "suspend", "poweroff" or "run PROGRAM [ARGUMENT...]" (split at
// blanks, never given to a shell; the program needs an absolute path).
bool ParseAction(const std::string& text, EventAction* action, std::string* reason);

}  // namespace kavreld
