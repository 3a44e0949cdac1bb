// SPDX-License-Identifier: MIT
// The Win32 backend of a page's window: a child dialog inside the main
// window's tab control whose controls are built from the page's layout;
// clicks and choices come back as WM_COMMAND and go to the page's handlers.
#pragma once

#include <windows.h>

#include <functional>
#include <map>
#include <set>

#include "layout_builder.h"
#include "page_surface.h"

namespace kavrel::ui::win32 {

class PageWindow : public PageSurface {
 public:
  // The page's child dialog, made by the main window at the page rectangle.
  explicit PageWindow(HWND window);
  ~PageWindow() override;
  PageWindow(const PageWindow&) = delete;
  PageWindow& operator=(const PageWindow&) = delete;

  HWND Handle() const { return window_; }
  HWND Control(int id) const { return controls_.Find(id); }

  void Build(const Layout& layout) override;
  void SetText(int id, const std::string& text) override;
  std::string Text(int id) const override;
  void FillSelector(int id, const std::vector<std::string>& items, int selected) override;
  int SelectedIndex(int id) const override;
  int ItemCount(int id) const override;
  void SelectItem(int id, int index) override;
  void ShowControl(int id, bool shown) override;
  void EnableControl(int id, bool enabled) override;
  void MarkStale(int id, bool stale) override;
  bool IsVisible() const override;
  void OnClick(int id, std::function<void()> clicked) override;
  void OnChoose(int id, std::function<void()> chosen) override;
  int EntryCount(int id) const override;
  void DeleteEntry(int id, int position) override;
  void InsertEntry(int id, int position, const std::string& text) override;
  void ShowEntry(int id, int position) override;
  void SetColumns(int id, const std::vector<ListColumn>& columns) override;
  void ClearRows(int id) override;
  void AddRow(int id, const std::vector<std::string>& texts) override;
  void Repaint() override;

  // The page dialog's procedure.
  static INT_PTR CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

 private:
  INT_PTR Handle(UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Send(int id, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
  HWND Selector(int id) const;
  // Widens the page's grid where control id cannot show its whole text.
  void Fit(int id);

  HWND window_;
  Layout layout_;
  UINT builtDpi_ = 0;
  LeastWidths leastWidths_;
  Win32Controls controls_;
  std::set<HWND> warnings_;
  std::map<int, std::function<void()>> clicks_;
  std::map<int, std::function<void()>> choices_;
};

}  // namespace kavrel::ui::win32
