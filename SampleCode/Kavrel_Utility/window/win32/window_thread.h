// SPDX-License-Identifier: MIT
// Work handed to a window's thread from any other thread, such as the
// controller worker's completions: queued, then run in order by the window
// when it receives the message posted for them. The window never waits.
#pragma once

#include <windows.h>

#include <deque>
#include <functional>
#include <mutex>

#include "services.h"

namespace kavrel::ui::win32 {

class WindowThread : public UiThread {
 public:
  static constexpr UINT kRunPosted = WM_APP + 1;

  // On the window's thread.
  explicit WindowThread(HWND window) : window_(window), thread_(GetCurrentThreadId()) {}

  // From any thread.
  void Post(std::function<void()> work) override;
  bool IsCurrent() const override { return GetCurrentThreadId() == thread_; }
  // From the window's procedure on kRunPosted: runs what is queued so far.
  void RunPosted();

 private:
  HWND window_;
  DWORD thread_;
  std::mutex mutex_;
  std::deque<std::function<void()>> queue_;
};

}  // namespace kavrel::ui::win32
