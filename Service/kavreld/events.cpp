// SPDX-License-Identifier: MIT
#include "events.h"

#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "event_bits.h"
#include "log.h"
#include "child_process.h"

namespace kavreld {

namespace {

using kavrel::vocabulary::EventBit;

// Turns controller notifications into log entries and into the action configured for each event
// key. OnNotification splits a value into events, and Handle logs each one, looks up its action in
// actions_ and passes it to logind or to a child process. The bus connection is opened at first
// use and then kept. A started child is a Program owned by running_ under its pid; the exit and
// time-limit callbacks hold a plain pointer to it, so the entry has to stay until OnProgramExit
// erases it.
std::string Hex(uint8_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02x", value);
  return text;
}

std::string UtcNow() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

// Ties one notification source to its table of bits. OnNotification walks these rows, so another
// source with bit flags needs only a row in kFamilies.
struct Family {
  EventSource source;
  const char* name;    // KAVREL_EVENT_SOURCE
  const char* prefix;  // of the event keys
  const EventBit* bits;
  size_t count;
};

const Family kFamilies[] = {
    {EventSource::kSystemAlarm, "alarm", "alarm-", kavrel::vocabulary::kSystemAlarmBits,
     std::size(kavrel::vocabulary::kSystemAlarmBits)},
    {EventSource::kBatteryAlarm, "battery", "battery-", kavrel::vocabulary::kBatteryAlarmBits,
     std::size(kavrel::vocabulary::kBatteryAlarmBits)},
};

constexpr const char* kLogindService = "org.freedesktop.login1";
constexpr const char* kLogindPath = "/org/freedesktop/login1";
constexpr const char* kLogindManager = "org.freedesktop.login1.Manager";

}  // namespace

EventActions::EventActions(sd_event* loop) : loop_(loop) {}

EventActions::~EventActions() {
  // This drops the watches through ~Program and signals no process.
  running_.clear();
  // Queued messages are flushed before the connection closes, so a call to logind made just before
  // the end still goes out.
  sd_bus_flush_close_unref(bus_);
}

EventActions::Program::~Program() {
  // Either source may still be null, when Watch failed halfway; the unref accepts that.
  sd_event_source_disable_unref(exit);
  sd_event_source_disable_unref(limit);
}

std::string EventActions::Program::Describe() const {
  return "event program " + path + " for " + event + " (pid " + std::to_string(pid) + ")";
}

void EventActions::SetActions(std::map<std::string, EventAction> actions, uint64_t timeLimitUsec) {
  actions_ = std::move(actions);
  timeLimitUsec_ = timeLimitUsec;
}

void EventActions::OnNotification(const Notification& n, const Received&) {
  if (n.source == EventSource::kKey) {
    const EventBit& key = kavrel::vocabulary::kSleepKey;
    // A key value is a code compared as a whole, unlike the alarm values below, whose bits are
    // tested one by one.
    if (n.value == key.mask) {
      Handle({key.name, "key", n.value, key.mask, key.text});
    } else {
      Log(LOG_DEBUG, "key notification " + Hex(n.value) + " ignored");
    }
    return;
  }
  for (const Family& family : kFamilies) {
    if (family.source != n.source) continue;
    bool any = false;
    for (size_t i = 0; i < family.count; ++i) {
      const EventBit& bit = family.bits[i];
      // One value can hold several events: if the table has masks 0x01 and 0x04, the value 0x05
      // calls Handle twice, each time with the full value and its own mask.
      if ((n.value & bit.mask) == 0) continue;
      any = true;
      Handle({std::string(family.prefix) + bit.name, family.name, n.value, bit.mask, bit.text});
    }
    // A value of 0 also ends here. An unknown bit next to a known one gets no entry of its own,
    // but shows in the value logged with the known event.
    if (!any) {
      Log(LOG_INFO, std::string(family.name) + " notification " + Hex(n.value) + " without a known bit",
          {{"KAVREL_EVENT_SOURCE", family.name}, {"KAVREL_EVENT_VALUE", std::to_string(n.value)}});
    }
  }
}

void EventActions::Handle(const Event& event) {
  const auto it = actions_.find(event.key);
  // A key without a configured action gets a default EventAction, so it is still logged below.
  const EventAction action = it == actions_.end() ? EventAction{} : it->second;
  // Indexed by action.kind, so the order must follow the enum in the configuration.
  static const char* const kActionNames[] = {"log", "suspend", "poweroff", "run"};
  Log(event.mask == kavrel::vocabulary::kSleepKeyValue ? LOG_NOTICE : LOG_WARNING,
      std::string("event: ") + event.text + " (" + event.source + " " + Hex(event.value) + ")",
      {{"KAVREL_EVENT", event.key},
       {"KAVREL_EVENT_SOURCE", event.source},
       {"KAVREL_EVENT_VALUE", std::to_string(event.value)},
       {"KAVREL_EVENT_TEXT", event.text},
       {"KAVREL_EVENT_ACTION", kActionNames[action.kind]}});
  switch (action.kind) {
    case EventAction::kLog: return;
    case EventAction::kSuspend: return CallLogind("Suspend", event);
    case EventAction::kPowerOff: return CallLogind("PowerOff", event);
    case EventAction::kRun: return Run(action, event);
  }
}

void EventActions::CallLogind(const char* method, const Event& event) {
  if (bus_ == nullptr) {
    int result = sd_bus_open_system(&bus_);
    // Attached to the loop, the bus sends calls and receives replies without blocking the service.
    if (result >= 0) result = sd_bus_attach_event(bus_, loop_, SD_EVENT_PRIORITY_NORMAL);
    if (result < 0) {
      Log(LOG_ERR, std::string("cannot reach logind for ") + method + " on " + event.key + ": " +
                       std::strerror(-result));
      // This sets bus_ back to null, so the next event tries a new connection instead of using a
      // half-prepared one.
      bus_ = sd_bus_flush_close_unref(bus_);
      return;
    }
  }
  // interactive = false: polkit decides without asking anybody.
  const int result = sd_bus_call_method_async(bus_, nullptr, kLogindService, kLogindPath, kLogindManager, method,
                                              OnLogindReply, const_cast<char*>(method), "b", 0);
  // Success only means that the call is queued; logind's answer comes to OnLogindReply. The method
  // name travels there as a bare pointer, so callers must pass a string that outlives the call, as
  // Handle does with its literals.
  if (result < 0) {
    Log(LOG_ERR, std::string("cannot ask logind to ") + method + ": " + std::strerror(-result));
    return;
  }
  Log(LOG_NOTICE, std::string("asked logind to ") + method + " after " + event.key,
      {{"KAVREL_EVENT", event.key}, {"KAVREL_LOGIND_METHOD", method}});
}

int EventActions::OnLogindReply(sd_bus_message* reply, void* userdata, sd_bus_error*) {
  const char* method = static_cast<const char*>(userdata);
  // Only a refusal is logged. An error may come without a message, and then its name stands in.
  if (const sd_bus_error* error = sd_bus_message_get_error(reply)) {
    Log(LOG_ERR, std::string("logind refused ") + method + ": " + (error->message ? error->message : error->name) +
                     " (polkit must allow it for kavreld's user; see the README)",
        {{"KAVREL_LOGIND_METHOD", method}});
  }
  return 0;
}

size_t EventActions::RunningFor(const std::string& event) const {
  size_t count = 0;
  // The map is keyed by pid, so programs of one event are found by a full scan.
  for (const auto& [pid, program] : running_) count += program->event == event ? 1 : 0;
  return count;
}

// Starts the action's program and leaves it to Watch. The action needs at least one argument,
// because argv[0] is read even for the log lines.
void EventActions::Run(const EventAction& action, const Event& event) {
  // With two programs still running for a key, a third event of that key starts nothing. The place
  // is free again once OnProgramExit erases one of them.
  if (const size_t running = RunningFor(event.key); running >= kMaxRunningPerEvent) {
    Log(LOG_WARNING, "not running " + action.argv[0] + " for " + event.key + ": " + std::to_string(running) +
                         " programs started for it still run");
    return;
  }
  // The value is the whole byte and the bit only this event's mask, both in decimal: 0x05 reported
  // for mask 0x04 gives 5 and 4.
  std::vector<std::string> environment = {
      "PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin",
      "KAVREL_EVENT=" + event.key,
      std::string("KAVREL_EVENT_SOURCE=") + event.source,
      "KAVREL_EVENT_VALUE=" + std::to_string(event.value),
      "KAVREL_EVENT_BIT=" + std::to_string(event.mask),
      std::string("KAVREL_EVENT_TEXT=") + event.text,
      "KAVREL_EVENT_TIME=" + UtcNow(),
  };
  int error = 0;
  const pid_t pid = SpawnInOwnGroup({action.argv, environment}, &error);
  if (pid < 0) {
    Log(LOG_ERR, "cannot run " + action.argv[0] + " for " + event.key + ": " + std::strerror(error));
    return;
  }
  // Watch logs its own failure, so nothing is added here.
  if (!Watch(std::unique_ptr<Program>(new Program{this, action.argv[0], event.key, pid}))) return;
  Log(LOG_INFO, "started " + action.argv[0] + " for " + event.key + " (pid " + std::to_string(pid) + ")",
      {{"KAVREL_EVENT", event.key}, {"KAVREL_PROGRAM", action.argv[0]}});
}

// Watches the program's end and its time limit. Without a watch it would run
// unchecked: it is killed at once.
bool EventActions::Watch(std::unique_ptr<Program> program) {
  // The Program lives on the heap, so this reference and the callbacks' pointer stay good when its
  // owner moves into running_.
  Program& watched = *program;
  if (sd_event_add_child(loop_, &watched.exit, watched.pid, WEXITED, OnProgramExit, &watched) < 0 ||
      sd_event_add_time_relative(loop_, &watched.limit, CLOCK_MONOTONIC, timeLimitUsec_, 0, OnTimeLimit, &watched) <
          0) {
    Log(LOG_ERR, "cannot watch " + watched.Describe() + "; killing it");
    ::kill(-watched.pid, SIGKILL);
    return false;
  }
  // Only watched programs get into the map, so one that could not be started or watched takes up
  // no place in RunningFor.
  running_.emplace(watched.pid, std::move(program));
  return true;
}

// Only kills the group. The entry stays in running_, and counts against the limit, until the exit
// is reported to OnProgramExit.
int EventActions::OnTimeLimit(sd_event_source*, uint64_t, void* userdata) {
  auto* program = static_cast<Program*>(userdata);
  Log(LOG_WARNING,
      program->Describe() + " ran past its time limit of " +
          std::to_string(program->owner->timeLimitUsec_ / 1000000) + " s; killing its process group",
      {{"KAVREL_EVENT", program->event}, {"KAVREL_PROGRAM", program->path}});
  ::kill(-program->pid, SIGKILL);
  return 0;
}

int EventActions::OnProgramExit(sd_event_source*, const siginfo_t* info, void* userdata) {
  auto* program = static_cast<Program*>(userdata);
  // The program is not reaped yet, so its group cannot be another's: what it
  // left running ends with it.
  ::kill(-program->pid, SIGKILL);
  // si_status is an exit code only with CLD_EXITED; otherwise it is the signal's number. A program
  // killed at its time limit is thus logged as ended by signal 9, as a warning.
  const bool failed = info->si_code != CLD_EXITED || info->si_status != 0;
  Log(failed ? LOG_WARNING : LOG_DEBUG,
      program->Describe() + " " +
          (info->si_code == CLD_EXITED ? "exited with " + std::to_string(info->si_status)
                                       : "ended by signal " + std::to_string(info->si_status)),
      {{"KAVREL_EVENT", program->event}, {"KAVREL_PROGRAM", program->path}});
  // This destroys the Program and its event sources, so it comes last and nothing may use the
  // pointer afterwards.
  program->owner->running_.erase(program->pid);
  return 0;
}

}  // namespace kavreld
