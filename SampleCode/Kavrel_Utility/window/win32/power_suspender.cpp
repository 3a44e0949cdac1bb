// SPDX-License-Identifier: MIT
#include "power_suspender.h"

#include <powrprof.h>

#include <utility>

namespace kavrel::ui::win32 {

void PowerSuspender::Suspend(std::function<void(bool resumed)> done) {
  pending_ = std::move(done);
  // Sleep, not hibernation; wake events stay enabled.
  if (!SetSuspendState(FALSE, FALSE, FALSE)) std::exchange(pending_, nullptr)(false);
}

void PowerSuspender::OnPowerBroadcast(WPARAM event) {
  const bool resumed = event == PBT_APMRESUMEAUTOMATIC || event == PBT_APMRESUMESUSPEND;
  if (resumed && pending_) std::exchange(pending_, nullptr)(true);
}

}  // namespace kavrel::ui::win32
