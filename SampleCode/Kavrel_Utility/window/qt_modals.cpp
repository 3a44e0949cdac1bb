// SPDX-License-Identifier: MIT
#include <QDialog>
#include <QMessageBox>

#include "program.h"
#include "system_services.h"

namespace kavrel::ui {

namespace {

class QtModals : public Modals {
 public:
  void MessageBox(QWidget* owner, const QString& text, const QString& reason) override {
    QMessageBox box(QMessageBox::NoIcon, QString::fromLatin1(kProgramName), text, QMessageBox::Ok, owner);
    box.setInformativeText(reason);
    box.exec();
  }

  void Run(QDialog& dialog) override { dialog.exec(); }
};

}  // namespace

std::unique_ptr<Modals> MakeQtModals() { return std::make_unique<QtModals>(); }

}  // namespace kavrel::ui
