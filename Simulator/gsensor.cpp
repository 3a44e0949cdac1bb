// SPDX-License-Identifier: MIT
#include "gsensor.h"

#include <chrono>
#include <cmath>

namespace kavrel::sim {

namespace {
// Models the accelerometer as an array of stored registers plus axis data that is computed from
// the model clock whenever it is read. Requests from the line and the control items share one
// sensor object but follow different rules: the line goes through Write, which honours the
// read-only and reserved registers, while the control items use Poke, which refuses only axis
// data. Both read through Read. The registered handlers hold a reference to the sensor, so it must
// outlive the registry.
constexpr uint8_t kGsensorAddress = 35;
constexpr uint8_t kFirstWritable = 29;
constexpr uint8_t kFirstAxis = 50;
constexpr uint8_t kLastAxis = 55;
constexpr uint8_t kBandwidthRate = 44;
constexpr uint8_t kReadOnlyAbove28[] = {43, 48, 50, 51, 52, 53, 54, 55, 57};

// Registers 1 to 28 and the device id fall below kFirstWritable, so the table lists only the
// read-only registers above them.
bool IsWritable(uint8_t reg) {
  if (reg < kFirstWritable || reg > GSensor::kLastRegister) return false;
  for (uint8_t readOnly : kReadOnlyAbove28) {
    if (reg == readOnly) return false;
  }
  return true;
}

bool IsAxis(uint8_t reg) { return reg >= kFirstAxis && reg <= kLastAxis; }

// One axis of the sway: amplitude, period in seconds, phase and resting value,
// in data units where 256 is 1 g.
struct Sway {
  double amplitude;
  double period;
  double phase;
  double rest;
};
// At time 0 the axes read 0, 29 and 274: the second is 35 * sin(1) = 29.45 rounded, the third 256
// + 20 * sin(2) = 274.19 rounded.
constexpr Sway kSway[3] = {{60, 4, 0, 0}, {35, 7, 1, 0}, {20, 3, 2, 256}};
constexpr double kTwoPi = 6.283185307179586;
}  // namespace

GSensor::GSensor(const ModelClock& clock) : clock_(clock) { Reset(); }

void GSensor::Reset() {
  // Clearing comes first because it also wipes the two registers with non-zero reset values. The
  // slots for 50 to 55 stay 0 and are never returned, as Register computes those.
  registers_.fill(0);
  registers_[0] = kDeviceId;
  registers_[kBandwidthRate] = 0x0A;
}

std::array<int16_t, 3> GSensor::Axes() const {
  const double t = std::chrono::duration<double>(clock_.Now()).count();
  std::array<int16_t, 3> axes{};
  for (size_t i = 0; i < axes.size(); ++i) {
    const Sway& sway = kSway[i];
    axes[i] = static_cast<int16_t>(
        std::lround(sway.rest + sway.amplitude * std::sin(kTwoPi * t / sway.period + sway.phase)));
  }
  return axes;
}

// The caller must keep reg within 0..57, since the array is indexed unchecked.
uint8_t GSensor::Register(uint8_t reg) const {
  if (!IsAxis(reg)) return registers_[reg];
  // Two registers share an axis: 52 and 53 both give index 1. The unsigned cast keeps the bit
  // pattern of negative values, so -60 becomes 0xFFC4 and is sent as 0xC4, then 0xFF.
  const auto value = static_cast<uint16_t>(Axes()[(reg - kFirstAxis) / 2]);
  return static_cast<uint8_t>((reg - kFirstAxis) % 2 == 0 ? value & 0xFF : value >> 8);
}

Bytes GSensor::Read(uint8_t first, size_t count) const {
  Bytes values;
  // A range running past the end is cut short: first 56 with count 10 returns two bytes. A first
  // above 57 returns none.
  for (size_t reg = first; reg <= kLastRegister && values.size() < count; ++reg) {
    values.push_back(Register(static_cast<uint8_t>(reg)));
  }
  return values;
}

bool GSensor::Write(uint8_t first, const Bytes& values) {
  // Every target is checked before any is stored, so a refused write changes nothing. Writing two
  // bytes from 47 fails as a whole because 48 is read-only.
  for (size_t i = 0; i < values.size(); ++i) {
    if (first + i > kLastRegister || !IsWritable(static_cast<uint8_t>(first + i))) return false;
  }
  for (size_t i = 0; i < values.size(); ++i) registers_[first + i] = values[i];
  return true;
}

bool GSensor::Poke(uint8_t reg, uint8_t value) {
  // Axis data is refused because a stored value would never be read back. Other read-only
  // registers, even the device id, can be changed here and keep the value until Reset.
  if (reg > kLastRegister || IsAxis(reg)) return false;
  registers_[reg] = value;
  return true;
}

namespace {
void AddGsensorRoutes(GSensor& sensor, RouteTable& routes) {
  routes.AddRead(kDeviceMainBoard, kGsensorAddress, 2,
                 [&sensor](const Bytes& data) -> std::optional<Bytes> {
                   const uint8_t first = data[0];
                   const uint8_t count = data[1];
                   if (first > GSensor::kLastRegister || count == 0) return std::nullopt;
                   Bytes reply{first};
                   const Bytes values = sensor.Read(first, count);
                   reply.insert(reply.end(), values.begin(), values.end());
                   return reply;
                 });
  routes.AddWrite(kDeviceMainBoard, kGsensorAddress, [&sensor](const Bytes& data) {
    // The data is the first register, a count, then that many values: {44, 2, a, b} has size 4 and
    // 4 - 2 matches the count. The size test must come first, as it guards data[1] and the
    // subtraction.
    if (data.size() < 3 || data[1] != data.size() - 2) return false;
    return sensor.Write(data[0], Bytes(data.begin() + 2, data.end()));
  });
}

Item RegisterItem(GSensor& sensor) {
  Item item;
  item.name = "gsensor";
  item.syntax = "REG VALUE";
  item.help = "G-sensor register 0..57 (\"get gsensor REG\"); axis data 50-55 cannot be set";
  item.showDefault = false;
  item.get = [&sensor](const Words& args) {
    const auto reg =
        args.size() == 1 ? ParseNumber(args[0], 0, GSensor::kLastRegister) : std::nullopt;
    if (!reg) return Error("expected a register 0..57");
    // Indexing [0] relies on the range check above: any register 0..57 yields exactly one byte.
    return std::to_string(sensor.Read(static_cast<uint8_t>(*reg), 1)[0]);
  };
  item.set = [&sensor](const Words& args) {
    if (args.size() != 2) return Error("expected a register and a value");
    const auto reg = ParseNumber(args[0], 0, GSensor::kLastRegister);
    const auto value = ParseNumber(args[1], 0, 255);
    if (!reg || !value) return Error("expected a register 0..57 and a value 0..255");
    if (!sensor.Poke(static_cast<uint8_t>(*reg), static_cast<uint8_t>(*value))) {
      return Error("axis data registers follow the model clock");
    }
    return std::string("ok");
  };
  return item;
}
}  // namespace

void RegisterGSensor(GSensor& sensor, Registry& registry) {
  AddGsensorRoutes(sensor, registry.routes);
  registry.items.Add(RegisterItem(sensor));
  registry.items.Add(ReadOnlyItem(
      "gsensor-axes", "the three axis values X Y Z (256 = 1 g)",
      [&sensor] {
        // One call supplies all three values, so they belong to the same instant.
        const auto axes = sensor.Axes();
        return std::to_string(axes[0]) + " " + std::to_string(axes[1]) + " " +
               std::to_string(axes[2]);
      },
      false));
}

}  // namespace kavrel::sim
