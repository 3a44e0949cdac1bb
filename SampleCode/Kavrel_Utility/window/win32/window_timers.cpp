// SPDX-License-Identifier: MIT
#include "window_timers.h"

#include <utility>

namespace kavrel::ui::win32 {

WindowTimers::WindowTimers(HWND window, std::function<void(int id)> onTimer)
    : window_(window), onTimer_(std::move(onTimer)) {}

WindowTimers::~WindowTimers() {
  for (int id : started_) KillTimer(window_, static_cast<UINT_PTR>(id));
}

void WindowTimers::Start(int id, int periodMs) {
  SetTimer(window_, static_cast<UINT_PTR>(id), static_cast<UINT>(periodMs), nullptr);
  started_.insert(id);
}

void WindowTimers::Stop(int id) {
  KillTimer(window_, static_cast<UINT_PTR>(id));
  started_.erase(id);
}

void WindowTimers::OnTimer(WPARAM id) const {
  if (started_.count(static_cast<int>(id))) onTimer_(static_cast<int>(id));
}

}  // namespace kavrel::ui::win32
