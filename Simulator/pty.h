// SPDX-License-Identifier: MIT
// The pseudo-terminal that stands for the serial line.
#pragma once

#include <optional>
#include <string>

namespace kavrel::sim {

struct PseudoTerminal {
  int master = -1;  // non-blocking; the controller's side
  int slave = -1;   // kept open by the simulator so a client's close is no hang-up
  std::string slavePath;
};

// Opens a pty pair with the slave in raw mode (no echo, no line discipline).
std::optional<PseudoTerminal> OpenPseudoTerminal(std::string* error);

void ClosePseudoTerminal(PseudoTerminal& terminal);

}  // namespace kavrel::sim
