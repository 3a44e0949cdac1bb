// SPDX-License-Identifier: MIT
// Numbered timers of one window: SetTimer with the timer's number, delivered
// as WM_TIMER on the window's thread; the window passes them to OnTimer.
#pragma once

#include <windows.h>

#include <functional>
#include <set>

#include "services.h"

namespace kavrel::ui::win32 {

class WindowTimers : public Timers {
 public:
  WindowTimers(HWND window, std::function<void(int id)> onTimer);
  ~WindowTimers() override;

  void Start(int id, int periodMs) override;
  void Stop(int id) override;

  // From the window's procedure on WM_TIMER.
  // A timer stopped after its WM_TIMER was queued does not fire.
  void OnTimer(WPARAM id) const;

 private:
  HWND window_;
  std::function<void(int id)> onTimer_;
  std::set<int> started_;
};

}  // namespace kavrel::ui::win32
