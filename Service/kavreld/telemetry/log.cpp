// SPDX-License-Identifier: MIT
#include "log.h"

#include <atomic>
#include <cstdio>

namespace kavreld::telemetry {

namespace {
// The connection thread logs too.
std::atomic<Logger> g_logger{nullptr};
}  // namespace

void SetLogger(Logger logger) { g_logger.store(logger); }

void Log(int priority, const std::string& message) {
  if (Logger logger = g_logger.load()) {
    logger(priority, message);
  } else {
    std::fprintf(stderr, "<%d>%s\n", priority, message.c_str());
  }
}

}  // namespace kavreld::telemetry
