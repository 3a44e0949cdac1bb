// SPDX-License-Identifier: MIT
// Test doubles of the window layer's services: the test fires timers,
// reads the message boxes that would have been shown, sets the time and
// decides how a suspend ends.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "controller_worker.h"
#include "page_backend.h"
#include "services.h"

namespace kavrel::test {

class FakeTimerFactory;

// The timers of one window.
class FakeTimers : public ui::Timers {
 public:
  FakeTimers(FakeTimerFactory& factory, const void* owner, std::function<void(int)> onTimer);
  ~FakeTimers() override;

  void Start(int id, int periodMs) override;
  void Stop(int id) override;

  bool Running(int id) const { return running_.count(id) != 0; }
  int Period(int id) const;
  // Every Start, in order: (timer, period).
  const std::vector<std::pair<int, int>>& Starts() const { return starts_; }
  // Delivers one event of a running timer; false when it is not running.
  bool Fire(int id);
  // Fires the timer until it stops; the number of events.
  int FireUntilStopped(int id);

 private:
  FakeTimerFactory& factory_;
  const void* owner_;
  std::function<void(int)> onTimer_;
  std::map<int, int> running_;
  std::vector<std::pair<int, int>> starts_;
};

class FakeTimerFactory : public ui::TimerFactory {
 public:
  std::unique_ptr<ui::Timers> Create(const void* owner, std::function<void(int)> onTimer) override;
  FakeTimers& Of(const void* owner) const { return *timers_.at(owner); }

  // Called after each timer event a test delivers: lets the event's library
  // calls finish and their completions arrive.
  std::function<void()> settle;

 private:
  friend class FakeTimers;
  std::map<const void*, FakeTimers*> timers_;
};

class FakeModals : public ui::Modals {
 public:
  void MessageBox(const void* owner, const std::string& text, const std::string& reason) override;
  void Run(ui::ModalDialog& dialog) override;

  std::vector<std::string> messages;
  std::vector<std::string> reasons;  // the informative text of each message
  std::vector<const void*> owners;
  // Called with each message box's text while it would be showing.
  std::function<void(const std::string&)> onMessage;
  // Called with each dialog that would have been run.
  std::function<void(ui::ModalDialog&)> onRun;
  int dialogsRun = 0;
};

// Now() returns time and then moves it on by step seconds, within the day.
// Sleep (on the controller thread) only notes the pause.
class FakeClock : public ui::Clock {
 public:
  ui::LocalTime Now() override;
  void Sleep(int ms) override {
    std::lock_guard<std::mutex> lock(mutex_);
    sleeps_.push_back(ms);
  }
  std::vector<int> Sleeps() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return sleeps_;
  }

  ui::LocalTime time{2021, 3, 9, 8, 5, 3};
  int step = 0;
  int nowCalls = 0;

 private:
  mutable std::mutex mutex_;
  std::vector<int> sleeps_;
};

class FakeSuspender : public ui::Suspender {
 public:
  // By default the suspend ends at once with resumes (or refusal).
  void Suspend(ui::SuspendDone done) override;

  bool resumes = true;
  std::string refusal = "logind refused: not now (org.freedesktop.DBus.Error.AccessDenied)";
  // When set, decides instead (and may keep done for later).
  std::function<void(ui::SuspendDone)> onSuspend;
  int calls = 0;
};

class FakeConsole : public ui::Console {
 public:
  void Clear() override { ++clears; }
  int clears = 0;
};

// The real controller thread: a test waits with Settle() until the calls it
// caused have run and their completions have arrived.
struct FakeServices {
  FakeServices();

  // Whether everything settled within the time.
  bool Settle(int timeoutMs = 30000);

  WindowSystem window;
  FakeTimerFactory timers;
  FakeModals modals;
  FakeClock clock;
  FakeSuspender suspender;
  FakeConsole console;
  ui::ControllerWorker worker{window.Thread()};
  ui::Services services{window.Thread(), window.Surfaces(), timers, modals, clock, suspender, console, worker};
};

}  // namespace kavrel::test
