// SPDX-License-Identifier: MIT
// Identity and power-input queries: versions, ignition, supply voltage, power
// type and input frequency. The line can only read them; the control language
// changes them.
#include "mainboard.h"

namespace kavrel::sim {

namespace {
const ValueRow<Identity, uint8_t> kByteValues[] = {
    {"mcu-version", kDeviceMainBoard, 1, &Identity::mcuVersion, "controller firmware version"},
    {"hw-version", kDeviceMainBoard, 2, &Identity::hwVersion, "board revision, 0 = A"},
    {"dtp-version", kDeviceMainBoard, 3, &Identity::dtpVersion, "DTP version"},
    {"bl-version", kDeviceMainBoard, 4, &Identity::blVersion, "BL version"},
    {"ignition", kDeviceMainBoard, 10, &Identity::ignition, "ignition line, 0 off, 1 on"},
    {"power-type", kDeviceMainBoard, 16, &Identity::powerType, "power input type, 0..3"},
};

const ValueRow<Identity, uint16_t> kWordValues[] = {
    {"supply-voltage", kDeviceMainBoard, 11, &Identity::supplyVoltage,
     "supply voltage in 0.1 V steps (123 = 12.3 V)"},
    {"input-frequency", kDeviceMainBoard, 36, &Identity::inputFrequency, "input frequency in Hz"},
};
}  // namespace

void RegisterIdentity(MainBoard& board, Registry& registry) {
  AddValues(board.identity, registry.routes, registry.items, kByteValues);
  AddValues(board.identity, registry.routes, registry.items, kWordValues);
}

}  // namespace kavrel::sim
