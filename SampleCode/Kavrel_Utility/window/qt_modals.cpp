// SPDX-License-Identifier: MIT
#include <QApplication>
#include <QMessageBox>

#include "program.h"
#include "system_services.h"

namespace kavrel::ui {

namespace {

class QtModals : public Modals {
 public:
  // The box stands over the window the person works in.
  void MessageBox(const void*, const std::string& text, const std::string& reason) override {
    QMessageBox box(QMessageBox::NoIcon, QString::fromLatin1(kProgramName), QString::fromStdString(text),
                    QMessageBox::Ok, QApplication::activeWindow());
    box.setInformativeText(QString::fromStdString(reason));
    box.exec();
  }

  void Run(ModalDialog& dialog) override { dialog.Exec(); }
};

}  // namespace

std::unique_ptr<Modals> MakeQtModals() { return std::make_unique<QtModals>(); }

}  // namespace kavrel::ui
