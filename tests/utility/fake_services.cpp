// SPDX-License-Identifier: MIT
#include "fake_services.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include "harness.h"

namespace kavrel::test {

// Test doubles that let a test drive a page's timers, message boxes, dialogs, clock and suspend by
// hand and read back what was asked of them. A FakeTimers enters itself in its factory under its
// owner and leaves on destruction. Its handler runs when the test calls Fire, after which the
// factory's settle hook, set by FakeServices, waits for the worker to go idle.
FakeTimers::FakeTimers(FakeTimerFactory& factory, const void* owner, std::function<void(int)> onTimer)
    : factory_(factory), owner_(owner), onTimer_(std::move(onTimer)) {
  factory_.timers_[owner_] = this;
}

FakeTimers::~FakeTimers() { factory_.timers_.erase(owner_); }

void FakeTimers::Start(int id, int periodMs) {
  running_[id] = periodMs;
  starts_.emplace_back(id, periodMs);
}

void FakeTimers::Stop(int id) { running_.erase(id); }

int FakeTimers::Period(int id) const {
  auto found = running_.find(id);
  return found == running_.end() ? -1 : found->second;
}

// Returns false, without calling the handler, when the timer is not running. Firing does not stop
// the timer.
bool FakeTimers::Fire(int id) {
  if (!Running(id)) return false;
  onTimer_(id);
  if (factory_.settle) factory_.settle();
  return true;
}

// Ends only once the handler has stopped the timer.
int FakeTimers::FireUntilStopped(int id) {
  int events = 0;
  while (Fire(id)) ++events;
  return events;
}

std::unique_ptr<ui::Timers> FakeTimerFactory::Create(const void* owner, std::function<void(int)> onTimer) {
  return std::make_unique<FakeTimers>(*this, owner, std::move(onTimer));
}

void FakeModals::MessageBox(const void* owner, const std::string& text, const std::string& reason) {
  messages.push_back(QString::fromStdString(text));
  reasons.push_back(QString::fromStdString(reason));
  owners.push_back(owner);
  if (onMessage) onMessage(messages.back());
}

void FakeModals::Run(ui::ModalDialog& dialog) {
  ++dialogsRun;
  if (onRun) onRun(dynamic_cast<QDialog&>(dialog));
}

// With a step of 1, 23:59:59 is returned and time becomes 00:00:00 of the next day.
ui::LocalTime FakeClock::Now() {
  ++nowCalls;
  const ui::LocalTime now = time;
  const QDateTime next = QDateTime(QDate(time.year, time.month, time.day), QTime(time.hour, time.minute, time.second))
                             .addSecs(step);
  time = {next.date().year(), next.date().month(), next.date().day(),
          next.time().hour(), next.time().minute(), next.time().second()};
  return now;
}

void FakeSuspender::Suspend(ui::SuspendDone done) {
  ++calls;
  // A hook takes over done and may answer later.
  if (onSuspend) {
    onSuspend(std::move(done));
    return;
  }
  done(resumes, resumes ? std::string() : refusal);
}

FakeServices::FakeServices() {
  timers.settle = [this] { Settle(); };
}

bool FakeServices::Settle(int timeoutMs) {
  const bool settled = WaitUntil([this] { return worker.Idle(); }, timeoutMs);
  EXPECT_TRUE(settled) << "library calls still under way";
  return settled;
}

}  // namespace kavrel::test
