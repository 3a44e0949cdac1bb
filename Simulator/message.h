// SPDX-License-Identifier: MIT
// Packets as the simulated controllers see them, and how replies become bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace kavrel::sim {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t kDeviceMainBoard = 0x00;
constexpr uint8_t kDeviceBattery = 0x0A;
constexpr uint8_t kDevicePse = 0x0B;
constexpr uint8_t kDevicePassThrough = 0x80;

constexpr uint8_t kCommandRead = 2;
constexpr uint8_t kCommandWrite = 3;
constexpr uint8_t kCommandNotify = 4;
constexpr uint8_t kCommandPassThrough = 6;

// A packet without its checksum.
struct Message {
  uint8_t device = 0;
  uint8_t command = 0;
  uint8_t address = 0;
  Bytes data;
};

// What the controller sends back. A pass-through reply also carries the
// battery module's own packet, framed (unescaped) after the outer data.
struct Reply {
  Message message;
  std::optional<Message> inner;
};

// Header, data and Crc8 over them.
Bytes PacketOf(const Message& message);

// The packet of a reply, the inner packet framed into its data. When
// corruptInnerChecksum is set the inner packet's checksum byte is wrong.
Bytes PacketOf(const Reply& reply, bool corruptInnerChecksum = false);

// Two bytes, low byte first.
Bytes LittleEndian(uint16_t value);

// F1, the packet escaped, F2.
Bytes FrameOf(const Bytes& packet);

// The unsolicited packets of the main-board controller.
Message KeyNotification(uint8_t key);
Message AlarmNotification(uint8_t alarmBits);

// A battery event: a pass-through packet whose inner packet is device 10,
// command 4, address 1 with the event byte.
Reply BatteryEvent(uint8_t event);

}  // namespace kavrel::sim
