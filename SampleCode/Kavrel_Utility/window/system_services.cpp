// SPDX-License-Identifier: MIT
#include "system_services.h"

#include "logind_suspender.h"
#include "qt_page_surface.h"

namespace kavrel::ui {

// Makes the services, then gathers references to them in one Services. That comes last because
// services_ is the last member declared, so all it refers to, worker_ included, exists by then.
SystemServices::SystemServices()
    : thread_(MakeQtUiThread()),
      surfaces_(std::make_unique<QtPageSurfaces>()),
      timers_(MakeQtTimers()),
      modals_(MakeQtModals()),
      clock_(MakeSystemClock()),
      suspender_(std::make_unique<LogindSuspender>()),
      console_(MakeTerminalConsole()),
      services_(std::make_unique<Services>(Services{*thread_, *surfaces_, *timers_, *modals_, *clock_, *suspender_, *console_, worker_})) {}

SystemServices::~SystemServices() = default;

}  // namespace kavrel::ui
