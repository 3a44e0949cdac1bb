// SPDX-License-Identifier: MIT
// Headless events: every notification from the controller is logged with
// structured fields, bit by bit, and each event key may carry an action from
// the configuration: suspend or power off through logind, or run a program
// (directly, never through a shell) with the event's details in its
// environment.
#pragma once

#include <systemd/sd-bus.h>
#include <systemd/sd-event.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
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

  void SetActions(std::map<std::string, EventAction> actions) { actions_ = std::move(actions); }
  void OnNotification(const Notification& notification, const Received& packet) override;

  // Programs started for events that may run at once; further events log only.
  static constexpr size_t kMaxRunning = 8;

 private:
  struct Event {
    std::string key;     // configuration key without "on-"
    const char* source;  // "key", "alarm" or "battery"
    uint8_t value;       // the notification's byte
    uint8_t mask;        // the bit of this event
    const char* text;    // as the utility shows it
  };

  void Handle(const Event& event);
  void CallLogind(const char* method, const Event& event);
  void Run(const EventAction& action, const Event& event);
  static int OnLogindReply(sd_bus_message* reply, void* userdata, sd_bus_error* error);
  static int OnProgramExit(sd_event_source* source, const siginfo_t* info, void* userdata);

  sd_event* loop_;
  sd_bus* bus_ = nullptr;
  std::map<std::string, EventAction> actions_;
  // Watches of the programs still running; the service may stop before they
  // end, and then drops the watches (the programs run on).
  std::set<sd_event_source*> running_;
};

}  // namespace kavreld
