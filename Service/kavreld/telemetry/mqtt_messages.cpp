// SPDX-License-Identifier: MIT
#include "mqtt_messages.h"

#include <cmath>
#include <ctime>
#include <nlohmann/json.hpp>

namespace kavreld::telemetry {

namespace {

using nlohmann::json;

// Builds the topics and JSON payloads of the messages for the broker, without keeping any state.
// Every topic starts with the prefix made from the host id; the message functions collect their
// values in a JSON object, stamp it with Rfc3339 and set the retain flag. Numbers pass through
// Number and Put, which fix how a reading looks in the payload.
std::string Prefix(const std::string& hostId) { return "kavrel/" + hostId + "/"; }

// A labelled reading (a port, an axis) becomes one member of an object.
// Whole numbers as integers: 1, not 1.0.
json Number(double value) {
  // Below 2^53, about 9e15, a double holds whole numbers exactly, so the cast loses nothing.
  // Infinity fails this limit and NaN the comparison with its floor, so neither reaches the cast.
  constexpr double kExact = 1e15;
  if (std::floor(value) == value && std::fabs(value) < kExact) return static_cast<int64_t>(value);
  return value;
}

// Port 1 with 6 W becomes {"poe_port_power_watts":{"1":6}}, and port 2 joins the same inner
// object. A name must be used either with labels or without: indexing into a plain number by a key
// throws.
template <typename T>
void Put(json& object, const Reading& reading, const T& value) {
  if (reading.label == nullptr) {
    object[reading.name] = value;
  } else {
    object[reading.name][reading.labelValue] = value;
  }
}

}  // namespace

std::string Rfc3339(WallClock::time_point time) {
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
  // 1500 ms since the epoch split into 1 s and a rest of 500, which gives
  // 1970-01-01T00:00:01.500Z.
  const std::time_t seconds = static_cast<std::time_t>(millis / 1000);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[40];
  const size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
  std::snprintf(text + n, sizeof text - n, ".%03dZ", static_cast<int>(millis % 1000));
  return text;
}

std::string StatusTopic(const std::string& hostId) { return Prefix(hostId) + "status"; }

Message StateMessage(const std::string& hostId, const GroupResult& result, bool withTexts) {
  // An explicit object, so that a result without values is written as {} and not as null.
  json values = json::object();
  json texts = json::object();
  for (const Value& value : result.values) {
    Put(values, *value.reading, Number(value.number));
    Put(texts, *value.reading, value.text);
  }
  json payload = {{"time", Rfc3339(result.time)}, {"up", result.up}, {"values", values}};
  if (withTexts) payload["texts"] = texts;
  return {Prefix(hostId) + "state/" + result.group->name, payload.dump(), true};
}

Message EventMessage(const std::string& hostId, const Event& event, uint64_t seq, const std::string& runId,
                     bool withTexts) {
  const char* kind = EventKindName(event.kind);
  json payload = {{"time", Rfc3339(event.time)},
                  {"seq", seq},
                  {"id", runId + "-" + std::to_string(seq)},
                  {"kind", kind},
                  {"value", event.value},
                  {"events", EventNames(event.kind, event.value)}};
  if (withTexts) payload["texts"] = EventTexts(event.kind, event.value);
  // Not retained: a subscriber that connects later must not take an old notification for a new
  // one.
  return {Prefix(hostId) + "event/" + kind, payload.dump(), false};
}

Message InfoMessage(const std::string& hostId, const std::vector<ControllerInfo>& known, WallClock::time_point time) {
  json controllers = json::object();
  for (const ControllerInfo& controller : known) {
    json versions = json::object();
    for (const auto& [name, version] : controller.versions) versions[name] = version;
    controllers[kavrel::catalogue::ControllerKey(controller.controller)] = versions;
  }
  const json payload = {{"time", Rfc3339(time)}, {"controllers", controllers}};
  return {Prefix(hostId) + "info", payload.dump(), true};
}

}  // namespace kavreld::telemetry
