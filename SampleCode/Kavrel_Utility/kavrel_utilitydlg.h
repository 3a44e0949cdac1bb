// SPDX-License-Identifier: MIT
// The main window: the seven pages in a tab control, the status line, and the
// "Load Default" and "Save" buttons that act on the controller as a whole.
// What the tabs, the buttons and the link do is the main window's logic's:
// it opens the controller link when the window starts and closes it when the
// window is destroyed; every call to the controller runs on the controller
// thread. When the link is lost it says so and reconnects by itself.
#pragma once

#include <QDialog>
#include <memory>
#include <string>

#include "controls.h"
#include "link_watch.h"
#include "main_window_logic.h"
#include "services.h"

class QLineEdit;
class QTabWidget;
class CConfigPage;
class CDialogConfigTab7;
namespace kavrel::ui {
class Page;
}

class CKavrel_UtilityDlg : public QDialog, public kavrel::ui::MainWindowSurface {
  Q_OBJECT

 public:
  static constexpr int kTabControl = 1000;
  static constexpr int kStatusLine = 1001;
  static constexpr int kLoadDefault = 1002;
  static constexpr int kSave = 1003;
  static constexpr int kReasonLine = 1004;  // under the status line: why
  static constexpr int kPageCount = kavrel::ui::MainWindowLogic::kPageCount;
  static constexpr int kEventPage = kavrel::ui::MainWindowLogic::kEventPage;
  static constexpr int kReconnectTimer = kavrel::ui::LinkWatch::kReconnectTimer;
  static constexpr int kReconnectMs = kavrel::ui::LinkWatch::kReconnectMs;
  static constexpr int kProbeTimer = kavrel::ui::LinkWatch::kProbeTimer;
  static constexpr int kProbeMs = kavrel::ui::LinkWatch::kProbeMs;

  using LinkState = kavrel::ui::LinkWatch::State;

  // Creates the pages, connects to the controller and shows the versions.
  explicit CKavrel_UtilityDlg(const kavrel::ui::Services& services, QWidget* parent = nullptr);
  // Closes the controller link.
  ~CKavrel_UtilityDlg() override;

  void SetStatusText(const std::string& text, const std::string& reason = std::string()) {
    m_logic->SetStatusText(text, reason);
  }
  std::string StatusText() const { return m_logic->StatusText(); }
  std::string Explain(int result) const { return m_logic->Explain(result); }
  bool LinkUp() const { return m_logic->LinkUp(); }
  LinkState Link() const { return m_logic->Link(); }

  // Reads the values of the selected page again (F5).
  void OnRefresh() { m_logic->OnRefresh(); }

  QWidget* Control(int id) const { return m_controls.Find(id); }
  kavrel::ui::Page* Page(int index) const { return m_logic->PageAt(index); }
  CConfigPage* ConfigPage(int index) const { return m_logic->ConfigPage(index); }
  CDialogConfigTab7* EventPage() const { return m_logic->EventPage(); }
  // What the window does whatever the window system; it reports, and owns
  // the link's timers.
  const kavrel::ui::MainWindowLogic& Logic() const { return *m_logic; }

  void OnAbout();

  void ShowStatus(const std::string& text, const std::string& reason) override;
  std::string ShownStatus() const override;
  int SelectedTab() const override;
  void SelectTab(int index) override;
  void ShowPage(int index, bool shown) override;

 protected:
  // The confirm key clicks the focused button and does nothing anywhere else.
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CreateControls();
  // Dialog units of the window's font, in pixels.
  QSize Dlu(QSize dialogUnits) const;
  QSize WindowSize() const;
  void AddPages();

  const kavrel::ui::Services& m_services;
  kavrel::ui::ControlMap m_controls;
  QTabWidget* m_TabCtrl = nullptr;
  QLineEdit* m_StatusLine = nullptr;
  QLineEdit* m_ReasonLine = nullptr;
  std::unique_ptr<kavrel::ui::MainWindowLogic> m_logic;
};
