// The "Config 2" page: the general-purpose outputs and inputs (the library's
// MDO and MDI), Wake on LAN, the external 12 V output, the watchdog, the four
// programmable LEDs and the GPS module.
#pragma once

#include "config_page.h"

class CDialogConfigTab2 : public CConfigPage {
  Q_OBJECT

 public:
  CDialogConfigTab2(const kavrel::ui::PageContext& context, QWidget* parent);
};
