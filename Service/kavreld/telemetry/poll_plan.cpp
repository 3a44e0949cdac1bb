// SPDX-License-Identifier: MIT
#include "poll_plan.h"

#include <algorithm>

#include "battery_exchange.h"
#include "frame.h"

namespace kavreld::telemetry {

namespace {

using kavrel::Field;
namespace formats = kavrel::vocabulary::formats;

constexpr uint8_t kSmartBattery = DEVICE_BATTERY;
constexpr size_t kInnerData = 4;  // F1, device, command, address, then the data
constexpr size_t kInnerOverhead = 6;
constexpr size_t kMaxInnerReply = 128;
constexpr size_t kMaxRequest = 16;  // header, length and a framed battery module read

constexpr double kMilli = 1000;  // divisors to base units
constexpr double kPercent = 100;

Reading Plain(const char* name, Field field, double divisor = 1, const kavrel::vocabulary::Format* format = nullptr) {
  return {name, nullptr, nullptr, field, divisor, format};
}

Reading Labelled(const char* name, const char* label, const char* value, Field field,
                 const kavrel::vocabulary::Format* format = nullptr) {
  return {name, label, value, field, 1, format};
}

// The library's route of a query on the line. The addresses are the queries'
// own; the frame test checks every request against the library's export.
kavrel::Route LineRoute(uint8_t device, uint8_t command, uint8_t address) {
  const int index = kavrel::FindRoute(device, command, address);
  return index < 0 ? kavrel::Route{device, command, address, kavrel::ReplyKind::kValues, 0}
                   : kavrel::Routes().routes[index];
}

// Main-board queries by address.
constexpr uint8_t kIgnitionStatus = 10;
constexpr uint8_t kSupplyVoltage = 11;
constexpr uint8_t kGsensorData = 35;
constexpr uint8_t kInputFrequency = 36;
// PoE controller queries by address.
constexpr uint8_t kPseTemperature = 5;
constexpr uint8_t kTotalConsumption = 6;
constexpr uint8_t kPoeStatus = 8;
constexpr uint8_t kPortPowerConsumption = 12;
constexpr uint8_t kAllPortLinkStatus = 16;

ValueRequest Main(uint8_t address, std::vector<Reading> readings) {
  return {Target::kMainboard, LineRoute(DEVICE_MAINBOARD, COMMAND_READ, address), {}, {}, std::move(readings)};
}

ValueRequest Pse(uint8_t address, std::vector<uint8_t> data, std::vector<Reading> readings) {
  return {Target::kPse, LineRoute(DEVICE_PSE, COMMAND_READ, address), std::move(data), {}, std::move(readings)};
}

ValueRequest Battery(uint8_t device, uint8_t address, uint8_t replyLen, Reading reading) {
  return {Target::kBattery, LineRoute(DEVICE_PASSTHROUGH, COMMAND_PASSTHROUGH, 1), {}, {device, address, replyLen},
          {reading}};
}

constexpr const char* kPorts[] = {"1", "2", "3", "4"};
constexpr const char* kAxes[] = {"x", "y", "z"};

std::vector<Group> BuildGroups() {
  std::vector<Group> groups;
  groups.push_back({"power", true,
                    {Main(kIgnitionStatus, {Plain("ignition_on", kavrel::Byte(0), 1, &formats::kIgnition)}),
                     // The controller counts 0.1 V steps; the library hands out millivolts.
                     Main(kSupplyVoltage,
                          {Plain("input_voltage_volts", kavrel::Word(0, 100), kMilli, &formats::kMillivolts)}),
                     Main(kInputFrequency,
                          {Plain("input_frequency_hertz", kavrel::Word(0), 1, &formats::kHertz)})}});

  groups.push_back(
      {"battery", true,
       {Battery(kSmartBattery, 0x01, 1, Plain("battery_status", kavrel::Byte(0), 1, &formats::kBatteryStatus)),
        Battery(kSmartBattery, 0x02, 2,
                Plain("battery_voltage_volts", kavrel::Word(0), kMilli, &formats::kMillivolts)),
        Battery(kSmartBattery, 0x03, 1,
                Plain("battery_temperature_celsius", kavrel::SignedByte(0), 1, &formats::kCelsius)),
        Battery(kSmartBattery, 0x05, 1,
                Plain("battery_capacity_ratio", kavrel::Byte(0), kPercent, &formats::kPercent)),
        Battery(kSmartBattery, 0x06, 2,
                Plain("battery_current_amperes", kavrel::SignedWord(0), kMilli, &formats::kMilliamps))}});

  Group poe{"poe", true, {}};
  std::vector<Reading> powered;
  std::vector<Reading> links;
  for (uint8_t i = 0; i < 4; ++i) {
    powered.push_back(Labelled("poe_port_powered", "port", kPorts[i], kavrel::Bit(i), &formats::kPortPower));
    links.push_back(Labelled("poe_port_detection", "port", kPorts[i], Field{i, 0, 3, Field::kUnsigned, 1}));
    links.push_back(Labelled("poe_port_class", "port", kPorts[i], Field{i, 4, 3, Field::kUnsigned, 1}));
  }
  poe.requests.push_back(Pse(kPoeStatus, {}, powered));
  for (uint8_t i = 0; i < 4; ++i) {
    poe.requests.push_back(Pse(kPortPowerConsumption, {static_cast<uint8_t>(i + 1)},
                               {Labelled("poe_port_power_watts", "port", kPorts[i], kavrel::Byte(0))}));
  }
  poe.requests.push_back(Pse(kTotalConsumption, {}, {Plain("poe_power_watts", kavrel::Byte(0))}));
  poe.requests.push_back(Pse(kAllPortLinkStatus, {}, links));
  poe.requests.push_back(Pse(kPseTemperature, {},
                             {Plain("pse_temperature_celsius", kavrel::SignedByte(0), 1, &formats::kCelsius)}));
  groups.push_back(poe);

  // The axis registers DATAX0..DATAZ1 in one read; each axis a signed 16-bit count.
  constexpr uint8_t kFirstAxisRegister = 50;
  constexpr uint8_t kAxisBytes = 6;
  Group gsensor{"gsensor", false, {}};
  std::vector<Reading> axes;
  for (uint8_t i = 0; i < 3; ++i) {
    axes.push_back(Labelled("gsensor_axis_raw", "axis", kAxes[i], kavrel::SignedWord(static_cast<uint8_t>(2 * i))));
  }
  gsensor.requests.push_back(
      {Target::kMainboard, LineRoute(DEVICE_MAINBOARD, COMMAND_READ, kGsensorData), {kFirstAxisRegister, kAxisBytes}, {}, axes});
  groups.push_back(gsensor);
  return groups;
}

struct Help {
  const char* name;
  const char* text;
};

constexpr Help kHelp[] = {
    {"ignition_on", "Ignition line seen by the controller (1 on, 0 off)."},
    {"input_voltage_volts", "Supply voltage of the vehicle."},
    {"input_frequency_hertz", "Input frequency."},
    {"battery_status", "Backup battery status (0 n/a, 1 charged, 2 charging, 3 discharging, 4 stopped, 5 idle)."},
    {"battery_voltage_volts", "Voltage of the battery module's smart battery."},
    {"battery_temperature_celsius", "Temperature of the battery module's smart battery."},
    {"battery_capacity_ratio", "Remaining capacity of the smart battery (1 = full)."},
    {"battery_current_amperes", "Current of the smart battery (negative: discharging)."},
    {"poe_port_powered", "PoE port switched on (1) or off (0)."},
    {"poe_port_power_watts", "Output power of a PoE port."},
    {"poe_power_watts", "Total output power of the PoE ports."},
    {"poe_port_detection", "Detection result of a PoE port (4 good, 6 open circuit, 1 short, ...)."},
    {"poe_port_class", "Power class of the device on a PoE port (6 means class 0)."},
    {"pse_temperature_celsius", "Temperature of the PoE power-sourcing controller."},
    {"gsensor_axis_raw", "Accelerometer axis reading in the sensor's counts."},
};

bool HasLength(const kavrel::Route& route, int dataLen) {
  switch (route.kind) {
    case kavrel::ReplyKind::kValues:
      return dataLen == route.replyLen;
    case kavrel::ReplyKind::kRegisters:
      return dataLen >= 1;
    case kavrel::ReplyKind::kAck:
    case kavrel::ReplyKind::kPassThrough:
      break;
  }
  return false;
}

int FieldEnd(const Field& field) { return field.byte + (field.bits > 8 ? 2 : 1); }

void DecodeReadings(const ValueRequest& request, const uint8_t* bytes, std::vector<Value>* values) {
  for (const Reading& reading : request.readings) {
    const int raw = kavrel::DecodeField(reading.field, bytes);
    const std::string text = reading.format ? kavrel::vocabulary::Render(*reading.format, raw) : std::to_string(raw);
    values->push_back({&reading, raw / reading.divisor, text});
  }
}

int DecodeBatteryReply(const ValueRequest& request, const kavrel::Packet& reply, std::vector<Value>* values) {
  // Data byte 0 is not used; the module's frame follows it.
  if (reply.nDataLen < 2) return RESULT_FAILED;
  uint8_t inner[kMaxInnerReply];
  int innerLen = static_cast<int>(sizeof inner);
  int result = kavrel::AcceptInnerReply(reply.byData + 1, reply.nDataLen - 1, inner, &innerLen);
  if (result != RESULT_OK) return result;
  if (inner[1] != request.inner.device || inner[2] != COMMAND_READ || inner[3] != request.inner.address) {
    return RESULT_BAD_REPLY;
  }
  if (static_cast<size_t>(innerLen) != kInnerOverhead + request.inner.replyLen) return RESULT_FAILED;
  DecodeReadings(request, inner + kInnerData, values);
  return RESULT_OK;
}

}  // namespace

const char* TargetName(Target target) {
  switch (target) {
    case Target::kMainboard:
      return "the main-board controller";
    case Target::kPse:
      return "the PoE controller";
    case Target::kBattery:
      return "the battery module";
  }
  return "unknown";
}

const std::vector<Group>& PollGroups() {
  static const std::vector<Group> groups = BuildGroups();
  return groups;
}

const char* HelpOf(const std::string& name) {
  for (const Help& help : kHelp) {
    if (name == help.name) return help.text;
  }
  return "Controller value.";
}

int PollSchedule::SecondsOf(const Group& group) const {
  const auto it = groupSeconds.find(group.name);
  if (it != groupSeconds.end()) return it->second;
  return group.enabledByDefault ? defaultSeconds : 0;
}

std::vector<uint8_t> RequestPacket(const ValueRequest& request) {
  const kavrel::Route& route = request.route;
  std::vector<uint8_t> packet;
  packet.reserve(kMaxRequest);
  packet.insert(packet.end(), {route.device, route.command, route.address});
  if (request.target == Target::kBattery) {
    // The module's packet, checksummed and framed, behind the length the frame
    // takes once escaped in the outer frame.
    uint8_t innerPacket[4] = {request.inner.device, COMMAND_READ, request.inner.address, 0};
    innerPacket[3] = kavrel::Crc8(innerPacket, 3);
    uint8_t innerFrame[sizeof innerPacket + 2];
    const size_t innerLen = kavrel::WrapInnerFrame(innerFrame, innerPacket, sizeof innerPacket);
    const uint16_t escaped = kavrel::EscapedLength(innerFrame, innerLen);
    packet.push_back(static_cast<uint8_t>(escaped & 0xFF));
    packet.push_back(static_cast<uint8_t>(escaped >> 8));
    packet.insert(packet.end(), innerFrame, innerFrame + innerLen);
  } else {
    packet.insert(packet.end(), request.data.begin(), request.data.end());
  }
  return packet;
}

int DecodeReply(const ValueRequest& request, const kavrel::Packet& reply, std::vector<Value>* values) {
  const kavrel::Route& route = request.route;
  if (reply.byDevice != route.device || reply.byCommand != route.command || reply.byAddress != route.address) {
    return RESULT_FAILED;
  }
  if (request.target == Target::kBattery) return DecodeBatteryReply(request, reply, values);
  if (!HasLength(route, reply.nDataLen)) return RESULT_FAILED;
  // A register read starts with one byte before the registers.
  const int skip = route.kind == kavrel::ReplyKind::kRegisters ? 1 : 0;
  for (const Reading& reading : request.readings) {
    if (skip + FieldEnd(reading.field) > reply.nDataLen) return RESULT_FAILED;
  }
  DecodeReadings(request, reply.byData + skip, values);
  return RESULT_OK;
}

int ReplyTimeoutMs(const ValueRequest& request) {
  return kavrel::ReplyWaitMs(request.route);
}

}  // namespace kavreld::telemetry
