// SPDX-License-Identifier: MIT
// The services of the running Windows program: the main window's thread,
// pages and power broadcasts, numbered timers, message boxes, the system
// clock and the console the library's trace goes to, if the program has one.
#pragma once

#include <windows.h>

#include <memory>

#include "controller_worker.h"
#include "main_window.h"
#include "services.h"
#include "window_timers.h"

namespace kavrel::ui::win32 {

class ProgramServices {
 public:
  explicit ProgramServices(MainWindow& window);
  ~ProgramServices();
  ProgramServices(const ProgramServices&) = delete;
  ProgramServices& operator=(const ProgramServices&) = delete;

  const Services& Get() const { return *services_; }

 private:
  WindowTimerFactory timers_;
  std::unique_ptr<Modals> modals_;
  std::unique_ptr<Clock> clock_;
  std::unique_ptr<Console> console_;
  // Outlives the windows: a call under way when the window closes ends here.
  ControllerWorker worker_;
  std::unique_ptr<Services> services_;
};

}  // namespace kavrel::ui::win32
