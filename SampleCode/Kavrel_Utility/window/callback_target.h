// SPDX-License-Identifier: MIT
// The program-wide reference through which library callbacks, which carry no
// context, reach a window of the user-interface thread. A callback takes one
// Session and runs all its work on that thread through it; once the window
// has detached, the session finds nothing and touches nothing, even when
// another window has attached in the meantime.
#pragma once

#include <functional>
#include <mutex>
#include <optional>

#include "ui_handoff.h"

namespace kavrel::ui {

template <typename Window>
class CallbackTarget {
 public:
  using Task = std::function<void(Window& window, const UiHandoff::Done& done)>;

  // The window as it was when a callback began, with that window's hand-off.
  class Session {
   public:
    // Runs task on the window's thread and waits for it. False when there was
    // no window or it went away first.
    bool Run(Task task) const {
      if (!window_) return false;
      return handoff_->Run(
          [window = window_, task = std::move(task)](const UiHandoff::Done& done) { task(*window, done); });
    }

    bool RunNow(std::function<void(Window& window)> fn) const {
      return Run([fn = std::move(fn)](Window& window, const UiHandoff::Done& done) {
        fn(window);
        done();
      });
    }

   private:
    friend class CallbackTarget;
    Window* window_ = nullptr;
    std::optional<UiHandoff> handoff_;
  };

  // On the user-interface thread, when the window initialises.
  void Attach(Window& window, const UiHandoff& handoff) {
    std::lock_guard<std::mutex> lock(mutex_);
    window_ = &window;
    handoff_ = handoff;
  }

  // On the user-interface thread, from the window's destructor: closes the
  // window's hand-off (releasing callbacks that wait on it) and forgets the
  // window if it is still the one referred to.
  void Detach(Window& window, const UiHandoff& handoff) {
    handoff.Close();
    std::lock_guard<std::mutex> lock(mutex_);
    if (window_ != &window) return;
    window_ = nullptr;
    handoff_.reset();
  }

  // From a library thread, once per callback.
  Session Begin() const {
    std::lock_guard<std::mutex> lock(mutex_);
    Session session;
    session.window_ = window_;
    session.handoff_ = handoff_;
    return session;
  }

  bool RunNow(std::function<void(Window& window)> fn) const { return Begin().RunNow(std::move(fn)); }

 private:
  mutable std::mutex mutex_;
  Window* window_ = nullptr;
  std::optional<UiHandoff> handoff_;
};

}  // namespace kavrel::ui
