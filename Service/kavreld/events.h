// SPDX-License-Identifier: MIT
// Headless events: every notification from the controller is logged with
// structured fields, bit by bit, and each event key may carry an action from
// the configuration: suspend or power off through logind, or run a program
// (directly, never through a shell) with the event's details in its
// environment. Each program runs in a process group of its own, within a
// time limit; when it ends or passes the limit, its group is killed, so
// nothing it started stays behind. A few programs per event kind run at once,
// so one kind that hangs never keeps the others from running.
#pragma once

#include <systemd/sd-bus.h>
#include <systemd/sd-event.h>

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "arbiter.h"
#include "config.h"

namespace kavreld {

class EventActions : public ArbiterObserver {
 public:
  explicit EventActions(sd_event* loop);
  ~EventActions() override;
  EventActions(const EventActions&) = delete;
  EventActions& operator=(const EventActions&) = delete;

  // timeLimitUsec: how long a program may run; it applies to programs started
  // from now on.
  void SetActions(std::map<std::string, EventAction> actions, uint64_t timeLimitUsec);
  void OnNotification(const Notification& notification, const Received& packet) override;

  // Programs of one event kind that may run at once; further events of that
  // kind are logged only.
  static constexpr size_t kMaxRunningPerEvent = 2;

 private:
  struct Event {
    std::string key;     // configuration key without "on-"
    const char* source;  // "key", "alarm" or "battery"
    uint8_t value;       // the notification's byte
    uint8_t mask;        // the bit of this event
    const char* text;    // as the utility shows it
  };

  // A program started for an event, leader of its own process group.
  struct Program {
    EventActions* owner;
    std::string path;
    std::string event;
    pid_t pid;
    sd_event_source* exit = nullptr;
    sd_event_source* limit = nullptr;

    ~Program();
    std::string Describe() const;  // "event program PATH for EVENT (pid N)"
  };

  void Handle(const Event& event);
  void CallLogind(const char* method, const Event& event);
  void Run(const EventAction& action, const Event& event);
  size_t RunningFor(const std::string& event) const;
  bool Watch(std::unique_ptr<Program> program);
  static int OnLogindReply(sd_bus_message* reply, void* userdata, sd_bus_error* error);
  static int OnProgramExit(sd_event_source* source, const siginfo_t* info, void* userdata);
  static int OnTimeLimit(sd_event_source* source, uint64_t usec, void* userdata);

  sd_event* loop_;
  sd_bus* bus_ = nullptr;
  std::map<std::string, EventAction> actions_;
  uint64_t timeLimitUsec_ = 0;
  // The programs still running, by pid. The service may stop before they end,
  // and then drops the watches: the programs run on (under systemd, stopping
  // the unit ends them).
  std::map<pid_t, std::unique_ptr<Program>> running_;
};

}  // namespace kavreld
