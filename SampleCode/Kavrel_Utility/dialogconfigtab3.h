// The "Config 3" page: the power-management settings. Low-battery voltage
// protection, the power type, the delayed power-off and power-on timers and
// the RTC wake-up timer.
#pragma once

#include "config_page.h"

class CDialogConfigTab3 : public CConfigPage {
  Q_OBJECT

 public:
  CDialogConfigTab3(const kavrel::ui::PageContext& context, QWidget* parent);

 private:
  // Sets the controller's clock to the computer's, then the wake-up time.
  void SetWakeUpTime();
};
