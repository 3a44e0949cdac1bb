// SPDX-License-Identifier: MIT
// The Win32 main window: a modeless dialog from its resource with the tab
// control, the status line and the "Load Default" and "Save" buttons, one
// child dialog per page made on request at the page rectangle, the about
// entry in the window menu, and the keys a Windows user expects: Tab and
// Shift+Tab in layout order, Ctrl+Tab and Ctrl+Shift+Tab between pages,
// Alt and an underlined letter (Alt+L "Load Default", Alt+S "Save", the
// page's own letters), F5 reads the selected page again, Escape and Alt+F4
// close, Enter presses the focused button and never closes the window.
// Moved to a monitor of another scale it takes the size the system suggests,
// its controls and font rescaled with it. What the tabs, the buttons and F5
// do is the attached logic's.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "main_window_logic.h"
#include "page_surface.h"
#include "power_suspender.h"
#include "window_thread.h"

namespace kavrel::ui::win32 {

class MainWindow : public PageSurfaces, public MainWindowSurface {
 public:
  // Creates the window, hidden, with a tab per caption and tab 0 selected.
  MainWindow(HINSTANCE instance, const std::vector<std::string>& captions);
  ~MainWindow() override;
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  HWND Handle() const { return window_; }

  // A page's child dialog, in tab order: the first made is tab 0's.
  std::unique_ptr<PageSurface> Create() override;
  int PageCount() const { return static_cast<int>(pages_.size()); }
  HWND PageWindow(int index) const { return pages_[static_cast<size_t>(index)]; }

  // Selects the tab as the person does: the logic hears of it.
  void SelectPage(int index);

  void ShowStatus(const std::string& text, const std::string& reason) override;
  std::string ShownStatus() const override;
  int SelectedTab() const override;
  void SelectTab(int index) override;
  void ShowPage(int index, bool shown) override;

  // Tab changes and the two buttons go to logic from now on; nullptr: the
  // window only shows the selected page.
  void Attach(MainWindowLogic* logic) { logic_ = logic; }

  WindowThread& Thread() { return *thread_; }
  // Learns of the computer's resumption through the window's power broadcasts.
  Suspender& SystemSuspender() { return suspender_; }

  // A key message of the thread's loop that the window handles itself.
  bool TranslateKey(MSG& message);
  // Shows the window and runs the thread's messages until it is destroyed.
  int Run();

 private:
  static INT_PTR CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  INT_PTR Handle(UINT message, WPARAM wParam, LPARAM lParam);
  void AddAboutEntry();
  void SetIcons();
  RECT PageRectangle() const;
  void OnTabChanged();
  void OnCommand(int id);
  void OnButton(int id);
  void Rescale(UINT dpi, const RECT& suggested);

  HINSTANCE instance_;
  HWND window_ = nullptr;
  HWND tabs_ = nullptr;
  std::vector<HWND> pages_;
  std::unique_ptr<WindowThread> thread_;
  PowerSuspender suspender_;
  MainWindowLogic* logic_ = nullptr;
  UINT dpi_ = USER_DEFAULT_SCREEN_DPI;
  HFONT scaledFont_ = nullptr;  // the window's own after a change of scale
};

}  // namespace kavrel::ui::win32
