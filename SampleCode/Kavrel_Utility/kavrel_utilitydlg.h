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
#include "link_watch.h"
#include "main_window_logic.h"
#include "services.h"
#include "status_line.h"

class QLineEdit;
class QTabWidget;
class CConfigPage;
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
  static constexpr int kReconnectTimer = kavrel::ui::LinkWatch::kReconnectTimer;
  static constexpr int kReconnectMs = kavrel::ui::LinkWatch::kReconnectMs;
  static constexpr int kProbeTimer = kavrel::ui::LinkWatch::kProbeTimer;
  static constexpr int kProbeMs = kavrel::ui::LinkWatch::kProbeMs;

  using LinkState = kavrel::ui::LinkWatch::State;

  // Creates the pages, connects to the controller and shows the versions.
  explicit CKavrel_UtilityDlg(const kavrel::ui::Services& services, QWidget* parent = nullptr);
  // Closes the controller link.
  ~CKavrel_UtilityDlg() override;

  void SetStatusText(const std::string& text, const std::string& reason = std::string()) override;
  std::string StatusText() const override;
  std::string Explain(int result) const override;
  bool LinkUp() const { return m_link->Up(); }
  LinkState Link() const { return m_link->Link(); }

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
  void WatchLink();
  void StartLink();
  QString Status() const;
  void ShowStatus(const QString& text, const QString& reason);
  void OnTabChanged();
  void OnLoadDefault(std::function<void()> done);
  void OnSave(std::function<void()> done);
  kavrel::ui::ButtonTargets Targets();
  void MessageBox(const QString& text, const QString& reason = QString());
  // Runs work unless the button's previous work is still under way.
  void OnClick(int button, const std::function<void(std::function<void()> done)>& work);

  const kavrel::ui::Services& m_services;
  std::shared_ptr<void> m_lifetime = std::make_shared<char>();
  std::unique_ptr<kavrel::ui::LinkWatch> m_link;
  std::set<int> m_busyButtons;
  kavrel::ui::ControlMap m_controls;
  QTabWidget* m_TabCtrl = nullptr;
  QLineEdit* m_StatusLine = nullptr;
  QLineEdit* m_ReasonLine = nullptr;
  std::array<std::unique_ptr<CConfigPage>, kPageCount - 1> m_configPages;
  std::unique_ptr<CDialogConfigTab7> m_pTab7;
};
