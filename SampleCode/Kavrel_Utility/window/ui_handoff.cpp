// SPDX-License-Identifier: MIT
#include "ui_handoff.h"

namespace kavrel::ui {

UiHandoff::UiHandoff(UiThread& ui) : state_(std::make_shared<State>()) { state_->ui = &ui; }

bool UiHandoff::Run(Task task) const {
  std::shared_ptr<State> state = state_;
  std::unique_lock<std::mutex> lock(state->mutex);
  // Waiting for our own thread would never end.
  if (state->closed || state->ui->IsCurrent()) return false;

  auto finished = std::make_shared<bool>(false);
  // A task that ends after Close counts as not done: its caller has been
  // released already, or is about to be, and must not go on.
  Done done = [state, finished] {
    std::lock_guard<std::mutex> doneLock(state->mutex);
    if (state->closed) return;
    *finished = true;
    state->changed.notify_all();
  };
  // Posted while holding the lock, so Close cannot come first unseen: a task
  // that arrives after Close does nothing.
  state->ui->Post([state, task = std::move(task), done] {
    {
      std::lock_guard<std::mutex> startLock(state->mutex);
      if (state->closed) return;
    }
    task(done);
  });
  state->changed.wait(lock, [&] { return *finished || state->closed; });
  return *finished;
}

bool UiHandoff::RunNow(std::function<void()> fn) const {
  return Run([fn = std::move(fn)](const Done& done) {
    fn();
    done();
  });
}

void UiHandoff::Close() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->closed = true;
  state_->changed.notify_all();
}

}  // namespace kavrel::ui
