#include "dialogconfigtab2.h"

CDialogConfigTab2::CDialogConfigTab2(const kavrel::ui::PageContext& context, QWidget* parent)
    : CConfigPage(context, parent) {
  Declare({});
}
