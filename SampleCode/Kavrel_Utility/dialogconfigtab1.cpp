#include "dialogconfigtab1.h"

CDialogConfigTab1::CDialogConfigTab1(const kavrel::ui::PageContext& context, QWidget* parent)
    : CConfigPage(context, parent) {
  Declare({});
}
