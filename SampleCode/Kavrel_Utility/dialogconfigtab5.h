// The "Battery" page.
#pragma once

#include "config_page.h"

class CDialogConfigTab5 : public CConfigPage {
  Q_OBJECT

 public:
  CDialogConfigTab5(const kavrel::ui::PageContext& context, QWidget* parent);
};
