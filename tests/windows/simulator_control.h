// SPDX-License-Identifier: MIT
// The controller simulator's control language as the Windows tests reach it:
// kavrel-sim runs natively beside Wine and reads its control lines from one
// FIFO and answers each with one line on another (run_with_simulator.sh sets
// them up and names them in KAVREL_SIM_CONTROL and KAVREL_SIM_REPLIES).
#pragma once

#include <windows.h>

#include <string>

class SimulatorControl {
 public:
  // The process's one connection to the simulator, opened on first use; null
  // with *error set when the channels cannot be opened.
  static SimulatorControl* Instance(std::string* error);

  // Sends one control line and returns the simulator's reply line.
  std::string Command(const std::string& line);

  SimulatorControl(const SimulatorControl&) = delete;
  SimulatorControl& operator=(const SimulatorControl&) = delete;

 private:
  SimulatorControl(HANDLE control, HANDLE replies) : control_(control), replies_(replies) {}

  std::string ReadLine();

  HANDLE control_;
  HANDLE replies_;
  std::string pending_;
};
