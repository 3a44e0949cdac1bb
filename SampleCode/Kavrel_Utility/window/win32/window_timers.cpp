// SPDX-License-Identifier: MIT
#include "window_timers.h"

#include <utility>

namespace kavrel::ui::win32 {

namespace {

constexpr const wchar_t* kTimerWindowClass = L"KavrelTimers";

void RegisterTimerWindow(WNDPROC procedure) {
  WNDCLASSW kind{};
  kind.lpfnWndProc = procedure;
  kind.hInstance = GetModuleHandleW(nullptr);
  kind.lpszClassName = kTimerWindowClass;
  RegisterClassW(&kind);  // fails harmlessly when the class exists already
}

}  // namespace

WindowTimers::WindowTimers(std::function<void(int id)> onTimer) : onTimer_(std::move(onTimer)) {
  RegisterTimerWindow(Procedure);
  window_ = CreateWindowExW(0, kTimerWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                            GetModuleHandleW(nullptr), nullptr);
  // Procedure finds its object through this pointer. Messages sent while the window is being
  // created arrive before it is set, so they see null and go to DefWindowProcW.
  SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

WindowTimers::~WindowTimers() {
  // Timers still running are killed before their window goes; started_ holds exactly the numbers
  // started and not stopped since.
  for (int id : started_) KillTimer(window_, static_cast<UINT_PTR>(id));
  DestroyWindow(window_);
}

void WindowTimers::Start(int id, int periodMs) {
  // Starting a number that is already running replaces that timer with the new period, and the set
  // still holds the number once.
  SetTimer(window_, static_cast<UINT_PTR>(id), static_cast<UINT>(periodMs), nullptr);
  started_.insert(id);
}

void WindowTimers::Stop(int id) {
  KillTimer(window_, static_cast<UINT_PTR>(id));
  // KillTimer does not remove a WM_TIMER already in the queue; erasing the number here is what
  // makes OnTimer drop it.
  started_.erase(id);
}

void WindowTimers::OnTimer(WPARAM id) const {
  if (started_.count(static_cast<int>(id))) onTimer_(static_cast<int>(id));
}

LRESULT CALLBACK WindowTimers::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<WindowTimers*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (message == WM_TIMER && self) {
    self->OnTimer(wParam);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

std::unique_ptr<Timers> WindowTimerFactory::Create(const void*, std::function<void(int id)> onTimer) {
  return std::make_unique<WindowTimers>(std::move(onTimer));
}

}  // namespace kavrel::ui::win32
