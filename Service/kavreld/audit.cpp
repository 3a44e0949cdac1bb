// SPDX-License-Identifier: MIT
#include "audit.h"

#include <cstdio>

#include "Kavrel.h"
#include "catalogue.h"

namespace kavreld {

namespace {

// The inner frame of a pass-through request: 80 06 01, two length bytes,
// then F1 device command address.
constexpr size_t kInnerDevice = 6;
constexpr size_t kInnerAddress = 8;

struct Written {
  kavrel::Channel channel;
  uint8_t device;
  uint8_t command;
  uint8_t address;
};

Written WrittenBy(const Bytes& request) {
  // The size check guarantees at least nine bytes, so indexes 6, 7 and 8 exist. A shorter
  // pass-through request is named by its outer header instead.
  if (request.size() > kInnerAddress && request[0] == DEVICE_PASSTHROUGH && request[1] == COMMAND_PASSTHROUGH) {
    return {kavrel::Channel::kBatteryModule, request[kInnerDevice], request[kInnerDevice + 1],
            request[kInnerAddress]};
  }
  // A request of fewer than three bytes makes at() throw std::out_of_range.
  return {kavrel::Channel::kLine, request.at(0), request.at(1), request.at(2)};
}

// The command is not compared: channel, device and address decide, and an item without a set or a
// row never matches.
bool Reads(const kavrel::catalogue::Item& item, const Written& written) {
  const kavrel::Row* row = item.route.row;
  return item.set != nullptr && row != nullptr && row->target.channel == written.channel &&
         row->target.device == written.device && row->address == written.address;
}

}  // namespace

std::string HexBytes(const Bytes& bytes) {
  std::string text;
  for (const uint8_t byte : bytes) {
    // Room for a space, two digits and the terminating null; the bytes 0x0a 0xff give "0a ff".
    char pair[4];
    std::snprintf(pair, sizeof pair, text.empty() ? "%02x" : " %02x", byte);
    text += pair;
  }
  return text;
}

std::string SettingName(const Bytes& request) {
  const Written written = WrittenBy(request);
  for (const kavrel::catalogue::Item& item : kavrel::catalogue::Items()) {
    // The first matching item in catalogue order gives the name.
    if (Reads(item, written)) return item.key;
  }
  const std::string header = HexBytes({written.device, written.command, written.address});
  return written.channel == kavrel::Channel::kBatteryModule ? "battery module " + header : header;
}

}  // namespace kavreld
