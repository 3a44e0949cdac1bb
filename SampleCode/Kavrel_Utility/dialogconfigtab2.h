// The "Config 2" page.
#pragma once

#include "config_page.h"

class CDialogConfigTab2 : public CConfigPage {
  Q_OBJECT

 public:
  CDialogConfigTab2(const kavrel::ui::PageContext& context, QWidget* parent);
};
