// SPDX-License-Identifier: MIT
// Numbered timers of one window: SetTimer with the timer's number on a
// message-only window of their own, so that the timers of several pages keep
// their numbers apart; WM_TIMER arrives on the thread that made them.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <set>

#include "services.h"

namespace kavrel::ui::win32 {

class WindowTimers : public Timers {
 public:
  explicit WindowTimers(std::function<void(int id)> onTimer);
  ~WindowTimers() override;
  WindowTimers(const WindowTimers&) = delete;
  WindowTimers& operator=(const WindowTimers&) = delete;

  void Start(int id, int periodMs) override;
  void Stop(int id) override;

 private:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  // A timer stopped after its WM_TIMER was queued does not fire.
  void OnTimer(WPARAM id) const;

  HWND window_;
  std::function<void(int id)> onTimer_;
  std::set<int> started_;
};

class WindowTimerFactory : public TimerFactory {
 public:
  std::unique_ptr<Timers> Create(const void* owner, std::function<void(int id)> onTimer) override;
};

}  // namespace kavrel::ui::win32
