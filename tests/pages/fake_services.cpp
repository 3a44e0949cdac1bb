// SPDX-License-Identifier: MIT
#include "fake_services.h"

#include <gtest/gtest.h>

namespace kavrel::test {

// Puts a page's timers, message boxes, clock and suspend under the test's control. Each FakeTimers
// enters itself in its factory under its owner and leaves on destruction, so the factory must
// outlive it. A fired timer runs the page's callback and then the factory's settle, which
// FakeServices points at its own wait for the controller worker to go idle.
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

bool FakeTimers::Fire(int id) {
  if (!Running(id)) return false;
  onTimer_(id);
  if (factory_.settle) factory_.settle();
  return true;
}

int FakeTimers::FireUntilStopped(int id) {
  // Ends only when the callback, or a completion delivered while settling, stops the timer; one
  // that is left running loops here forever.
  int events = 0;
  while (Fire(id)) ++events;
  return events;
}

std::unique_ptr<ui::Timers> FakeTimerFactory::Create(const void* owner, std::function<void(int)> onTimer) {
  return std::make_unique<FakeTimers>(*this, owner, std::move(onTimer));
}

void FakeModals::MessageBox(const void* owner, const std::string& text, const std::string& reason) {
  messages.push_back(text);
  reasons.push_back(reason);
  owners.push_back(owner);
  if (onMessage) onMessage(messages.back());
}

void FakeModals::Run(ui::ModalDialog& dialog) {
  ++dialogsRun;
  if (onRun) onRun(dialog);
}

// The time of day moves on; the tests' steps never reach midnight.
ui::LocalTime FakeClock::Now() {
  ++nowCalls;
  const ui::LocalTime now = time;
  // From 8:05:03 with step 60 the sum is 29163 seconds, which splits back into 8:06:03; the date
  // is not touched.
  const int seconds = time.hour * 3600 + time.minute * 60 + time.second + step;
  time.hour = seconds / 3600;
  time.minute = seconds / 60 % 60;
  time.second = seconds % 60;
  return now;
}

void FakeSuspender::Suspend(ui::SuspendDone done) {
  ++calls;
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
