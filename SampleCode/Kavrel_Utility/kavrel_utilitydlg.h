// SPDX-License-Identifier: MIT
// The main window: the seven pages in a tab control, the status line, and the
// "Load Default" and "Save" buttons that act on the controller as a whole.
// It opens the controller link when it starts and closes it when destroyed;
// every call to the controller runs on the controller thread. When the link
// is lost it says so and reconnects by itself.
#pragma once

#include <QDialog>
#include <array>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "controls.h"
#include "main_window_logic.h"
#include "services.h"
#include "status_line.h"

class QLineEdit;
class QTabWidget;
class CConfigPage;
struct LinkReport;
class CDialogConfigTab7;
namespace kavrel::ui {
class Page;
}

class CKavrel_UtilityDlg : public QDialog, public kavrel::ui::StatusLine {
  Q_OBJECT

 public:
  static constexpr int kTabControl = 1000;
  static constexpr int kStatusLine = 1001;
  static constexpr int kLoadDefault = 1002;
  static constexpr int kSave = 1003;
  static constexpr int kReasonLine = 1004;  // under the status line: why
  static constexpr int kPageCount = 7;
  static constexpr int kEventPage = 6;
  static constexpr int kReconnectTimer = 1;
  static constexpr int kReconnectMs = 2000;
  static constexpr int kProbeTimer = 2;
  static constexpr int kProbeMs = 3000;

  enum class LinkState { kAnswering, kSilent, kGone };

  // Creates the pages, connects to the controller and shows the versions.
  explicit CKavrel_UtilityDlg(const kavrel::ui::Services& services, QWidget* parent = nullptr);
  // Closes the controller link.
  ~CKavrel_UtilityDlg() override;

  void SetStatusText(const std::string& text, const std::string& reason = std::string()) override;
  std::string StatusText() const override;
  std::string Explain(int result) const override;
  bool LinkUp() const { return m_bLinkUp; }
  LinkState Link() const { return m_linkState; }

  // Reads the values of the selected page again (F5).
  void OnRefresh();

  QWidget* Control(int id) const { return m_controls.Find(id); }
  kavrel::ui::Page* Page(int index) const;
  CConfigPage* ConfigPage(int index) const;
  CDialogConfigTab7* EventPage() const { return m_pTab7.get(); }

  void OnAbout();

 protected:
  // The confirm key clicks the focused button and does nothing anywhere else.
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CreateControls();
  // Dialog units of the window's font, in pixels.
  QSize Dlu(QSize dialogUnits) const;
  QSize WindowSize() const;
  void CreatePages();
  void StartLink();
  void LinkOpened(const LinkReport& report, bool first);
  void ShowVersionLine(const LinkReport& report);
  void SetStatus(const QString& text, const QString& reason = QString());
  QString Status() const;
  void ShowStatus(const QString& text, const QString& reason);
  void OnTimer(int id);
  void OnCallCompleted(int result);
  void LinkLost(int result);
  void Reconnect();
  // After a call got no reply: whether the controller still answers.
  void Probe();
  void EnterSilence();
  void LeaveSilence();
  void ReadVersionsAgain();
  // While the controller is silent or gone: what the status line says when
  // nothing else is to be said.
  QString Notice() const;
  void ShowNotice();
  void OnTabChanged();
  void OnLoadDefault(std::function<void()> done);
  void OnSave(std::function<void()> done);
  kavrel::ui::ButtonTargets Targets();
  void MessageBox(const QString& text, const QString& reason = QString());
  // Runs work unless the button's previous work is still under way.
  void OnClick(int button, const std::function<void(std::function<void()> done)>& work);

  const kavrel::ui::Services& m_services;
  std::shared_ptr<void> m_lifetime = std::make_shared<char>();
  std::unique_ptr<kavrel::ui::Timers> m_timers;
  QString m_strDllVersion;
  QString m_strVersionLine;
  bool m_bVersionsMissed = false;
  bool m_bReadOnly = false;
  QString m_strLinkReason;
  std::string m_strPort;
  std::string m_goneReason;
  LinkState m_linkState = LinkState::kAnswering;
  bool m_bProbing = false;
  bool m_bLinkUp = false;
  bool m_bReconnecting = false;
  std::set<int> m_busyButtons;
  kavrel::ui::ControlMap m_controls;
  QTabWidget* m_TabCtrl = nullptr;
  QLineEdit* m_StatusLine = nullptr;
  QLineEdit* m_ReasonLine = nullptr;
  std::array<std::unique_ptr<CConfigPage>, kPageCount - 1> m_configPages;
  std::unique_ptr<CDialogConfigTab7> m_pTab7;
};
