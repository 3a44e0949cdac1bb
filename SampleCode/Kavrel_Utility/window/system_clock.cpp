// SPDX-License-Identifier: MIT
#include <QDateTime>
#include <QThread>

#include "system_services.h"

namespace kavrel::ui {

namespace {

// Reads the computer's local time and pauses the calling thread.
class SystemClock : public Clock {
 public:
  LocalTime Now() override {
    // Read once, so that date and time can't fall on different sides of midnight.
    const QDateTime now = QDateTime::currentDateTime();
    const QDate date = now.date();
    const QTime time = now.time();
    return {date.year(), date.month(), date.day(), time.hour(), time.minute(), time.second()};
  }

  // ms must not be negative: the cast would make it a huge wait.
  void Sleep(int ms) override { QThread::msleep(static_cast<unsigned long>(ms)); }
};

}  // namespace

std::unique_ptr<Clock> MakeSystemClock() { return std::make_unique<SystemClock>(); }

}  // namespace kavrel::ui
