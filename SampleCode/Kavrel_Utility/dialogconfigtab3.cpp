#include "dialogconfigtab3.h"

CDialogConfigTab3::CDialogConfigTab3(const kavrel::ui::PageContext& context, QWidget* parent)
    : CConfigPage(context, parent) {
  Declare({});
}
