#include "dialogconfigtab6.h"

CDialogConfigTab6::CDialogConfigTab6(const kavrel::ui::PageContext& context, QWidget* parent)
    : CConfigPage(context, parent) {
  Declare({});
}
