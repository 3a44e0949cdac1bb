#include "dialogconfigtab5.h"

CDialogConfigTab5::CDialogConfigTab5(const kavrel::ui::PageContext& context, QWidget* parent)
    : CConfigPage(context, parent) {
  Declare({});
}
