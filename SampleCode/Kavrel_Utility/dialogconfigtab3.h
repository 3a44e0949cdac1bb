// The "Config 3" page.
#pragma once

#include "config_page.h"

class CDialogConfigTab3 : public CConfigPage {
  Q_OBJECT

 public:
  CDialogConfigTab3(const kavrel::ui::PageContext& context, QWidget* parent);
};
