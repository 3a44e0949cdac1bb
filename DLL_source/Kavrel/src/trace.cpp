#include "trace.h"

#include <atomic>
#include <cstdarg>
#include <algorithm>
#include <cstdio>

#include "platform/console.h"

namespace kavrel {

namespace {
std::atomic<bool> g_traceEnabled{false};
}

void SetTraceEnabled(bool enabled) { g_traceEnabled.store(enabled, std::memory_order_release); }

bool TraceEnabled() { return g_traceEnabled.load(std::memory_order_acquire); }

void TraceText(const std::string& text) {
  if (!text.empty() && TraceEnabled()) platform::WriteConsole(text.data(), text.size());
}

void TracePrintf(const char* format, ...) {
  if (!TraceEnabled()) return;
  char text[512];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (n > 0) platform::WriteConsole(text, std::min(static_cast<size_t>(n), sizeof text - 1));
}

}  // namespace kavrel
