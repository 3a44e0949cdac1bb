// SPDX-License-Identifier: MIT
#include "kavrel_utility.h"

#include "kavrel_utilitydlg.h"
#include "program.h"
#include "system_services.h"

CKavrel_UtilityApp::CKavrel_UtilityApp(int& argc, char** argv) : QApplication(argc, argv) {
  setApplicationName(QString::fromLatin1(kavrel::ui::kProgramName));
  setApplicationVersion(QStringLiteral("1.0"));
}

int CKavrel_UtilityApp::InitInstance() {
  kavrel::ui::SystemServices services;
  CKavrel_UtilityDlg dlg(services.Get());
  m_pMainWnd = &dlg;
  dlg.exec();
  m_pMainWnd = nullptr;
  return 0;
}
