// SPDX-License-Identifier: MIT
// The "Battery" page: the external battery module's versions, power input,
// outputs, smart battery and delay time, its events in red, and its flash.
#pragma once

#include "config_page.h"
#include "ui_handoff.h"

class CDialogConfigTab5 : public CConfigPage {
 public:
  enum ControlId : int {
    kMcuVersion = 1001,
    kSystemUpdate = 1002,
    kMdoSet = 1003,
    kIgnition = 1004,
    kHwVersion = 1005,
    kInputVoltage = 1006,
    kThreshold = 1007,
    kPowerMode = 1008,
    kMdo1 = 1009,
    kMdo2 = 1010,
    kBatteryStatus = 1011,
    kBatteryVoltage = 1012,
    kMdo1Selector = 1013,
    kMdo2Selector = 1014,
    kDelaySelector = 1015,
    kTemperature = 1018,
    kCapacity = 1020,
    kDelayTime = 1022,
    kDelayCounting = 1024,
    kLowBackupBattery = 1026,
    kUnderTemperature = 1028,
    kOverTemperature = 1029,
    kVinLost = 1030,
    kBatteryUpdate = 1036,
    kDelaySet = 1037,
    kClearButton = 1038,
    kSaveButton = 1039,
  };

  // Becomes the page the library's battery callback reports to.
  explicit CDialogConfigTab5(const kavrel::ui::PageContext& context);
  ~CDialogConfigTab5() override;

  // The first time, reads the module only if it answers.
  void StartRefresh() override;

  // Shows the event texts of the bits set in nEvent, and "Clear" for any bit.
  void ShowEvents(int nEvent);

 protected:
  void OnSequenceEnd() override;

 private:
  // A library thread.
  static void OnBatteryEvent(int nEvent);

  void ProbeModule();
  void SetUpEventFields();
  void UpdateGroup(size_t group, kavrel::ui::Finished done);
  void ClearEvents();

  kavrel::ui::UiHandoff m_handoff{services().thread};
};
