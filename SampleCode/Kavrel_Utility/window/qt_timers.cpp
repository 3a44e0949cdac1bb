// SPDX-License-Identifier: MIT
#include <QTimer>
#include <map>

#include "system_services.h"

namespace kavrel::ui {

namespace {

// One repeating QTimer per number, children of the owner so they die with it.
class QtTimers : public Timers {
 public:
  QtTimers(QObject* owner, std::function<void(int)> onTimer) : owner_(owner), onTimer_(std::move(onTimer)) {}

  void Start(int id, int periodMs) override { TimerOf(id).start(periodMs); }

  void Stop(int id) override {
    if (auto found = timers_.find(id); found != timers_.end()) found->second->stop();
  }

 private:
  QTimer& TimerOf(int id) {
    QTimer*& timer = timers_[id];
    if (!timer) {
      timer = new QTimer(owner_);
      QObject::connect(timer, &QTimer::timeout, owner_, [this, id] { onTimer_(id); });
    }
    return *timer;
  }

  QObject* owner_;
  std::function<void(int)> onTimer_;
  std::map<int, QTimer*> timers_;
};

class QtTimerFactory : public TimerFactory {
 public:
  std::unique_ptr<Timers> Create(QObject* owner, std::function<void(int)> onTimer) override {
    return std::make_unique<QtTimers>(owner, std::move(onTimer));
  }
};

}  // namespace

std::unique_ptr<TimerFactory> MakeQtTimers() { return std::make_unique<QtTimerFactory>(); }

}  // namespace kavrel::ui
