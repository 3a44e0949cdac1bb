// The "G-Sensor" page.
#pragma once

#include "config_page.h"

class CDialogConfigTab4 : public CConfigPage {
  Q_OBJECT

 public:
  CDialogConfigTab4(const kavrel::ui::PageContext& context, QWidget* parent);
};
