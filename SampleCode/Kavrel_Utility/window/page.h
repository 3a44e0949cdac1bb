// SPDX-License-Identifier: MIT
// A page of the main window's tab control, as the window layer gives it:
// controls created from a layout and reached by number, numbered timers, the
// status line, message boxes and the other services.
#pragma once

#include <QStringList>
#include <QWidget>
#include <memory>
#include <string>

#include "controls.h"
#include "services.h"
#include "status_line.h"

namespace kavrel::ui {

// What a page is given when it is created. status may be null: the page then
// has no main window and its status messages are dropped.
struct PageContext {
  const Services& services;
  StatusLine* status = nullptr;
};

class Page : public QWidget {
  Q_OBJECT

 public:
  Page(const PageContext& context, QWidget* parent);
  ~Page() override;

  QWidget* Control(int id) const { return controls_.Find(id); }
  template <typename T>
  T* ControlAs(int id) const {
    return qobject_cast<T*>(Control(id));
  }

  // Text of a field, label, button or group box.
  void SetText(int id, const QString& text);
  QString Text(int id) const;

  // Empties the selector, inserts items at positions 0, 1, ... and selects one.
  void FillSelector(int id, const QStringList& items, int selected);
  // -1 when nothing is selected.
  int SelectedIndex(int id) const;

  void ShowControl(int id, bool shown);
  void EnableControl(int id, bool enabled);
  // A field whose value is no longer current: shown dimmed and described so
  // to screen readers, until the page writes it again with stale false.
  void MarkStale(int id, bool stale);
  bool IsPageVisible() const { return isVisible(); }

 protected:
  // Creates the controls; called once from the page's constructor.
  void Build(const Layout& layout);

  Timers& PageTimers() { return *timers_; }
  // A timer of this page fired.
  virtual void OnTimer(int id);

  void SetStatusText(const QString& text, const QString& reason = QString());
  // The status line's text; empty when the page has no main window.
  QString StatusText() const;
  // Who refused a call or what happened, and what to do.
  std::string Explain(int result) const;
  void MessageBox(const QString& text, const QString& reason = QString());
  const Services& services() const { return services_; }

 private:
  const Services& services_;
  StatusLine* status_;
  ControlMap controls_;
  std::unique_ptr<Timers> timers_;
};

}  // namespace kavrel::ui
