// SPDX-License-Identifier: MIT
// The services of a running program: Qt timers and message boxes, the system
// clock, systemd-logind for suspend, and the terminal the trace goes to.
#pragma once

#include <memory>

#include "controller_worker.h"
#include "services.h"

namespace kavrel::ui {

std::unique_ptr<UiThread> MakeQtUiThread();
std::unique_ptr<TimerFactory> MakeQtTimers();
std::unique_ptr<Modals> MakeQtModals();
std::unique_ptr<Clock> MakeSystemClock();
std::unique_ptr<Console> MakeTerminalConsole();

// Needs the application object; lives as long as the program's windows.
// Made on the user-interface thread.
class SystemServices {
 public:
  SystemServices();
  ~SystemServices();
  SystemServices(const SystemServices&) = delete;
  SystemServices& operator=(const SystemServices&) = delete;

  const Services& Get() const { return *services_; }

 private:
  std::unique_ptr<UiThread> thread_;
  std::unique_ptr<PageSurfaces> surfaces_;
  std::unique_ptr<TimerFactory> timers_;
  std::unique_ptr<Modals> modals_;
  std::unique_ptr<Clock> clock_;
  std::unique_ptr<Suspender> suspender_;
  std::unique_ptr<Console> console_;
  // Outlives the windows: a call under way when the window closes ends here.
  ControllerWorker worker_{*thread_};
  std::unique_ptr<Services> services_;
};

}  // namespace kavrel::ui
