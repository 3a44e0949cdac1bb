// SPDX-License-Identifier: MIT
// The "Config 2" page: the general-purpose outputs and inputs, Wake on LAN,
// the external 12 V output, the watchdog, the programmable LEDs and GPS.
#pragma once

#include "config_page.h"

class CDialogConfigTab2 : public CConfigPage {
 public:
  enum ControlId : int {
    kGpo1 = 1001,
    kGpoSet = 1002,
    kGpiGet = 1003,
    kGpo2 = 1004,
    kGpo3 = 1005,
    kGpo4 = 1006,
    kGpi1 = 1007,
    kGpi2 = 1008,
    kGpi3 = 1009,
    kGpi4 = 1010,
    kWakeOnLan = 1011,
    kExternal12V = 1012,
    kGpo1Selector = 1013,
    kGpo2Selector = 1014,
    kGpo3Selector = 1015,
    kGpo4Selector = 1016,
    kWakeOnLanSelector = 1017,
    kWatchdog = 1018,
    kExternal12VSelector = 1019,
    kLed1 = 1020,
    kWatchdogSelector = 1021,
    kLed2 = 1022,
    kLed1Selector = 1023,
    kLed3 = 1024,
    kLed2Selector = 1025,
    kLed4 = 1026,
    kLed3Selector = 1027,
    kWatchdogTimeout = 1028,
    kGps = 1029,
    kLed4Selector = 1032,
    kTimeoutSelector = 1033,
    kGpsSelector = 1034,
    kWakeOnLanSet = 1036,
    kExternal12VSet = 1037,
    kWatchdogSet = 1038,
    kLedSet = 1039,
    kTimeoutSet = 1040,
    kGpsSet = 1041,
  };
  // The watchdog time-out selector lists the seconds it sends: item i is i + 3.
  static constexpr int kFirstTimeout = 3;
  static constexpr int kLastTimeout = 255;

  explicit CDialogConfigTab2(const kavrel::ui::PageContext& context);
};
