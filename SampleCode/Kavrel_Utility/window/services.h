// SPDX-License-Identifier: MIT
// What the utility needs from the clock, the person at the screen and the
// operating system. Each is an interface so the tests can fire timers,
// answer message boxes, set the time and play the system's suspend.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace kavrel::ui {

// The user-interface thread as other threads reach it.
class UiThread {
 public:
  virtual ~UiThread() = default;
  // From any thread: work runs later on the user-interface thread, in the
  // order posted.
  virtual void Post(std::function<void()> work) = 0;
  // Whether the caller runs on the user-interface thread.
  virtual bool IsCurrent() const = 0;
};

// The numbered timers of one window. A started timer fires every period until
// it is stopped or started again; events arrive on the user-interface thread.
class Timers {
 public:
  virtual ~Timers() = default;
  virtual void Start(int id, int periodMs) = 0;
  virtual void Stop(int id) = 0;
};

class TimerFactory {
 public:
  virtual ~TimerFactory() = default;
  // Timers that call onTimer(id) for the window owner (which only names
  // them); they stop when destroyed.
  virtual std::unique_ptr<Timers> Create(const void* owner, std::function<void(int id)> onTimer) = 0;
};

// A dialog that a window system runs modally, such as the about box.
class ModalDialog {
 public:
  virtual ~ModalDialog() = default;
  // Shows the dialog and returns when the person has closed it.
  virtual void Exec() = 0;
};

// Modal windows that wait for the person: message boxes with the program's
// name as title and one OK button, and dialogs such as the about box.
class Modals {
 public:
  virtual ~Modals() = default;
  // owner is the window that reports (it only names it); reason, when not
  // empty, is the box's informative text under text. Texts are UTF-8.
  virtual void MessageBox(const void* owner, const std::string& text, const std::string& reason) = 0;
  virtual void Run(ModalDialog& dialog) = 0;
};

struct LocalTime {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual LocalTime Now() = 0;
  // A page's pause between two library calls; taken on the controller thread.
  virtual void Sleep(int ms) = 0;
};

// Puts the computer to sleep. Called on the user-interface thread; done runs
// there once, with true after the computer has resumed, or with false and who
// refused and why when the system refused or could not be asked.
using SuspendDone = std::function<void(bool resumed, const std::string& refusal)>;

class Suspender {
 public:
  virtual ~Suspender() = default;
  virtual void Suspend(SuspendDone done) = 0;
};

// The process's standard output, where the library writes its trace.
class Console {
 public:
  virtual ~Console() = default;
  virtual void Clear() = 0;
};

class ControllerWorker;
class PageSurfaces;

struct Services {
  UiThread& thread;
  PageSurfaces& surfaces;
  TimerFactory& timers;
  Modals& modals;
  Clock& clock;
  Suspender& suspender;
  Console& console;
  ControllerWorker& worker;
};

}  // namespace kavrel::ui
