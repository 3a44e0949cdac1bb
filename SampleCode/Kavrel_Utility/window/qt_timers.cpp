// SPDX-License-Identifier: MIT
#include <QTimer>
#include <map>

#include "system_services.h"

namespace kavrel::ui {

namespace {

// One repeating QTimer per number; they die with the window's timers.
class QtTimers : public Timers {
 public:
  explicit QtTimers(std::function<void(int)> onTimer) : onTimer_(std::move(onTimer)) {}

  // Starting a running QTimer restarts it with the new period, so one number never has two timers.
  void Start(int id, int periodMs) override { TimerOf(id).start(periodMs); }

  void Stop(int id) override {
    // An unknown number is ignored, and find, unlike [], adds no entry for it.
    if (auto found = timers_.find(id); found != timers_.end()) found->second->stop();
  }

 private:
  QTimer& TimerOf(int id) {
    std::unique_ptr<QTimer>& timer = timers_[id];
    if (!timer) {
      timer = std::make_unique<QTimer>();
      // Connected only on creation; connecting at each Start would add one more onTimer_ call per
      // tick.
      QObject::connect(timer.get(), &QTimer::timeout, timer.get(), [this, id] { onTimer_(id); });
    }
    return *timer;
  }

  std::function<void(int)> onTimer_;
  // Declared after onTimer_ and so destroyed before it: no timer outlives the function it calls.
  std::map<int, std::unique_ptr<QTimer>> timers_;
};

class QtTimerFactory : public TimerFactory {
 public:
  std::unique_ptr<Timers> Create(const void*, std::function<void(int)> onTimer) override {
    return std::make_unique<QtTimers>(std::move(onTimer));
  }
};

}  // namespace

std::unique_ptr<TimerFactory> MakeQtTimers() { return std::make_unique<QtTimerFactory>(); }

}  // namespace kavrel::ui
