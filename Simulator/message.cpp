// SPDX-License-Identifier: MIT
#include "message.h"

#include <algorithm>

#include "frame.h"

namespace kavrel::sim {

// Builds the bytes that go on the line in two stages: PacketOf adds header and checksum to a
// message, and FrameOf turns the packet into a frame. A reply with an inner message has that one
// packeted and framed first, then appended to the outer data, so the outer checksum covers the
// finished inner frame. The remaining functions fill in fixed messages.
Bytes PacketOf(const Message& message) {
  constexpr size_t kHeader = 3;
  Bytes packet(kHeader + message.data.size() + 1);
  packet[0] = message.device;
  packet[1] = message.command;
  packet[2] = message.address;
  std::copy(message.data.begin(), message.data.end(), packet.begin() + kHeader);
  packet.back() = Crc8(packet.data(), packet.size() - 1);
  return packet;
}

Bytes PacketOf(const Reply& reply, bool corruptInnerChecksum) {
  if (!reply.inner) return PacketOf(reply.message);
  Bytes innerPacket = PacketOf(*reply.inner);
  // Flipping all eight bits can't give back the right value. The outer checksum is computed later
  // over the altered byte, so it still matches.
  if (corruptInnerChecksum) innerPacket.back() ^= 0xFF;
  Bytes innerFrame(innerPacket.size() + 2);
  WrapInnerFrame(innerFrame.data(), innerPacket.data(), innerPacket.size());
  Message outer = reply.message;
  outer.data.insert(outer.data.end(), innerFrame.begin(), innerFrame.end());
  return PacketOf(outer);
}

Bytes LittleEndian(uint16_t value) {
  return {static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>(value >> 8)};
}

Bytes FrameOf(const Bytes& packet) {
  Bytes frame(MaxFrameSize(packet.size()));
  // EncodeFrame returns the real length, and the spare room is cut off.
  frame.resize(EncodeFrame(frame.data(), packet.data(), packet.size()));
  return frame;
}

Message KeyNotification(uint8_t key) { return {kDeviceMainBoard, kCommandNotify, 1, {key}}; }

Message AlarmNotification(uint8_t alarmBits) {
  return {kDeviceMainBoard, kCommandNotify, 3, {alarmBits}};
}

Reply BatteryEvent(uint8_t event) {
  return {{kDevicePassThrough, kCommandPassThrough, 1, {0x00}},
          Message{kDeviceBattery, kCommandNotify, 1, {event}}};
}

}  // namespace kavrel::sim
