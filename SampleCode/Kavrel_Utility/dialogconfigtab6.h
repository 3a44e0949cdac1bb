// SPDX-License-Identifier: MIT
// The "PoE" page: output power, link status and power state of the four PoE
// ports and the total output, polled while the page is visible, and a power
// switch per port.
#pragma once

#include "config_page.h"

class CDialogConfigTab6 : public CConfigPage {
 public:
  enum ControlId : int {
    kOutput1 = 1001,
    kOutputColumn = 1002,
    kLinkColumn = 1003,
    kOutput2 = 1004,
    kOutput3 = 1005,
    kOutput4 = 1006,
    kLink1 = 1007,
    kLink2 = 1008,
    kLink3 = 1009,
    kLink4 = 1010,
    kPower1 = 1011,
    kPower2 = 1012,
    kPower3 = 1018,
    kPower4 = 1020,
    kTotalOutput = 1022,
    kPowerColumn = 1036,
    kPowerOn1 = 1037,
    kPowerOn2 = 1038,
    kPowerOn3 = 1039,
    kPowerOn4 = 1040,
    kPowerOff1 = 1041,
    kPowerOff2 = 1042,
    kPowerOff3 = 1043,
    kPowerOff4 = 1045,
  };

  explicit CDialogConfigTab6(const kavrel::ui::PageContext& context);

 protected:
  void OnSequenceEnd() override;

 private:
  // On failure the port's power field shows "?".
  void SwitchPort(int nPort, int nPower, int powerField, kavrel::ui::Finished done);
};
