// SPDX-License-Identifier: MIT
#include "trace.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/console.h"

namespace kavrel {

namespace {

enum class Sink { kOff, kConsole, kFile };

std::atomic<Sink> g_sink{Sink::kOff};
// The file is written and closed under the lock: a thread still tracing while
// Disconnect ends the trace never writes to a closed stream.
std::mutex g_fileMutex;
std::FILE* g_file = nullptr;

void Write(const char* data, size_t len) {
  switch (g_sink.load(std::memory_order_acquire)) {
    case Sink::kOff:
      return;
    case Sink::kConsole:
      platform::WriteConsole(data, len);
      return;
    case Sink::kFile: {
      std::lock_guard<std::mutex> lock(g_fileMutex);
      if (g_file != nullptr) std::fwrite(data, 1, len, g_file);
      return;
    }
  }
}

}  // namespace

bool StartTrace(const char* setting) {
  StopTrace();
  if (setting == nullptr) {
    g_sink.store(Sink::kConsole, std::memory_order_release);
    return true;
  }
  if (std::strcmp(setting, "0") == 0) return false;
  std::lock_guard<std::mutex> lock(g_fileMutex);
  // Binary: the trace's line ends are its own; unbuffered: one write a piece.
  g_file = std::fopen(setting, "ab");
  if (g_file == nullptr) return false;
  std::setvbuf(g_file, nullptr, _IONBF, 0);
  g_sink.store(Sink::kFile, std::memory_order_release);
  return false;
}

void StopTrace() {
  g_sink.store(Sink::kOff, std::memory_order_release);
  std::lock_guard<std::mutex> lock(g_fileMutex);
  if (g_file != nullptr) std::fclose(g_file);
  g_file = nullptr;
}

bool TraceEnabled() { return g_sink.load(std::memory_order_acquire) != Sink::kOff; }

void TraceText(const std::string& text) {
  if (!text.empty()) Write(text.data(), text.size());
}

void TracePrintf(const char* format, ...) {
  if (!TraceEnabled()) return;
  char text[512];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (n > 0) Write(text, std::min(static_cast<size_t>(n), sizeof text - 1));
}

}  // namespace kavrel
