// The main window: the seven pages in a tab control, the status line, and the
// "Load Default" and "Save" buttons that act on the controller as a whole.
// It opens the controller link when it starts and closes it when destroyed.
#pragma once

#include <QDialog>
#include <array>
#include <memory>

#include "controls.h"
#include "services.h"
#include "status_line.h"

class QLineEdit;
class QTabWidget;
class CConfigPage;
class CDialogConfigTab7;

class CKavrel_UtilityDlg : public QDialog, public kavrel::ui::StatusLine {
  Q_OBJECT

 public:
  static constexpr int kTabControl = 1000;
  static constexpr int kStatusLine = 1001;
  static constexpr int kLoadDefault = 1002;
  static constexpr int kSave = 1003;
  static constexpr int kPageCount = 7;
  static constexpr int kEventPage = 6;

  // Creates the pages, connects to the controller and shows the versions.
  explicit CKavrel_UtilityDlg(const kavrel::ui::Services& services, QWidget* parent = nullptr);
  // Closes the controller link.
  ~CKavrel_UtilityDlg() override;

  void SetStatusText(const QString& text) override;

  QWidget* Control(int id) const { return m_controls.Find(id); }
  QWidget* Page(int index) const;
  CConfigPage* ConfigPage(int index) const;
  CDialogConfigTab7* EventPage() const { return m_pTab7.get(); }

  void OnAbout();

 protected:
  // The confirm key clicks the focused button, or else closes the window as
  // the cancel key does.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void CreateControls();
  void CreatePages();
  void ShowVersions();
  void OnTabChanged();
  void OnLoadDefault();
  void OnSave();
  void MessageBox(const QString& text);

  const kavrel::ui::Services& m_services;
  kavrel::ui::ControlMap m_controls;
  QTabWidget* m_TabCtrl = nullptr;
  QLineEdit* m_StatusLine = nullptr;
  std::array<std::unique_ptr<CConfigPage>, kPageCount - 1> m_configPages;
  std::unique_ptr<CDialogConfigTab7> m_pTab7;
};
