// SPDX-License-Identifier: MIT
// The about box: the program's icon, name and version, and an OK button.
#pragma once

#include <QDialog>

#include "services.h"

class CAboutDlg : public QDialog, public kavrel::ui::ModalDialog {
  Q_OBJECT

 public:
  explicit CAboutDlg(QWidget* parent = nullptr);

  void Exec() override { exec(); }
};
