// SPDX-License-Identifier: MIT
// The "Config 3" page: the power-management settings. Low-battery voltage
// protection, the power type, the delayed power-off and power-on timers and
// the RTC wake-up timer.
#pragma once

#include "config_page.h"

class CDialogConfigTab3 : public CConfigPage {
 public:
  enum ControlId : int {
    kVoltageLevel = 1001,
    kVoltageLevelSet = 1002,
    kPowerTypeGet = 1003,
    kPowerType = 1004,
    kDelayOff = 1005,
    kDelayOn = 1006,
    kPowerOffTimer = 1007,
    kPowerOnTimer = 1008,
    kRtcFunction = 1009,
    kWakeUpHour = 1010,
    kWakeUpMinute = 1011,
    kWakeUpSecond = 1012,
    kVoltageLevelSelector = 1013,
    kDelayOffSelector = 1014,
    kDelayOnSelector = 1015,
    kPowerOffTimerSelector = 1016,
    kPowerOnTimerSelector = 1017,
    kRtcFunctionSelector = 1019,
    kWakeUpHourSelector = 1021,
    kWakeUpMinuteSelector = 1023,
    kWakeUpSecondSelector = 1025,
    kDelaySet = 1036,
    kRtcFunctionSet = 1037,
    kWakeUpSet = 1038,
  };

  explicit CDialogConfigTab3(const kavrel::ui::PageContext& context);

 private:
  // Sets the controller's clock to the computer's, then the wake-up time.
  void SetWakeUpTime(kavrel::ui::Finished done);
};
