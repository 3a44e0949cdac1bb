// SPDX-License-Identifier: MIT
#include "harness.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <cstdlib>

namespace kavrel::test {

ControllerLine::ControllerLine() {
  std::string error;
  if (!simulator_.Start(&error)) ADD_FAILURE() << "simulator: " << error;
  setenv("KAVREL_SERIAL_PORT", simulator_.SlavePath().c_str(), 1);
}

std::string ControllerLine::Command(const std::string& line) {
  const std::string reply = simulator_.Command(line);
  EXPECT_EQ(reply.rfind("error", 0), std::string::npos) << line << ": " << reply;
  return reply;
}

void UseMissingController() { setenv("KAVREL_SERIAL_PORT", "/dev/kavrel-test-no-such-port", 1); }

namespace {
constexpr int kPollMs = 5;
}  // namespace

bool WaitUntil(const std::function<bool()>& condition, int timeoutMs) {
  QDeadlineTimer deadline(timeoutMs);
  while (!condition()) {
    if (deadline.hasExpired()) return false;
    // Handles what has come and waits a little for more, without spinning.
    QEventLoop loop;
    QTimer::singleShot(kPollMs, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return true;
}

}  // namespace kavrel::test
