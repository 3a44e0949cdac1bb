// SPDX-License-Identifier: MIT
// Hands work from a library thread to the user-interface thread and waits
// until it is done: a blocking queued call that cannot hang when the window
// goes away, because closing the hand-off releases every waiting thread and
// drops the work not yet started.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "services.h"

namespace kavrel::ui {

class UiHandoff {
 public:
  // Signals that a task has finished; callable from any thread, at any time,
  // also after the hand-off has closed.
  using Done = std::function<void()>;
  using Task = std::function<void(const Done& done)>;

  // Tasks run on ui's thread; ui must outlive the hand-off's users.
  explicit UiHandoff(UiThread& ui);

  // From any thread but the user-interface thread: queues the task and waits
  // until it has called done (true) or until the hand-off is closed (false).
  // A closed hand-off starts no task, and a done that comes after Close is
  // ignored.
  bool Run(Task task) const;

  // Runs fn and finishes at once.
  bool RunNow(std::function<void()> fn) const;

  // On the user-interface thread: no task starts any more and every waiting thread
  // returns false.
  void Close() const;

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    UiThread* ui = nullptr;
    bool closed = false;
  };
  std::shared_ptr<State> state_;
};

}  // namespace kavrel::ui
