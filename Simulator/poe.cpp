// SPDX-License-Identifier: MIT
#include "poe.h"

namespace kavrel::sim {

namespace {
// Simulates a four-port PoE controller: PoeController holds each port's switch state and device,
// and works out the power, link and consumption bytes from them on each call. RegisterPoe exposes
// that state twice, as routes that answer packets and as items of the control language, while
// PoeCommand plugs and unplugs devices. The registered handlers keep a reference to the
// controller, so it has to outlive the registry.
constexpr uint8_t kFirmwareVersion = 4;
constexpr uint8_t kTemperature = 5;
constexpr uint8_t kTotalConsumption = 6;
constexpr uint8_t kPowerState = 8;
constexpr uint8_t kPortConsumption = 12;
constexpr uint8_t kLinkStatus = 16;

constexpr uint8_t kDetectionGood = 4;
constexpr uint8_t kDetectionOpen = 6;
constexpr uint8_t kClassZeroCode = 6;
// Indexed by power class, 0 to kMaxClass.
constexpr uint8_t kTypicalWatts[PoeController::kMaxClass + 1] = {10, 3, 6, 11, 20};

// Takes a long so that a raw data byte can be checked before it is used as a port number; port()
// itself does no range check.
bool IsPort(long number) { return number >= 1 && number <= PoeController::kPorts; }
}  // namespace

PoeController::PoeController() {
  Plug(1, 2, std::nullopt);
  Plug(2, 4, std::nullopt);
}

uint8_t PoeController::PowerByte() const {
  uint8_t bits = 0;
  // Port n lands in bit n-1: with ports 1 and 3 on, the result is 1 | 4 = 5.
  for (int n = 1; n <= kPorts; ++n) bits |= static_cast<uint8_t>(port(n).on ? 1 << (n - 1) : 0);
  return bits;
}

uint8_t PoeController::LinkByte(int number) const {
  const PoePort& p = port(number);
  if (!p.on) return 0x00;
  if (!p.plugged) return kDetectionOpen;
  const uint8_t classCode = p.powerClass == 0 ? kClassZeroCode : p.powerClass;
  // The shift binds tighter than the OR: class 2 gives 4 | 0x20 = 0x24, and class 0, sent as code
  // 6, gives 4 | 0x60 = 0x64.
  return static_cast<uint8_t>(kDetectionGood | classCode << 4);
}

uint8_t PoeController::Consumption(int number) const {
  const PoePort& p = port(number);
  return p.on && p.plugged ? p.watts : 0;
}

uint8_t PoeController::TotalConsumption() const {
  int total = 0;
  for (int n = 1; n <= kPorts; ++n) total += Consumption(n);
  // Four ports of up to 255 W can add up to 1020, so the sum is held at 255 rather than wrapping
  // in the single reply byte.
  return static_cast<uint8_t>(total > 255 ? 255 : total);
}

void PoeController::Plug(int number, uint8_t powerClass, std::optional<uint8_t> watts) {
  PoePort& p = port(number);
  p.plugged = true;
  p.powerClass = powerClass;
  // The table is read even when watts are given, because value_or evaluates its argument first, so
  // powerClass must not exceed kMaxClass. An explicit 0 W is kept and does not fall back to the
  // typical draw.
  p.watts = watts.value_or(kTypicalWatts[powerClass]);
}

// Class and watts keep their old values; LinkByte and Consumption check plugged before they use
// them.
void PoeController::Unplug(int number) { port(number).plugged = false; }

void PoeController::SetPowerByte(uint8_t bits) {
  // Bits above the fourth are ignored. For example, 0x05 switches ports 1 and 3 on and ports 2 and
  // 4 off.
  for (int n = 1; n <= kPorts; ++n) port(n).on = (bits >> (n - 1) & 1) != 0;
}

// Only the switches are reset; plugged devices stay as they are.
void PoeController::PowerCycle() { SetPowerByte(0x0F); }

namespace {
void AddPoeRoutes(PoeController& poe, RouteTable& routes) {
  routes.AddRead(kDevicePse, kFirmwareVersion, 0,
                 [&poe](const Bytes&) { return Bytes{poe.firmwareVersion}; });
  routes.AddRead(kDevicePse, kTemperature, 0,
                 [&poe](const Bytes&) { return Bytes{static_cast<uint8_t>(poe.temperature)}; });
  routes.AddRead(kDevicePse, kTotalConsumption, 0,
                 [&poe](const Bytes&) { return Bytes{poe.TotalConsumption()}; });
  routes.AddRead(kDevicePse, kPowerState, 0,
                 [&poe](const Bytes&) { return Bytes{poe.PowerByte()}; });
  routes.AddRead(kDevicePse, kPortConsumption, 1,
                 [&poe](const Bytes& data) -> std::optional<Bytes> {
                   // AddRead has already checked that there is exactly one data byte. A port
                   // outside 1..4 gets no reply at all, unlike a refused write, which is answered
                   // with 0.
                   if (!IsPort(data[0])) return std::nullopt;
                   return Bytes{poe.Consumption(data[0])};
                 });
  routes.AddRead(kDevicePse, kLinkStatus, 0, [&poe](const Bytes&) {
    return Bytes{poe.LinkByte(1), poe.LinkByte(2), poe.LinkByte(3), poe.LinkByte(4)};
  });
  routes.AddWrite(kDevicePse, kPowerState, [&poe](const Bytes& data) {
    // The size is tested first so that both bytes exist when they are read. A write names one port
    // and its new state, so 3, 0 switches port 3 off, while a read of the same address returns all
    // ports as bits.
    if (data.size() != 2 || !IsPort(data[0]) || data[1] > 1) return false;
    poe.port(data[0]).on = data[1] == 1;
    return true;
  });
}

// Four values, port 1 first.
std::string PerPort(const PoeController& poe, uint8_t (PoeController::*value)(int) const) {
  std::string text;
  for (int n = 1; n <= PoeController::kPorts; ++n) {
    text += (n > 1 ? " " : "") + std::to_string((poe.*value)(n));
  }
  return text;
}

void AddPoeItems(PoeController& poe, ItemTable& items) {
  items.Add(ByteItem("poe-version", "PSE firmware version", &poe.firmwareVersion));
  items.Add(SignedByteItem("poe-temperature", "PSE temperature, signed", &poe.temperature));
  Item power;
  power.name = "poe-power";
  power.syntax = "BITS";
  power.help = "ports switched on, bit 0 = port 1";
  power.get = [&poe](const Words&) { return std::to_string(poe.PowerByte()); };
  power.set = [&poe](const Words& args) {
    const auto bits = args.size() == 1 ? ParseNumber(args[0], 0, 15) : std::nullopt;
    if (!bits) return Error("expected port bits 0..15");
    poe.SetPowerByte(static_cast<uint8_t>(*bits));
    return std::string("ok");
  };
  items.Add(std::move(power));
  items.Add(ReadOnlyItem("poe-link", "link bytes of ports 1..4",
                         [&poe] { return PerPort(poe, &PoeController::LinkByte); }));
  items.Add(ReadOnlyItem("poe-consumption", "watts of ports 1..4",
                         [&poe] { return PerPort(poe, &PoeController::Consumption); }));
  items.Add(ReadOnlyItem("poe-total", "total watts",
                         [&poe] { return std::to_string(poe.TotalConsumption()); }));
}
}  // namespace

void RegisterPoe(PoeController& poe, Registry& registry) {
  AddPoeRoutes(poe, registry.routes);
  AddPoeItems(poe, registry.items);
}

std::string PoeCommand(PoeController& poe, const Words& args) {
  const std::string usage = "usage: poe plug PORT CLASS [WATTS] | poe unplug PORT (PORT 1..4)";
  if (args.size() < 2) return Error(usage);
  // The accepted range starts at 1, which leaves 0 free to mark a word that is no valid port.
  const long number = ParseNumber(args[1], 1, PoeController::kPorts).value_or(0);
  if (number == 0) return Error(usage);
  if (args[0] == "unplug" && args.size() == 2) {
    poe.Unplug(static_cast<int>(number));
    return "ok";
  }
  // An "unplug" with extra words also ends up here and gets the usage text.
  if (args[0] != "plug" || args.size() < 3 || args.size() > 4) return Error(usage);
  const auto powerClass = ParseNumber(args[2], 0, PoeController::kMaxClass);
  const auto watts = args.size() == 4 ? ParseNumber(args[3], 0, 255) : std::nullopt;
  // watts is empty both when it was left out and when it did not parse; the word count tells the
  // two apart, and only the second is an error.
  if (!powerClass || (args.size() == 4 && !watts)) {
    return Error("expected a class 0..4 and watts 0..255");
  }
  poe.Plug(static_cast<int>(number), static_cast<uint8_t>(*powerClass),
           watts ? std::optional<uint8_t>(static_cast<uint8_t>(*watts)) : std::nullopt);
  return "ok";
}

}  // namespace kavrel::sim
