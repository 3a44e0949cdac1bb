// SPDX-License-Identifier: MIT
#include <unistd.h>

#include <cstdio>

#include "system_services.h"

namespace kavrel::ui {

namespace {

// Clears the terminal and its scroll-back; output that goes to a file or a
// pipe is left alone.
class TerminalConsole : public Console {
 public:
  void Clear() override {
    if (!isatty(STDOUT_FILENO)) return;
    std::fputs("\033[H\033[2J\033[3J", stdout);
    std::fflush(stdout);
  }
};

}  // namespace

std::unique_ptr<Console> MakeTerminalConsole() { return std::make_unique<TerminalConsole>(); }

}  // namespace kavrel::ui
