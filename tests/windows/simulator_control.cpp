// SPDX-License-Identifier: MIT
#include "simulator_control.h"

#include <cstdlib>

namespace {

// Opens the channel whose path the environment variable holds. An unset and an empty variable
// count alike, and both they and a failed open fill *error and return INVALID_HANDLE_VALUE, so
// callers test for one value.
HANDLE OpenChannel(const char* variable, DWORD access, std::string* error) {
  const char* path = std::getenv(variable);
  if (path == nullptr || *path == '\0') {
    *error = std::string(variable) + " is not set: run the test through run_with_simulator.sh";
    return INVALID_HANDLE_VALUE;
  }
  const HANDLE handle =
      CreateFileA(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    *error = std::string("cannot open ") + path + ": error " + std::to_string(GetLastError());
  }
  return handle;
}

}  // namespace

SimulatorControl* SimulatorControl::Instance(std::string* error) {
  // The initializer runs once per process, so the channels are tried a single time and every
  // caller shares the outcome.
  static SimulatorControl* instance = [error]() -> SimulatorControl* {
    const HANDLE control = OpenChannel("KAVREL_SIM_CONTROL", GENERIC_WRITE, error);
    if (control == INVALID_HANDLE_VALUE) return nullptr;
    const HANDLE replies = OpenChannel("KAVREL_SIM_REPLIES", GENERIC_READ, error);
    if (replies == INVALID_HANDLE_VALUE) return nullptr;
    return new SimulatorControl(control, replies);
  }();
  return instance;
}

std::string SimulatorControl::Command(const std::string& line) {
  const std::string text = line + "\n";
  DWORD written = 0;
  // A short write counts as failure too: without its newline the command would be no complete
  // line.
  if (!WriteFile(control_, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
      written != text.size()) {
    return "error: control channel write failed";
  }
  return ReadLine();
}

std::string SimulatorControl::ReadLine() {
  // One read may bring part of a line or several, so bytes gather in pending_ until a newline is
  // found. From "1\nok\n" this returns "1" and keeps "ok\n" for the next call.
  for (;;) {
    const size_t end = pending_.find('\n');
    if (end != std::string::npos) {
      std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      return line;
    }
    char block[4096];
    DWORD got = 0;
    if (!ReadFile(replies_, block, sizeof block, &got, nullptr) || got == 0) {
      return "error: reply channel closed";
    }
    pending_.append(block, got);
  }
}
