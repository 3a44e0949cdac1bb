// SPDX-License-Identifier: MIT
// A page of the main window's tab control, as the window layer gives it:
// controls created from a layout and reached by number, numbered timers, the
// status line, message boxes and the other services.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "page_surface.h"
#include "services.h"
#include "status_line.h"

namespace kavrel::ui {

// What a page is given when it is created. status may be null: the page then
// has no main window and its status messages are dropped.
struct PageContext {
  const Services& services;
  StatusLine* status = nullptr;
};

class Page {
 public:
  explicit Page(const PageContext& context);
  virtual ~Page();
  Page(const Page&) = delete;
  Page& operator=(const Page&) = delete;

  PageSurface& Surface() const { return *surface_; }

  // Text of a field, label, button or group box, in UTF-8.
  void SetText(int id, const std::string& text) { surface_->SetText(id, text); }
  std::string Text(int id) const { return surface_->Text(id); }

  // Empties the selector, inserts items at positions 0, 1, ... and selects one.
  void FillSelector(int id, const std::vector<std::string>& items, int selected) {
    surface_->FillSelector(id, items, selected);
  }
  // -1 when nothing is selected.
  int SelectedIndex(int id) const { return surface_->SelectedIndex(id); }

  void ShowControl(int id, bool shown) { surface_->ShowControl(id, shown); }
  void EnableControl(int id, bool enabled) { surface_->EnableControl(id, enabled); }
  // A field whose value is no longer current: shown dimmed and described so
  // to screen readers, until the page writes it again with stale false.
  void MarkStale(int id, bool stale) { surface_->MarkStale(id, stale); }
  bool IsPageVisible() const { return surface_->IsVisible(); }

 protected:
  // Creates the controls; called once from the page's constructor.
  void Build(const Layout& layout) { surface_->Build(layout); }

  Timers& PageTimers() { return *timers_; }
  // A timer of this page fired.
  virtual void OnTimer(int id);

  void SetStatusText(const std::string& text, const std::string& reason = std::string());
  // The status line's text; empty when the page has no main window.
  std::string StatusText() const;
  // Who refused a call or what happened, and what to do.
  std::string Explain(int result) const;
  void MessageBox(const std::string& text, const std::string& reason = std::string());
  const Services& services() const { return services_; }
  // Expires when the page goes: completions for a page that is gone are dropped.
  std::weak_ptr<void> Lifetime() const { return lifetime_; }

 private:
  const Services& services_;
  StatusLine* status_;
  std::unique_ptr<PageSurface> surface_;
  std::unique_ptr<Timers> timers_;
  std::shared_ptr<void> lifetime_ = std::make_shared<char>();
};

}  // namespace kavrel::ui
