// The program-wide reference through which library callbacks, which carry no
// context, reach a window of the user-interface thread. A callback runs its
// work on that thread through the window's hand-off; once the window has
// detached, callbacks find nothing and touch nothing.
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

  // From a library thread: runs task on the window's thread and waits for it.
  // False when there is no window or it went away first.
  bool Run(Task task) const {
    Window* window = nullptr;
    std::optional<UiHandoff> handoff;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      window = window_;
      handoff = handoff_;
    }
    if (!window) return false;
    return handoff->Run([window, task = std::move(task)](const UiHandoff::Done& done) { task(*window, done); });
  }

  bool RunNow(std::function<void(Window& window)> fn) const {
    return Run([fn = std::move(fn)](Window& window, const UiHandoff::Done& done) {
      fn(window);
      done();
    });
  }

 private:
  mutable std::mutex mutex_;
  Window* window_ = nullptr;
  std::optional<UiHandoff> handoff_;
};

}  // namespace kavrel::ui
