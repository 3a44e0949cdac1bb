#include "dialogconfigtab4.h"

CDialogConfigTab4::CDialogConfigTab4(const kavrel::ui::PageContext& context, QWidget* parent)
    : CConfigPage(context, parent) {
  Declare({});
}
