// SPDX-License-Identifier: MIT
#include "battery_module.h"

#include "frame.h"

namespace kavrel::sim {

namespace {
// Simulates the external battery module's answers and exposes its state to the control language.
// RegisterBattery fills the module's own route table with handlers that work directly on the
// module's fields, and registers control items for the same fields, so a change made on one side
// shows on the other. HandlePassThrough unwraps a request with InnerFrameOf and InnerMessageOf and
// then looks it up in that table, so registration has to come first. Settings exist twice:
// requests work on the live copy, and PowerCycle restores the flash copy over it.
constexpr uint8_t kModule = 0x00;
constexpr uint8_t kFlashUpdate = 0x20;
constexpr uint8_t kMdo = 0x21;
constexpr uint8_t kThresholds = 0x0A;
constexpr uint8_t kDelayIndex = 0x0B;
constexpr uint8_t kDelayNow = 0x0C;
constexpr uint8_t kPassThroughAddress = 0x01;
constexpr uint8_t kReplyPrefix = 0x00;
constexpr size_t kLengthField = 2;
constexpr size_t kMinInnerFrame = 6;  // F1, device, command, address, checksum, F2

constexpr int kDelayMinutes[] = {5, 10, 15, 20, 30, 45};
// Number of delay choices, 6; an index is valid only below it.
constexpr size_t kDelayChoices = sizeof kDelayMinutes / sizeof kDelayMinutes[0];

// [power type][power range], 10 mV steps: high, low.
constexpr std::pair<uint16_t, uint16_t> kThresholdTable[2][2] = {
    {{1250, 1150}, {1300, 1200}},
    {{2500, 2300}, {2600, 2400}},
};

// Each row joins a control item, an inner request and the member that holds the value, so both
// views share one variable.
const ValueRow<BatteryModule, uint8_t> kByteValues[] = {
    {"bat-mcu-version", kModule, 0x01, &BatteryModule::mcuVersion, "module firmware version"},
    {"bat-hw-version", kModule, 0x02, &BatteryModule::hwVersion, "module hardware version"},
    {"bat-dtp-version", kModule, 0x03, &BatteryModule::dtpVersion, "module DTP version"},
    {"bat-bl-version", kModule, 0x04, &BatteryModule::blVersion, "module boot-loader version"},
    {"bat-power-type", kModule, 0x10, &BatteryModule::powerType, "0 = 12 V, 1 = 24 V system"},
    {"bat-power-range", kModule, 0x12, &BatteryModule::powerRange, "threshold range 0/1"},
    {"bat-backup-status", kDeviceBattery, 0x01, &BatteryModule::backupStatus,
     "0 n/a, 1 charged, 2 charging, 3 discharging, 4 stopped, 5 idle"},
    {"bat-capacity", kDeviceBattery, 0x05, &BatteryModule::capacity, "capacity in %"},
};

// The member pointer type is part of the row type, so 16-bit values need a table of their own.
const ValueRow<BatteryModule, uint16_t> kWordValues[] = {
    {"bat-supply-voltage", kModule, 0x0B, &BatteryModule::supplyVoltage,
     "module input voltage in 10 mV steps"},
    {"bat-voltage", kDeviceBattery, 0x02, &BatteryModule::voltage, "battery voltage in mV"},
    {"bat-status", kDeviceBattery, 0x04, &BatteryModule::status, "battery status word"},
};

// Reads whose items are made apart: the ignition that drives the count-down,
// signed values and derived ones.
void AddOtherReads(BatteryModule& module, RouteTable& routes) {
  routes.AddRead(kModule, 0x0A, 0, [&module](const Bytes&) { return Bytes{module.ignition}; });
  routes.AddRead(kDeviceBattery, 0x03, 0, [&module](const Bytes&) {
    // The cast keeps the bit pattern: -5 degrees goes out as 0xFB.
    return Bytes{static_cast<uint8_t>(module.temperature)};
  });
  routes.AddRead(kDeviceBattery, 0x06, 0, [&module](const Bytes&) {
    return LittleEndian(static_cast<uint16_t>(module.current));
  });
  // The high threshold comes first, each value low byte first: 2500 and 2300 give C4 09 FC 08.
  routes.AddRead(kDeviceBattery, kThresholds, 0, [&module](const Bytes&) {
    Bytes data = LittleEndian(module.Thresholds().first);
    const Bytes low = LittleEndian(module.Thresholds().second);
    data.insert(data.end(), low.begin(), low.end());
    return data;
  });
  routes.AddRead(kDeviceBattery, kDelayNow, 0, [&module](const Bytes&) {
    // The longest delay, 45 * 60 = 2700 seconds, fits in the 16 bits.
    return LittleEndian(static_cast<uint16_t>(module.DelayRemaining()));
  });
}

void AddSettingRoutes(BatteryModule& module, RouteTable& routes) {
  // The handlers keep this reference, so the module must outlive its routes and stay where it is
  // in memory.
  ModuleSettings& settings = module.settings;
  routes.AddRead(kModule, kMdo, 0, [&settings](const Bytes&) { return Bytes{settings.mdo}; });
  routes.AddWrite(kModule, kMdo, [&settings](const Bytes& data) {
    // Only the two output bits may be set, so values 0 to 3 are accepted.
    if (data.size() != 1 || data[0] > 3) return false;
    settings.mdo = data[0];
    return true;
  });
  routes.AddWrite(kModule, kFlashUpdate, [&module](const Bytes& data) {
    // The single byte 0x01 saves all live settings at once; until then a change lasts only to the
    // next PowerCycle.
    if (data != Bytes{0x01}) return false;
    module.flash = module.settings;
    return true;
  });
  routes.AddRead(kDeviceBattery, kDelayIndex, 0,
                 [&settings](const Bytes&) { return Bytes{settings.delayIndex}; });
  routes.AddWrite(kDeviceBattery, kDelayIndex, [&module](const Bytes& data) {
    if (data.size() != 1 || data[0] >= kDelayChoices) return false;
    module.settings.delayIndex = data[0];
    // A write restarts the count-down even when it selects the index already in use.
    module.RestartCountdown();
    return true;
  });
}

// The inner frame of a pass-through request, when its length field matches.
std::optional<Bytes> InnerFrameOf(const Bytes& data) {
  // Two length bytes and the shortest frame make 8 bytes. This check also covers the fixed indexes
  // used below and in InnerMessageOf.
  if (data.size() < kLengthField + kMinInnerFrame) return std::nullopt;
  const Bytes frame(data.begin() + kLengthField, data.end());
  // The length has its low byte first: 2C 01 means 0x012C, or 300.
  const unsigned length = data[0] | data[1] << 8;
  if (length != EscapedLength(frame.data(), frame.size())) return std::nullopt;
  if (frame.front() != kFrameStart || frame.back() != kFrameEnd) return std::nullopt;
  return frame;
}

// The packet inside an inner frame, when its checksum is right.
std::optional<Message> InnerMessageOf(const Bytes& frame) {
  // Dropping F1 and F2 leaves at least four bytes: device, command, address and checksum. With
  // exactly four, the message data is empty.
  const Bytes packet(frame.begin() + 1, frame.end() - 1);
  if (Crc8(packet.data(), packet.size() - 1) != packet.back()) return std::nullopt;
  return Message{packet[0], packet[1], packet[2], Bytes(packet.begin() + 3, packet.end() - 1)};
}
}  // namespace

BatteryModule::BatteryModule(const ModelClock& clock) : clock_(clock) {
  countdownStart_ = clock_.Now();
}

// Gives 0 and 0 when the type or range lies outside the table, so an odd value never indexes past
// it. Type 1 with range 0 gives 2500 and 2300, that is 25 V and 23 V.
std::pair<uint16_t, uint16_t> BatteryModule::Thresholds() const {
  if (powerType > 1 || powerRange > 1) return {0, 0};
  return kThresholdTable[powerType][powerRange];
}

// Turns the index into seconds, for example index 2 into 15 * 60 = 900. An index past the table
// gives 0.
int BatteryModule::DelaySeconds() const {
  return settings.delayIndex < kDelayChoices ? kDelayMinutes[settings.delayIndex] * 60 : 0;
}

// Computed from the clock on each call, so nothing has to tick. With index 2 and the ignition off,
// 100 seconds after the restart it gives 800, and from 900 seconds on it stays at 0.
int BatteryModule::DelayRemaining() const {
  if (ignition != 0) return DelaySeconds();
  const long left = DelaySeconds() - WholeSeconds(countdownStart_, clock_.Now());
  return left > 0 ? static_cast<int>(left) : 0;
}

// Returns nothing whenever a check fails or no route answers, so a bad inner request gets silence
// and not an error reply.
std::optional<Reply> BatteryModule::HandlePassThrough(const Message& request) {
  if (request.address != kPassThroughAddress) return std::nullopt;
  const auto frame = InnerFrameOf(request.data);
  if (!frame || presence == Presence::kDetachedSilent) return std::nullopt;
  // The outer data starts with the prefix byte alone. A detached module in empty mode sends just
  // that; otherwise the inner message is attached separately, to be framed later.
  Reply reply{{kDevicePassThrough, kCommandPassThrough, request.address, {kReplyPrefix}}, {}};
  if (presence == Presence::kDetachedEmpty) return reply;

  const auto inner = InnerMessageOf(*frame);
  if (!inner) return std::nullopt;
  const RequestHandler* handler = routes_.Find(inner->device, inner->command, inner->address);
  // A handler may also decline, for instance on a setting out of range, which ends the same way as
  // an unknown request.
  const auto data = handler ? (*handler)(inner->data) : std::nullopt;
  if (!data) return std::nullopt;
  reply.inner = Message{inner->device, inner->command, inner->address, *data};
  return reply;
}

// Unsaved settings are lost here, while measured values, ignition and presence stay as they are.
void BatteryModule::PowerCycle() {
  settings = flash;
  RestartCountdown();
}

namespace {
std::string PresenceText(BatteryModule::Presence presence) {
  switch (presence) {
    case BatteryModule::Presence::kAttached:
      return "attached";
    case BatteryModule::Presence::kDetachedEmpty:
      return "detached empty";
    case BatteryModule::Presence::kDetachedSilent:
      return "detached silent";
  }
  return "";
}
}  // namespace

// Routes and items keep references to the module, so it must outlive the registry.
void RegisterBattery(BatteryModule& module, Registry& registry) {
  RouteTable& routes = module.innerRoutes();
  ItemTable& items = registry.items;
  AddValues(module, routes, items, kByteValues);
  AddValues(module, routes, items, kWordValues);
  AddOtherReads(module, routes);
  AddSettingRoutes(module, routes);
  // Attached to the ignition and delay items, so that the count-down runs from the moment of the
  // change and not from an older start.
  auto restart = [&module] { module.RestartCountdown(); };
  items.Add(
      WithAfterSet(ByteItem("bat-ignition", "module ignition 0/1; 0 starts the delay count-down",
                            &module.ignition),
                   restart));
  items.Add(SignedByteItem("bat-temperature", "battery temperature in degrees, signed",
                           &module.temperature));
  items.Add(SignedWordItem("bat-current", "battery current in mA, signed", &module.current));
  items.Add(ByteItem("bat-mdo", "module outputs, bit 0 MDO1, bit 1 MDO2", &module.settings.mdo));
  items.Add(WithAfterSet(ByteItem("bat-delay", "delay index 0..5 (5, 10, 15, 20, 30, 45 min)",
                                  &module.settings.delayIndex),
                         restart));
  items.Add(ReadOnlyItem("bat-thresholds", "high and low threshold in 10 mV steps", [&module] {
    const auto thresholds = module.Thresholds();
    return std::to_string(thresholds.first) + " " + std::to_string(thresholds.second);
  }));
  items.Add(ReadOnlyItem(
      "bat-delay-remaining", "seconds left of the delay count-down",
      [&module] { return std::to_string(module.DelayRemaining()); }, false));
  items.Add(ReadOnlyItem("battery", "attached, detached empty or detached silent",
                         [&module] { return PresenceText(module.presence); }));
}

// Changes only the presence; values, settings and the count-down carry on while detached. A wrong
// mode is refused before anything changes.
std::string BatteryCommand(BatteryModule& module, const Words& args) {
  using Presence = BatteryModule::Presence;
  if (args.size() == 1 && args[0] == "attach") {
    module.presence = Presence::kAttached;
    return "ok";
  }
  if (!args.empty() && args[0] == "detach" && args.size() <= 2) {
    const std::string mode = args.size() == 2 ? args[1] : "empty";
    if (mode != "empty" && mode != "silent") return Error("detach mode is empty or silent");
    module.presence = mode == "empty" ? Presence::kDetachedEmpty : Presence::kDetachedSilent;
    return "ok";
  }
  return Error("usage: battery attach | battery detach [empty|silent]");
}

}  // namespace kavrel::sim
