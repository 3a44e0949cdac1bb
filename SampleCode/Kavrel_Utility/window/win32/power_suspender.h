// SPDX-License-Identifier: MIT
// Suspend through SetSuspendState; the system's WM_POWERBROADCAST to the main
// window tells when the computer has resumed.
#pragma once

#include <windows.h>

#include <functional>

#include "services.h"

namespace kavrel::ui::win32 {

class PowerSuspender : public Suspender {
 public:
  void Suspend(SuspendDone done) override;
  // From the main window's procedure on WM_POWERBROADCAST.
  void OnPowerBroadcast(WPARAM event);

 private:
  SuspendDone pending_;
};

}  // namespace kavrel::ui::win32
