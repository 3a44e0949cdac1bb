// SPDX-License-Identifier: MIT
#include "program_services.h"

#include <cstdlib>

#include "program.h"
#include "text.h"

namespace kavrel::ui::win32 {

namespace {

// The box stands over the window the person works in; the reason follows
// the message after a blank line.
class MessageBoxes : public Modals {
 public:
  void MessageBox(const void*, const std::string& text, const std::string& reason) override {
    const std::string shown = reason.empty() ? text : text + "\n\n" + reason;
    ::MessageBoxW(GetActiveWindow(), Wide(shown).c_str(), Wide(kProgramName).c_str(), MB_OK);
  }

  void Run(ModalDialog& dialog) override { dialog.Exec(); }
};

class SystemClock : public Clock {
 public:
  LocalTime Now() override {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    return {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
  }

  void Sleep(int ms) override { ::Sleep(static_cast<DWORD>(ms)); }
};

// A program started from a console window shares it; one started otherwise
// has none, and nothing is to be cleared.
class TraceConsole : public Console {
 public:
  void Clear() override {
    if (GetConsoleWindow() != nullptr) std::system("cls");
  }
};

}  // namespace

ProgramServices::ProgramServices(MainWindow& window)
    : modals_(std::make_unique<MessageBoxes>()),
      clock_(std::make_unique<SystemClock>()),
      console_(std::make_unique<TraceConsole>()),
      worker_(window.Thread()),
      services_(std::make_unique<Services>(Services{window.Thread(), window, timers_, *modals_, *clock_,
                                                    window.SystemSuspender(), *console_, worker_})) {}

ProgramServices::~ProgramServices() = default;

}  // namespace kavrel::ui::win32
