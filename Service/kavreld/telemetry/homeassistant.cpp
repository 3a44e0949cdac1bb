// SPDX-License-Identifier: MIT
#include "homeassistant.h"

#include <cctype>
#include <nlohmann/json.hpp>

#include "Kavrel.h"
#include "catalogue.h"
#include "event_texts.h"
#include "mqtt_messages.h"

namespace kavreld::telemetry {

namespace {

using nlohmann::json;
using kavrel::vocabulary::Format;
using kavrel::vocabulary::Unit;
namespace units = kavrel::vocabulary::units;

constexpr const char* kOnline = "online";

// How Home Assistant reads a value in each of our units: its device class,
// its unit and the factor from ours (a ratio shows as a percentage).
struct UnitClass {
  const Unit* unit;
  const char* deviceClass;  // null: none
  const char* symbol;
  int factor;
};

const UnitClass kUnitClasses[] = {
    {&units::kVolts, "voltage", "V", 1},          {&units::kAmperes, "current", "A", 1},
    {&units::kWatts, "power", "W", 1},            {&units::kCelsius, "temperature", "\u00b0C", 1},
    {&units::kHertz, "frequency", "Hz", 1},       {&units::kRatio, "battery", "%", 100},
    {&units::kSeconds, "duration", "s", 1},       {&units::kPercent, nullptr, "%", 1},
    {&units::kStandardGravity, nullptr, "g", 1},
};

// The event entity of each kind of notification, and whose it is.
struct EventEntity {
  EventKind kind;
  const char* name;
  Controller controller;
  const char* deviceClass;
};

const EventEntity kEventEntities[] = {
    {EventKind::kKey, "Key", Controller::kMainBoard, "button"},
    {EventKind::kAlarm, "System alarm", Controller::kMainBoard, nullptr},
    {EventKind::kBattery, "Battery event", Controller::kBatteryModule, nullptr},
};

// The main board's versions that describe the device, by Home Assistant's key.
constexpr std::pair<const char*, const char*> kDeviceVersions[] = {{"mcu_version", "sw_version"},
                                                                   {"hw_version", "hw_version"}};

// Home Assistant's ids: letters, digits and '_' (entity ids in lower case).
std::string Id(const std::string& text) {
  std::string id;
  for (const char c : text) id += std::isalnum(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(c)) : '_';
  return id;
}

// "Output power of a PoE port (in watts)." with port 1 reads "Output power
// of a PoE port, port 1": the help up to its first aside, then the label.
std::string NameOf(const Reading& reading) {
  std::string name = reading.help;
  name = name.substr(0, name.find_first_of("(,."));
  while (!name.empty() && name.back() == ' ') name.pop_back();
  if (reading.label != nullptr) name += std::string(", ") + reading.label + " " + reading.labelValue;
  return name;
}

std::string ObjectId(const Reading& reading) {
  return reading.label == nullptr ? reading.name : std::string(reading.name) + "_" + Id(reading.labelValue);
}

// The reading's number in a state message; None (unknown to Home Assistant)
// while the value is stale and left out.
std::string ValueExpression(const Reading& reading) {
  const std::string value = "value_json['values'].get('" + std::string(reading.name) + "'";
  return reading.label == nullptr ? value + ")" : value + ", {}).get('" + reading.labelValue + "')";
}

std::string Template(const Reading& reading, const std::string& shown) {
  return "{% set v = " + ValueExpression(reading) + " %}{{ none if v is none else " + shown + " }}";
}

const UnitClass* ClassOf(const Reading& reading) {
  for (const UnitClass& unitClass : kUnitClasses) {
    if (unitClass.unit == reading.unit) return &unitClass;
  }
  return nullptr;
}

const Format* FormatOf(const Reading& reading) { return reading.field != nullptr ? reading.field->format : nullptr; }

bool IsTable(const Format* format, bool twoStates) {
  return format != nullptr && format->kind == Format::kTable && (format->texts.size() == 2) == twoStates;
}

// The component and its own keys: a number with a unit, two states, a code
// read as its text, or a plain number.
std::pair<const char*, json> Kind(const Reading& reading) {
  if (const UnitClass* unitClass = ClassOf(reading)) {
    json config = {{"unit_of_measurement", unitClass->symbol}, {"state_class", "measurement"}};
    if (unitClass->deviceClass != nullptr) config["device_class"] = unitClass->deviceClass;
    const std::string shown = unitClass->factor == 1 ? "v" : "(v * " + std::to_string(unitClass->factor) + ") | round(1)";
    config["value_template"] = Template(reading, shown);
    return {"sensor", config};
  }
  const Format* format = FormatOf(reading);
  if (IsTable(format, true)) {
    return {"binary_sensor", {{"value_template", Template(reading, "('ON' if v else 'OFF')")}}};
  }
  if (IsTable(format, false)) {
    json texts = json::object();
    json options = json::array();
    for (size_t code = 0; code < format->texts.size(); ++code) {
      texts[std::to_string(code)] = format->texts[code];
      options.push_back(format->texts[code]);
    }
    return {"sensor",
            {{"device_class", "enum"},
             {"options", options},
             {"value_template", Template(reading, texts.dump() + ".get(v | string)")}}};
  }
  return {"sensor", {{"value_template", Template(reading, "v")}}};
}

json Common(const Options& options, const std::string& component, const std::string& objectId,
            const std::string& name, const std::string& stateTopic) {
  const std::string node = "kavrel_" + Id(options.mqtt.hostId);
  return {{"name", name},
          {"unique_id", node + "_" + objectId},
          {"default_entity_id", component + "." + node + "_" + objectId},
          {"state_topic", stateTopic},
          {"availability_topic", StatusTopic(options.mqtt.hostId)},
          {"qos", 1}};
}

std::string ConfigTopic(const Options& options, const std::string& component, const std::string& objectId) {
  return options.homeAssistant.prefix + "/" + component + "/kavrel_" + Id(options.mqtt.hostId) + "/" + objectId +
         "/config";
}

std::vector<HomeAssistant::Entity> BuildEntities(const Options& options) {
  std::vector<HomeAssistant::Entity> entities;
  const std::string stateTopics = "kavrel/" + options.mqtt.hostId + "/state/";
  for (const PollGroup& group : PollGroups()) {
    if (options.schedule.SecondsOf(group) == 0) continue;  // never published
    for (const ValueRequest& request : group.requests) {
      for (const Reading& reading : request.readings) {
        auto [component, config] = Kind(reading);
        config.update(Common(options, component, ObjectId(reading), NameOf(reading), stateTopics + group.name));
        entities.push_back({request.controller, ConfigTopic(options, component, ObjectId(reading)), config.dump()});
      }
    }
  }
  for (const EventEntity& event : kEventEntities) {
    const std::string kind = EventKindName(event.kind);
    json config = Common(options, "event", "event_" + kind, event.name, "kavrel/" + options.mqtt.hostId + "/event/" + kind);
    config["event_types"] = KnownEvents(event.kind);
    // The notification's first event is its type; all of them are the
    // event's attributes.
    config["value_template"] =
        "{% set e = value_json['events'] %}{{ {'event_type': e[0], 'events': e} | tojson if e else '' }}";
    if (event.deviceClass != nullptr) config["device_class"] = event.deviceClass;
    entities.push_back({event.controller, ConfigTopic(options, "event", "event_" + kind), config.dump()});
  }
  return entities;
}

}  // namespace

HomeAssistant::HomeAssistant(const Options& options) : options_(options), entities_(BuildEntities(options)) {}

std::string HomeAssistant::StatusTopic() const { return options_.homeAssistant.prefix + "/status"; }

void HomeAssistant::Start(MqttPublisher* publisher) {
  std::lock_guard<std::mutex> lock(mutex_);
  publisher_ = publisher;
  present_[static_cast<size_t>(Controller::kMainBoard)] = true;
  PublishLocked(Controller::kMainBoard);
}

void HomeAssistant::OnStatus(const std::string& payload) {
  if (payload != kOnline) return;
  std::lock_guard<std::mutex> lock(mutex_);
  if (publisher_ == nullptr) return;
  for (size_t i = 0; i < kControllerCount; ++i) {
    if (present_[i]) PublishLocked(static_cast<Controller>(i));
  }
}

void HomeAssistant::OnController(Controller controller, bool up) {
  if (controller == Controller::kMainBoard) {
    mainboardUp_ = up;
    return;
  }
  // Behind a silent main board nothing is known of the others: their entities stay.
  if (!mainboardUp_) return;
  std::lock_guard<std::mutex> lock(mutex_);
  bool& present = present_[static_cast<size_t>(controller)];
  if (present == up) return;
  present = up;
  PublishLocked(controller);
}

// The device's entities go again with the versions.
void HomeAssistant::OnControllerInfo(const std::vector<ControllerInfo>& known) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const ControllerInfo& controller : known) {
    if (controller.controller == Controller::kMainBoard) versions_ = controller.versions;
  }
  for (size_t i = 0; i < kControllerCount; ++i) {
    if (present_[i]) PublishLocked(static_cast<Controller>(i));
  }
}

void HomeAssistant::PublishLocked(Controller controller) {
  if (publisher_ == nullptr) return;
  const bool present = present_[static_cast<size_t>(controller)];
  const std::string node = "kavrel_" + Id(options_.mqtt.hostId);
  json device = {{"identifiers", {node}}, {"name", options_.mqtt.hostId}, {"model", "Kavrel controller"}};
  for (const auto& [ours, theirs] : kDeviceVersions) {
    for (const auto& [name, version] : versions_) {
      if (name == ours) device[theirs] = version;
    }
  }
  const json origin = {{"name", "kavreld"}, {"sw_version", KAVREL_VERSION}};
  for (const Entity& entity : entities_) {
    if (entity.controller != controller) continue;
    std::string payload;
    if (present) {
      json config = json::parse(entity.config);
      config["device"] = device;
      config["origin"] = origin;
      payload = config.dump();
    }
    publisher_->Publish({entity.topic, payload, true});
  }
}

}  // namespace kavreld::telemetry
