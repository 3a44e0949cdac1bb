// SPDX-License-Identifier: MIT
#include "config.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <sstream>
#include <type_traits>
#include <utility>

#include "event_bits.h"
#include "telemetry/event_texts.h"
#include "port_problem.h"
#include "port_rule.h"
#include "value_formats.h"

namespace kavreld {

namespace {

using kavrel::vocabulary::EventBit;
using telemetry::MqttOptions;
using telemetry::Options;
using telemetry::PollSchedule;

// Builds the table of configuration keys once and looks keys up in it. A row joins a name, a
// default and a help text with a Binding: a setter that checks a text and stores it in a Config or
// gives a reason, and a getter that turns the setting back into text. Factories such as Text,
// Number and YesNo make the pair from a member pointer or an accessor lambda; settings that touch
// a map or two members at once have factories of their own. The manual page is written from the
// same rows, in their order.
constexpr int kMaxLimit = 1 << 20;
constexpr int kMaxSeconds = 86400;
constexpr int kMaxEvents = 1000000;
constexpr const char* kNumber = "a number";
constexpr const char* kSeconds = "a number of seconds";
constexpr const char* kEvents = "a number of events";

// Read in both directions: ParseAction turns a word into its kind, ActionText a kind into its
// word. kRun is not here because it carries a program and arguments, so both functions handle it
// apart.
constexpr std::pair<const char*, EventAction::Kind> kSimpleActions[] = {
    {"log", EventAction::kLog}, {"suspend", EventAction::kSuspend}, {"poweroff", EventAction::kPowerOff}};

// Members below Config::telemetry, reached like member pointers: for a const
// Config as well as for one being set.
template <typename T>
auto Telemetry(T Options::*member) {
  // The result type has to be auto&. With plain auto the lambda would return a copy, and a setter
  // could not reach the member. The generic parameter makes the reference const when the Config
  // is.
  return [member](auto& config) -> auto& { return config.telemetry.*member; };
}
template <typename T>
auto Mqtt(T MqttOptions::*member) {
  return [member](auto& config) -> auto& { return config.telemetry.mqtt.*member; };
}
template <typename T>
auto Schedule(T PollSchedule::*member) {
  return [member](auto& config) -> auto& { return config.telemetry.schedule.*member; };
}
template <typename T>
auto HomeAssistant(T telemetry::HomeAssistantOptions::*member) {
  return [member](auto& config) -> auto& { return config.telemetry.homeAssistant.*member; };
}

using Check = bool (*)(const std::string& value, std::string* reason);

// Refuses the empty text only. Whether the path exists is not tested, so a device that is
// unplugged at the moment is still a valid setting.
bool NeedsPath(const std::string& value, std::string* reason) {
  if (!value.empty()) return true;
  *reason = "needs a path";
  return false;
}

// For a path that may be left empty, as with read-only-socket, where empty means that there is no
// such socket.
bool AnyPath(const std::string&, std::string*) { return true; }

bool NeedsName(const std::string& value, std::string* reason) {
  if (!value.empty()) return true;
  *reason = "needs a group name";
  return false;
}

bool AnyText(const std::string&, std::string*) { return true; }

// Tests the file at the moment the value is set, and with the real user id, as access does. The
// file can still change afterwards, so opening it later may fail all the same. An empty value
// means no file and skips the test.
bool ReadableOrEmpty(const std::string& value, std::string* reason) {
  if (value.empty() || access(value.c_str(), R_OK) == 0) return true;
  *reason = "names a file this user cannot read (" + std::string(std::strerror(errno)) + ")";
  return false;
}

bool HostAndPortOrEmpty(const std::string& value, std::string* reason) {
  const size_t colon = value.rfind(':');
  if (value.empty() || (colon != std::string::npos && colon > 0 &&
                        kavrel::vocabulary::ParseInteger(value.substr(colon + 1), 0, 65535))) {
    return true;
  }
  *reason = "needs HOST:PORT (e.g. 127.0.0.1:9466), not " + value;
  return false;
}

// The check runs before the assignment, so a refused value leaves the Config as it was.
// std::invoke accepts a member pointer such as &Config::device as well as the lambdas from
// Telemetry or Mqtt, which is why one template serves direct and nested members.
template <typename Get>
Binding Text(Get get, Check check) {
  return {[get, check](Config& config, const std::string& value, std::string* reason) {
            if (!check(value, reason)) return false;
            std::invoke(get, config) = value;
            return true;
          },
          [get](const Config& config) { return std::string(std::invoke(get, config)); }};
}

std::string Range(int lo, int hi) { return std::to_string(lo) + " to " + std::to_string(hi); }

// Writes the reason only on failure. With kSeconds and the limits 1 and 86400 it reads "needs a
// number of seconds from 1 to 86400"; the word "needs" is what the other checks begin with too.
std::optional<int> CheckedNumber(const std::string& value, int lo, int hi, const char* what, std::string* reason) {
  const auto number = kavrel::vocabulary::ParseInteger(value, lo, hi);
  if (!number) *reason = std::string("needs ") + what + " from " + Range(lo, hi);
  return number;
}

// Binds an integer member of whatever type. The limits are inclusive, and Range puts them both
// into the error text and into the binding, from which the manual page prints its "Values:" line,
// so the two cannot differ.
template <typename Get>
Binding Number(Get get, int lo, int hi, const char* what) {
  return {[get, lo, hi, what](Config& config, const std::string& value, std::string* reason) {
            const auto number = CheckedNumber(value, lo, hi, what, reason);
            if (!number) return false;
            auto& member = std::invoke(get, config);
            // ParseInteger works in int while members may have other types. The cast keeps the
            // value only if lo and hi fit the member, so a lower limit below 0 must not be given
            // for an unsigned one.
            member = static_cast<std::remove_reference_t<decltype(member)>>(*number);
            return true;
          },
          [get](const Config& config) { return std::to_string(std::invoke(get, config)); }, Range(lo, hi)};
}

// Stores true or false, but its return value only says whether the text was understood. The comma
// expressions keep the two apart: "no" sets the member to false and still returns true. The words
// are compared exactly, so "Yes" is refused.
template <typename Get>
Binding YesNo(Get get) {
  return {[get](Config& config, const std::string& value, std::string* reason) {
            bool& member = std::invoke(get, config);
            if (value == "yes" || value == "true" || value == "1") return member = true, true;
            if (value == "no" || value == "false" || value == "0") return member = false, true;
            *reason = "needs yes or no";
            return false;
          },
          [get](const Config& config) { return std::string(std::invoke(get, config) ? "yes" : "no"); }};
}

bool TopicLevel(const std::string& value, std::string* reason) {
  if (telemetry::IsTopicLevel(value)) return true;
  *reason = "needs letters, digits, '-', '_' and '.' only (it is a topic level), not " + value;
  return false;
}

// The reverse of ParseAction, with the words joined by single spaces: a program /opt/hook with the
// argument low gives "run /opt/hook low". A kind that is not in kSimpleActions is taken to be a
// run.
std::string ActionText(const EventAction& action) {
  for (const auto& [name, kind] : kSimpleActions) {
    if (action.kind == kind) return name;
  }
  std::string text = "run";
  for (const std::string& word : action.argv) text += " " + word;
  return text;
}

// The event name is captured by value, because the binding stays in the key table long after the
// caller's string has gone.
Binding Action(const std::string& event) {
  return {[event](Config& config, const std::string& value, std::string* reason) {
            // operator[] creates the event's entry when it is missing, while the getter's at()
            // throws without one. A value, be it the default, therefore has to be set before the
            // action is read.
            return ParseAction(value, &config.actions[event], reason);
          },
          [event](const Config& config) { return ActionText(config.actions.at(event)); }};
}

// Empty: the group polls at the poll interval.
Binding GroupSeconds(const telemetry::PollGroup* group) {
  // The binding keeps the pointer, so the group must live as long as the key table. The setter
  // changes groupSeconds, but the getter asks SecondsOf and so shows the interval in force, also
  // for a group without an entry.
  return {[group](Config& config, const std::string& value, std::string* reason) {
            std::map<std::string, int>& seconds = config.telemetry.schedule.groupSeconds;
            // Erasing differs from storing 0: a missing entry hands the choice back to SecondsOf,
            // while 0 is kept as a value and switches the group off. Erasing a group that has no
            // entry does nothing.
            if (value.empty()) return seconds.erase(group->name), true;
            const auto number = CheckedNumber(value, 0, kMaxSeconds, kSeconds, reason);
            if (number) seconds[group->name] = *number;
            return number.has_value();
          },
          [group](const Config& config) { return std::to_string(config.telemetry.schedule.SecondsOf(*group)); },
          Range(0, kMaxSeconds)};
}

// Keeps two members in step: the URL as written, which the getter returns, and the broker parsed
// from it. Code that changes one must change the other.
Binding Broker() {
  return {[](Config& config, const std::string& value, std::string* reason) {
            Options& options = config.telemetry;
            if (value.empty()) {
              options.mqttUrl.clear();
              options.mqtt.broker = {};
              return true;
            }
            // Parsed into a local first, so a URL that is refused leaves the previous broker and
            // its text in place. ParseBrokerUrl supplies the reason.
            const auto broker = telemetry::ParseBrokerUrl(value, reason);
            if (!broker) return false;
            options.mqttUrl = value;
            options.mqtt.broker = *broker;
            return true;
          },
          [](const Config& config) { return config.telemetry.mqttUrl; }};
}

// Empty: the machine id, else the host name.
Binding HostId() {
  // The empty value is replaced while it is being set, not when it is read. The getter therefore
  // returns the id in use, and an empty setting does not read back as empty.
  return {[](Config& config, const std::string& value, std::string* reason) {
            if (!value.empty() && !TopicLevel(value, reason)) return false;
            config.telemetry.mqtt.hostId = value.empty() ? telemetry::DefaultHostId() : value;
            return true;
          },
          [](const Config& config) { return config.telemetry.mqtt.hostId; }};
}

// Rows are filled by position: name, form of the value, default, part, whether it is also an
// option, help, binding, and after that the pattern and the environment variable where there are
// any. The device row has a variable but no pattern, so an empty pattern must stand before it.
std::vector<Key> ServiceKeys() {
  return {
      {"device", "PATH", kavrel::port_rule::DefaultPlaces().device, Part::kService, true,
       "The controller's serial device; the udev rule also names it /dev/kavrel-controller.",
       Text(&Config::device, NeedsPath), "", kavrel::port_rule::kPortVariable},
      {"socket", "PATH", kavrel::port_rule::DefaultPlaces().controlSocket, Part::kService, true,
       "The control socket (mode 0660): queries and settings, for the members of the socket's group.",
       Text(&Config::socket, NeedsPath)},
      {"read-only-socket", "PATH", kavrel::port_rule::DefaultPlaces().readOnlySocket, Part::kService, true,
       "The read-only socket (mode 0666): queries for everybody; settings are refused. Empty: no read-only "
       "socket.",
       Text(&Config::readOnlySocket, AnyPath)},
      {"group", "NAME", "kavrel", Part::kService, false,
       "The group of the control socket. When the group does not exist, the socket keeps kavreld's own group "
       "and a warning is logged.",
       Text(&Config::socketGroup, NeedsName)},
      {"max-clients", "N", "64", Part::kService, false,
       "Clients connected at once to the control socket; further ones are refused. The read-only socket has a "
       "limit of its own, so the control socket keeps its room whatever happens there. Both limits and kavreld's "
       "own 64 descriptors must fit under the open-file limit (LimitNOFILE= in kavreld.service).",
       Number(&Config::maxClients, 1, kMaxLimit, kNumber)},
      {"read-only-max-clients", "N", "64", Part::kService, false,
       "Clients connected at once to the read-only socket; further ones are refused.",
       Number(&Config::readOnlyMaxClients, 1, kMaxLimit, kNumber)},
      {"read-only-clients-per-user", "N", "8", Part::kService, false,
       "Connections one user (uid) may hold on the read-only socket at once; further ones are refused, so that "
       "one user cannot fill it.",
       Number(&Config::readOnlyClientsPerUser, 1, kMaxLimit, kNumber)},
      {"idle-timeout", "SECONDS", "0", Part::kService, false,
       "A connection to the control socket that neither sends a request nor waits for a reply for this long is "
       "closed; 0: never, so that a program of the group may only listen for notifications.",
       Number(&Config::idleTimeoutSeconds, 0, kMaxSeconds, kSeconds)},
      {"read-only-idle-timeout", "SECONDS", "300", Part::kService, false,
       "The same for the read-only socket. A program that only listens for notifications there sends a query now "
       "and then (kavrelctl monitor does, twice a second).",
       Number(&Config::readOnlyIdleTimeoutSeconds, 0, kMaxSeconds, kSeconds)},
      {"client-queue", "N", "8", Part::kService, false,
       "Requests one client may have waiting; while its queue is full kavreld reads nothing more from it.",
       Number(&Config::clientQueue, 1, kMaxLimit, kNumber)},
      {"client-output-limit", "BYTES", "65536", Part::kService, false,
       "What kavreld holds for a client that does not read; past it the client is disconnected with a log line.",
       Number(&Config::clientOutputLimit, 4096, kMaxLimit, kNumber)},
      {"debug", kYesNo, "no", Part::kService, true,
       "Log each client's connection and each request that got no reply.", YesNo(&Config::debug)},
  };
}

// The lower limits matter here. A client-timeout-limit of at least 2 means that one time-out alone
// never disconnects a client, and a log-burst of at least 1 lets the first line of a kind through.
void AddLineShareKeys(std::vector<Key>& keys) {
  const std::vector<Key> shares = {
      {"client-line-time", "MS", "100", Part::kService, false,
       "Milliseconds of line time per second that one client's requests may waste timing out while the "
       "controller answers others. Each such time-out costs its client twice the line time it held; from the "
       "second since its last answer, a client that has spent its budget waits, even on an idle line, until it "
       "is back.",
       Number(&Config::clientLineTimeMs, 1, 1000, "a number of milliseconds")},
      {"line-hold", "MS", "200", Part::kService, false,
       "The longest a query holds the line while another client waits (three times the controller's slowest "
       "recent answer when that is longer); it is then given up as timed out. A setting keeps the line for its "
       "whole time-out.",
       Number(&Config::lineHoldMs, 10, 2000, "a number of milliseconds")},
      {"client-timeout-limit", "N", "4", Part::kService, false,
       "A client whose requests time out while the controller answers others is logged as slowed at the second "
       "such time-out since its last answer, and disconnected at this many.",
       Number(&Config::clientTimeoutLimit, 2, 1000, kNumber)},
      {"log-burst", "N", "10", Part::kService, false,
       "Log lines of one kind (refused requests, settings, requests without a reply) that one client may cause "
       "per log-interval; the rest are counted and summed up in one line.",
       Number(&Config::logBurst, 1, kMaxLimit, kNumber)},
      {"log-interval", "SECONDS", "60", Part::kService, false, "The interval of log-burst.",
       Number(&Config::logIntervalSeconds, 1, kMaxSeconds, kSeconds)},
  };
  // An initializer list hands out const elements, so the rows are copied. They go to the end,
  // because the position in the vector is the position on the manual page.
  keys.insert(keys.end(), shares.begin(), shares.end());
}

// Makes one row for each event, so an event added to the event tables gets its key, its default
// and its place on the manual page without a change here.
void AddEventKeys(std::vector<Key>& keys) {
  keys.push_back({"event-program-time-limit", "SECONDS", "30", Part::kService, false,
                  "How long a program run for an event may take; then it is killed with every process of its "
                  "process group.",
                  Number(&Config::eventProgramTimeLimitSeconds, 1, kMaxSeconds, kSeconds)});
  // The rows share the pattern "on-EVENT" and must stay next to each other: the manual page joins
  // only neighbours with the same pattern into one entry, and a row put between them would split
  // it. That entry takes its help from the first row, so the text has to suit all of them.
  for (const std::string& event : EventKeys()) {
    keys.push_back({"on-" + event, "ACTION", "log", Part::kService, false,
                    "What to do when the controller reports EVENT: log, suspend, poweroff or run PROGRAM "
                    "[ARGUMENT...], as ACTIONS below describes. A system alarm or battery event with several bits "
                    "set is one event per bit; every event is logged whatever its action.",
                    Action(event), "on-EVENT"});
  }
}

// NeedsPath refuses an empty profile-directory, so profiles are switched off by naming an empty or
// missing directory and not by clearing the key.
void AddProfileKeys(std::vector<Key>& keys) {
  keys.push_back({"profile-directory", "DIR", kDefaultProfileDirectory, Part::kService, false,
                  "Settings profiles (*.json, as kavrelctl export writes them) that kavreld applies, in the order of "
                  "their names, at start, on reload and when the controller's device returns, each with kavrelctl "
                  "apply through the control socket; a profile with \"save\": true also writes the flash. An empty "
                  "or missing directory changes nothing.",
                  Text(&Config::profileDirectory, NeedsPath)});
  keys.push_back({"profile-allow-watchdog", kYesNo, "no", Part::kService, false,
                  "Let a profile enable the watchdog. Only when a program feeds it: a watchdog enabled at every start "
                  "with nothing to feed it resets the machine again and again.",
                  YesNo(&Config::profileAllowWatchdog)});
}

// The plain "poll" key is the interval for groups without one of their own. It starts at 1, while
// a group's own key also accepts 0, so polling is switched off group by group.
void AddPollKeys(std::vector<Key>& keys) {
  keys.push_back({"poll", "SECONDS", "10", Part::kTelemetry, true,
                  "Seconds between two polls of the controller's values, through the same arbitration as the "
                  "clients and behind them.",
                  Number(Schedule(&PollSchedule::defaultSeconds), 1, kMaxSeconds, kSeconds)});
  // The loop variable must be a reference, since GroupSeconds keeps the address of the group; with
  // a copy the address would be stale after each turn.
  for (const telemetry::PollGroup& group : telemetry::PollGroups()) {
    // Three cases: a group that is off by default gets "0" even if it has an interval, an enabled
    // one with 300 gets "300", and an enabled one with 0 gets the empty text, which GroupSeconds
    // takes as no interval of its own.
    const std::string byDefault = !group.enabledByDefault    ? "0"
                                  : group.defaultSeconds != 0 ? std::to_string(group.defaultSeconds)
                                                              : "";
    keys.push_back({"poll-" + group.name, "SECONDS", byDefault, Part::kTelemetry, false,
                    "Seconds between two polls of one group of values; 0 switches the group off, nothing gives it "
                    "its default: the poll interval, or every 300 s for config.",
                    GroupSeconds(&group), "poll-GROUP"});
  }
  keys.push_back({"poll-down-retry", "SECONDS", "60", Part::kTelemetry, false,
                  "A controller that does not answer is asked again this often, not at every poll.",
                  Number(Schedule(&PollSchedule::downRetrySeconds), 1, kMaxSeconds, kSeconds)});
}

// Rows for the metrics endpoint and for MQTT carry different parts, so a mistake in one of them is
// charged to that part alone, as PartName's text on the manual page says. A new row needs the part
// whose work depends on it.
void AddPublisherKeys(std::vector<Key>& keys) {
  const std::vector<Key> publishers = {
      {"metrics", "HOST:PORT", "", Part::kMetrics, true,
       "Serve Prometheus metrics at /metrics on this address (port 0: any free port); nothing: off.",
       Text(Telemetry(&Options::metricsAddress), HostAndPortOrEmpty)},
      {"metrics-retry", "SECONDS", "30", Part::kMetrics, false,
       "An address that cannot be listened on (a port another program holds) is tried again this often; the "
       "values are collected meanwhile.",
       Number(Telemetry(&Options::metricsRetrySeconds), 1, kMaxSeconds, kSeconds)},
      {"mqtt", "URL", "", Part::kMqtt, true,
       "Publish values and events to the MQTT broker mqtt://HOST[:PORT] or, with TLS, mqtts://HOST[:PORT]; "
       "nothing: off. The topics are kavrel/HOST-ID/status, kavrel/HOST-ID/state/GROUP and "
       "kavrel/HOST-ID/event/KIND.",
       Broker()},
      {"host-id", "ID", "", Part::kMqtt, true,
       "This machine's level in the MQTT topics: letters, digits, '-', '_' and '.'; nothing: /etc/machine-id, "
       "else the host name.",
       HostId()},
      {"mqtt-username", "NAME", "", Part::kMqtt, false, "The user name at the broker.",
       Text(Mqtt(&MqttOptions::username), AnyText)},
      {"mqtt-password-file", "PATH", "", Part::kMqtt, false,
       "A file whose first line is the password at the broker; kavreld's user must be able to read it. There is "
       "no password option: it would show in the process list.",
       Text(Mqtt(&MqttOptions::passwordFile), ReadableOrEmpty)},
      {"mqtt-ca-file", "PATH", "", Part::kMqtt, false,
       "The CA certificate the broker's certificate must chain to; nothing: the system's CAs.",
       Text(Mqtt(&MqttOptions::caFile), AnyText)},
      {"mqtt-ca-path", "DIR", "", Part::kMqtt, false, "A directory of CA certificates, instead of mqtt-ca-file.",
       Text(Mqtt(&MqttOptions::caPath), AnyText)},
      {"mqtt-cert-file", "PATH", "", Part::kMqtt, false,
       "This machine's client certificate, for a broker that asks for one.",
       Text(Mqtt(&MqttOptions::certFile), AnyText)},
      {"mqtt-key-file", "PATH", "", Part::kMqtt, false, "The private key of mqtt-cert-file.",
       Text(Mqtt(&MqttOptions::keyFile), AnyText)},
      {"mqtt-queue", "N", "1000", Part::kMqtt, false,
       "Events kept while the broker is unreachable; past it the oldest are dropped.",
       Number(Mqtt(&MqttOptions::queueLimit), 1, kMaxEvents, kEvents)},
      {"mqtt-keepalive", "SECONDS", "60", Part::kMqtt, false,
       "Seconds between two keep-alive messages to the broker. The broker publishes the last will (\"offline\") "
       "this long after the connection is lost, unless kavreld is back by then.",
       Number(Mqtt(&MqttOptions::keepaliveSeconds), 5, kMaxSeconds, kSeconds)},
      {"mqtt-connect-timeout", "SECONDS", "10", Part::kMqtt, false,
       "How long the broker has to answer a connection before it is given up and tried again.",
       Number(Mqtt(&MqttOptions::connectTimeoutSeconds), 1, kMaxSeconds, kSeconds)},
      {"mqtt-reconnect-max", "SECONDS", "15", Part::kMqtt, false,
       "The longest pause between two attempts to reach the broker; the pause starts at 1 second and doubles, and "
       "each is drawn between half and all of it.",
       Number(Mqtt(&MqttOptions::reconnectMaxSeconds), 1, kMaxSeconds, kSeconds)},
      {"homeassistant", kYesNo, "no", Part::kMqtt, true,
       "Publish Home Assistant's MQTT discovery beside the telemetry: the machine as one device with a sensor per "
       "polled value and an event entity per kind of notification (read-only). The PoE controller's and the battery "
       "module's entities are removed while they do not answer.",
       YesNo(HomeAssistant(&telemetry::HomeAssistantOptions::enabled))},
      {"homeassistant-prefix", "PREFIX", "homeassistant", Part::kMqtt, false,
       "Home Assistant's discovery prefix; its PREFIX/status topic saying online makes kavreld send the discovery "
       "again.",
       Text(HomeAssistant(&telemetry::HomeAssistantOptions::prefix), TopicLevel)},
      {"mqtt-full-state-interval", "SECONDS", "300", Part::kMqtt, false,
       "A group's state is published when a value moves by its dead band (kavrelctl catalogue --json lists them), "
       "when a value comes or goes, when the group goes up or down, and at least this often.",
       Number(Mqtt(&MqttOptions::fullStateSeconds), 1, kMaxSeconds, kSeconds)},
      {"mqtt-texts", kYesNo, "no", Part::kMqtt, false,
       "Add the utility's display texts (\"11.8 V\", \"Over voltage\") to states and events beside the values and "
       "event names; they roughly double the traffic.",
       YesNo(Mqtt(&MqttOptions::texts))},
  };
  keys.insert(keys.end(), publishers.begin(), publishers.end());
}

// The calls set the order of the manual page, which shows the service's keys and the rest in two
// lists but keeps this order within each.
std::vector<Key> BuildKeys() {
  std::vector<Key> keys = ServiceKeys();
  AddLineShareKeys(keys);
  AddEventKeys(keys);
  AddProfileKeys(keys);
  AddPollKeys(keys);
  AddPublisherKeys(keys);
  return keys;
}

}  // namespace

// The names are worded to stand in the middle of a sentence, as in "A mistake here switches MQTT
// publishing off."
const char* PartName(Part part) {
  switch (part) {
    case Part::kService:
      return "kavreld";
    case Part::kTelemetry:
      return "telemetry";
    case Part::kMetrics:
      return "the metrics endpoint";
    case Part::kMqtt:
      return "MQTT publishing";
  }
  // Reached only by a value outside the enumeration. The switch has no default label, so a
  // compiler can warn when a new part lacks its case.
  return "kavreld";
}

// For display only, not a value to be set: with a variable named VAR and the default /dev/x it
// gives "VAR, else /dev/x". An empty default stays empty even if there is a variable.
std::string DefaultText(const Key& key) {
  if (key.defaultValue.empty() || key.environment == nullptr) return key.defaultValue;
  return std::string(key.environment) + ", else " + key.defaultValue;
}

// Built at the first call and not changed afterwards, so pointers to its rows, such as those
// FindKey returns, stay valid while the program runs. Waiting for the first call also keeps it
// from depending on the order in which static objects are set up.
const std::vector<Key>& Keys() {
  static const std::vector<Key> keys = BuildKeys();
  return keys;
}

// Compares whole names, and a pattern such as "on-EVENT" is not a name. An unknown name gives a
// null pointer, which the caller has to test.
const Key* FindKey(const std::string& name) {
  for (const Key& key : Keys()) {
    if (key.name == name) return &key;
  }
  return nullptr;
}

// Gathers the events of each kind in the order of kEventKinds. The same names serve as the ends of
// the "on-" keys and as the index into Config::actions, so a renamed event also renames its key.
std::vector<std::string> EventKeys() {
  std::vector<std::string> keys;
  for (const telemetry::EventKind kind : telemetry::kEventKinds) {
    for (const std::string& event : telemetry::KnownEvents(kind)) keys.push_back(event);
  }
  return keys;
}

// Writes *action only on success and *reason only on failure, so a refused text leaves the action
// that was there before.
bool ParseAction(const std::string& text, EventAction* action, std::string* reason) {
  std::istringstream words(text);
  std::vector<std::string> argv;
  // Splits at white space and knows no quotes: an argument cannot contain a space, and several
  // spaces count as one. Leading and trailing ones vanish.
  for (std::string word; words >> word;) argv.push_back(word);
  for (const auto& [name, kind] : kSimpleActions) {
    // The word must stand alone. "log now" has two words, matches nothing here, and ends in the
    // general message at the bottom.
    if (argv.size() == 1 && argv[0] == name) {
      *action = {kind, {}};
      return true;
    }
  }
  // A bare "run" has one word and so falls through to the general message. "run /opt/hook low 5"
  // becomes the argument list /opt/hook, low, 5; the word run itself is left out.
  if (argv.size() >= 2 && argv[0] == "run") {
    // An extracted word is never empty, so its first character exists. The leading slash also
    // means that starting the program does not depend on PATH: SpawnInOwnGroup searches there only
    // for names without a slash.
    if (argv[1][0] != '/') return *reason = "run needs the program's absolute path", false;
    *action = {EventAction::kRun, std::vector<std::string>(argv.begin() + 1, argv.end())};
    return true;
  }
  *reason = "needs log, suspend, poweroff or run /path/to/program [ARGUMENT...]";
  return false;
}

}  // namespace kavreld
