// The "Config 1" page.
#pragma once

#include "config_page.h"

class CDialogConfigTab1 : public CConfigPage {
  Q_OBJECT

 public:
  CDialogConfigTab1(const kavrel::ui::PageContext& context, QWidget* parent);
};
