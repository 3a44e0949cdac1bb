// SPDX-License-Identifier: MIT
#include "power_suspender.h"

#include <powrprof.h>

#include <string>
#include <utility>

#include "text.h"

namespace kavrel::ui::win32 {

namespace {

// Puts the computer to sleep and reports through the callback kept in pending_: immediately with
// false and the system's error text if Windows refuses, or with true when a later power broadcast
// tells of resumption.
std::string SystemMessage(DWORD error) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
      reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring message = length ? std::wstring(text, length) : L"error " + std::to_wstring(error);
  LocalFree(text);
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L'.'))
    message.pop_back();
  return Utf8(message);
}

}  // namespace

void PowerSuspender::Suspend(SuspendDone done) {
  pending_ = std::move(done);
  // Sleep, not hibernation; wake events stay enabled.
  if (!SetSuspendState(FALSE, FALSE, FALSE)) {
    const std::string refusal = "Windows refused to sleep: " + SystemMessage(GetLastError());
    // The exchange empties pending_ before the call, so a callback that starts another Suspend
    // does not lose its new one.
    std::exchange(pending_, nullptr)(false, refusal);
  }
}

void PowerSuspender::OnPowerBroadcast(WPARAM event) {
  const bool resumed = event == PBT_APMRESUMEAUTOMATIC || event == PBT_APMRESUMESUSPEND;
  // Both resume events can follow one sleep; the second finds pending_ empty.
  if (resumed && pending_) std::exchange(pending_, nullptr)(true, std::string());
}

}  // namespace kavrel::ui::win32
