// SPDX-License-Identifier: MIT
// The application: runs the main window modally and ends when it closes.
#pragma once

#include <QApplication>

class CKavrel_UtilityDlg;

class CKavrel_UtilityApp : public QApplication {
  Q_OBJECT

 public:
  CKavrel_UtilityApp(int& argc, char** argv);

  // Shows the main window until the person closes it; the program's exit code.
  int InitInstance();

  CKavrel_UtilityDlg* MainWindow() const { return m_pMainWnd; }

 private:
  CKavrel_UtilityDlg* m_pMainWnd = nullptr;
};
