// SPDX-License-Identifier: MIT
#include "about_dlg.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app_icon.h"
#include "controls.h"

namespace {

// Builds the whole about box in its constructor, with the icon beside the text and an OK button
// below that closes the dialog through accept.
constexpr int kOkButton = 1;
constexpr int kIconSize = 32;

}  // namespace

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(tr("About Kavrel_Utility"));
  auto* icon = new QLabel;
  icon->setPixmap(AppIcon().pixmap(kIconSize, kIconSize));
  auto* text = new QLabel(tr("Kavrel_Utility, Version 1.0"));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
  QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
  ok->setDefault(true);
  ok->setObjectName(kavrel::ui::ControlName(kOkButton));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

  auto* row = new QHBoxLayout;
  row->addWidget(icon);
  row->addWidget(text, 1);
  // Constructed on the dialog, this layout makes the dialog the parent of the widgets, which then
  // are deleted with it.
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(row);
  layout->addWidget(buttons);
  // Ties the dialog to its layout's size hint, so it cannot be resized.
  layout->setSizeConstraint(QLayout::SetFixedSize);
}
