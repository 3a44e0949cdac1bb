// SPDX-License-Identifier: MIT
// The "Config 1" page: the computer's identity and power input, the radios
// (WWAN, WiFi, Bluetooth), the Mini PCIe slot modes and the SIM card of each
// WWAN module. Rows that need a slot in PCIe mode are hidden while it is SATA.
//
// While the page is visible it polls ignition, input voltage and input
// frequency in turn, once its refresh sequence has ended.
#pragma once

#include "config_page.h"

class CDialogConfigTab1 : public CConfigPage {
 public:
  enum ControlId : int {
    kBiosVersion = 1001,
    kWwanSet = 1002,
    kWiFiSet = 1003,
    kMcuVersion = 1004,
    kIgnition = 1005,
    kInputVoltage = 1006,
    kInputFrequency = 1007,
    kWwan1 = 1008,
    kWwanWakeup1 = 1009,
    kWwan2 = 1010,
    kWwan3 = 1011,
    kWwan4 = 1012,
    kWwan1Selector = 1013,
    kWwanWakeup1Selector = 1014,
    kWwan2Selector = 1015,
    kWwan3Selector = 1016,
    kWwan4Selector = 1017,
    kBluetooth = 1020,
    kBluetoothSelector = 1021,
    kWiFi = 1022,
    kWiFiSelector = 1023,
    kSlotCn3 = 1024,
    kSlotCn3Selector = 1025,
    kSlotCn4 = 1026,
    kSlotCn4Selector = 1027,
    kSim1 = 1028,
    kSim2 = 1029,
    kSim3 = 1030,
    kSim4 = 1031,
    kSim1Selector = 1032,
    kSim2Selector = 1033,
    kSim3Selector = 1034,
    kSim4Selector = 1035,
    kBluetoothSet = 1036,
    kSlotSet = 1038,
    kSim1Set = 1040,
    kSim2Set = 1041,
    kSim3Set = 1042,
    kSim4Set = 1043,
    kWwan4Label = 1047,
    kSim4Label = 1048,
    kWiFiLabel = 1049,
    kBluetoothLabel = 1050,
  };
  static constexpr int kPollMs = 200;

  explicit CDialogConfigTab1(const kavrel::ui::PageContext& context);

 protected:
  void OnSequenceEnd() override;

 private:
  void ShowBiosVersion();
  void ShowSlotRows(const kavrel::ui::Values& values);
};
