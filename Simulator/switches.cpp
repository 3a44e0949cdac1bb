// SPDX-License-Identifier: MIT
// Peripheral switches: radios, USB, SIM selection, LEDs, Wake on LAN, the
// external 12 V output and the Mini PCIe mode.
#include "mainboard.h"

namespace kavrel::sim {

namespace {
constexpr uint8_t kSimSelect = 45;
constexpr size_t kSimModules = 4;

// The routes and the items all refer to the same bytes in the board's settings, so a SIM changed
// by a control line shows in the next read. The board has to outlive the registry.
void AddSimSelection(MainBoard& board, Registry& registry) {
  auto& sim = board.settings.sim;
  registry.routes.AddRead(kDeviceMainBoard, kSimSelect, 1,
                          [&sim](const Bytes& data) -> std::optional<Bytes> {
                            // Indexes 0 to 3 are valid; a higher one gets no data.
                            if (data[0] >= kSimModules) return std::nullopt;
                            return Bytes{sim[data[0]]};
                          });
  registry.routes.AddWrite(kDeviceMainBoard, kSimSelect, [&sim](const Bytes& data) {
    // The data is a module index and a value of 0 or 1: {2, 1} sets module 2 to 1, while {4, 0}
    // and {0, 2} are rejected and change nothing. The size is tested first because the other tests
    // read both bytes.
    if (data.size() != 2 || data[0] >= kSimModules || data[1] > 1) return false;
    sim[data[0]] = data[1];
    return true;
  });
  for (size_t module = 0; module < kSimModules; ++module) {
    registry.items.Add(ByteItem(
        "sim" + std::to_string(module),
        "SIM byte of WWAN module index " + std::to_string(module) + ", bit 0 set = SIM card 1",
        &sim[module]));
  }
}
}  // namespace

void RegisterSwitches(MainBoard& board, Registry& registry) {
  // The hex number in each row has exactly the bits its text names: 0xAB is bits 0, 1, 3, 5 and 7.
  // A new bit has to be added in both places.
  AddByteSettings(board, registry,
                  {
                      {"wwan", 21, &Settings::wwan, 0xAB,
                       "bit 1 WWAN1, 0 wake-up 1, 3 WWAN2, 5 WWAN3, 7 WWAN4"},
                      {"wifi", 22, &Settings::wifi, 0x09, "bit 0 enable, bit 3 power"},
                      {"bt", 23, &Settings::bluetooth, 0x01, "Bluetooth 0/1"},
                      {"gps", 24, &Settings::gps, 0x01, "GPS 0/1"},
                      {"usb", 25, &Settings::usb, 0x0F, "USB switches, bits 0-3"},
                      {"led", 51, &Settings::leds, 0x0F, "programmable LEDs, bits 0-3"},
                      {"wake-on-lan", 54, &Settings::wakeOnLan, 0x01, "Wake on LAN 0/1"},
                      {"ext12v", 55, &Settings::external12V, 0x01, "external 12 V output 0/1"},
                      {"pcie-mode", 64, &Settings::pcieMode, 0x03,
                       "bit 0 PCIE5 slot, bit 1 PCIE4 slot, 1 = PCIe, 0 = SATA"},
                  });
  // Registered apart from the table because its requests carry a module index.
  AddSimSelection(board, registry);
}

}  // namespace kavrel::sim
