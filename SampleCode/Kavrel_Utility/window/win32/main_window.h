// SPDX-License-Identifier: MIT
// The Win32 main window: a modeless dialog from its resource with the tab
// control, the status line and the "Load Default" and "Save" buttons, one
// child dialog per page built from the page's layout, the about entry in the
// window menu, and the keys a Windows user expects: Tab and Shift+Tab in
// layout order, Ctrl+Tab and Ctrl+Shift+Tab between pages, Escape and Alt+F4
// close, Enter presses the focused button and never closes the window.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "layout_builder.h"
#include "power_suspender.h"
#include "window_thread.h"

namespace kavrel::ui::win32 {

struct PageDeclaration {
  const char* caption;
  Layout layout;
};

class MainWindow {
 public:
  // Creates the window, hidden, with page 0 selected.
  MainWindow(HINSTANCE instance, const std::vector<PageDeclaration>& pages);
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  HWND Handle() const { return window_; }
  int PageCount() const { return static_cast<int>(pages_.size()); }
  HWND PageWindow(int index) const { return pages_[static_cast<size_t>(index)].window; }
  const Win32Controls& PageControls(int index) const { return pages_[static_cast<size_t>(index)].controls; }
  int SelectedPage() const;
  void SelectPage(int index);

  void SetStatusText(const std::string& text);
  std::string StatusText() const;

  WindowThread& Thread() { return *thread_; }
  // Learns of the computer's resumption through the window's power broadcasts.
  Suspender& SystemSuspender() { return suspender_; }

  // A key message of the thread's loop that the window handles itself.
  bool TranslateKey(MSG& message);
  // Shows the window and runs the thread's messages until it is destroyed.
  int Run();

 private:
  struct PageWindowState {
    HWND window = nullptr;
    Win32Controls controls;
  };

  static INT_PTR CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  INT_PTR Handle(UINT message, WPARAM wParam, LPARAM lParam);
  void AddAboutEntry();
  void SetIcons();
  void CreatePages(const std::vector<PageDeclaration>& pages);
  RECT PageRectangle() const;
  void ShowSelectedPage();
  void OnCommand(int id);

  HINSTANCE instance_;
  HWND window_ = nullptr;
  HWND tabs_ = nullptr;
  std::vector<PageWindowState> pages_;
  std::unique_ptr<WindowThread> thread_;
  PowerSuspender suspender_;
};

}  // namespace kavrel::ui::win32
