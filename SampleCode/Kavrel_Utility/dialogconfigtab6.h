// The "PoE" page.
#pragma once

#include "config_page.h"

class CDialogConfigTab6 : public CConfigPage {
  Q_OBJECT

 public:
  CDialogConfigTab6(const kavrel::ui::PageContext& context, QWidget* parent);
};
