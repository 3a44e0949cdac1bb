// SPDX-License-Identifier: MIT
// kavreld's log: structured journal entries when standard error is the
// journal, else one line per entry on standard error with the priority as a
// word and the fields after the message.
#pragma once

#include <systemd/sd-event.h>
#include <syslog.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>

namespace kavreld {

struct LogField {
  const char* name;  // journal field name: upper case, digits and underscores
  std::string value;
};

void Log(int priority, const std::string& message, std::initializer_list<LogField> fields = {});

// Entries less urgent than the level (a syslog priority) are dropped; the
// default is LOG_INFO.
void SetLogLevel(int level);
bool LogLevelShows(int priority);

// Lines that others cause (clients, connections), bounded: each source may
// write `burst` lines of one kind per interval. What goes beyond is counted
// and summed up in one line when the interval ends, or when the source is
// forgotten.
class LogLimiter {
 public:
  explicit LogLimiter(sd_event* loop);
  ~LogLimiter();
  LogLimiter(const LogLimiter&) = delete;
  LogLimiter& operator=(const LogLimiter&) = delete;

  void SetLimits(size_t burst, uint64_t intervalUsec);

  // source names who caused the line ("client 3 (pid 812, uid 1000)"); kind
  // says what the lines are about ("refused requests"), for the summary.
  void Log(const std::string& source, const std::string& kind, int priority, const std::string& message,
           std::initializer_list<LogField> fields = {});
  // Sums up what the source had suppressed, and forgets it.
  void Forget(const std::string& source);

 private:
  struct Window {
    uint64_t startUsec = 0;
    size_t written = 0;
    size_t suppressed = 0;
  };
  using Key = std::pair<std::string, std::string>;  // source, kind

  uint64_t Now() const;
  void Summarize(const Key& key, Window& window, uint64_t now);
  void ArmTimer();
  static int OnTimer(sd_event_source* source, uint64_t usec, void* self);

  sd_event* loop_;
  sd_event_source* timer_ = nullptr;
  size_t burst_ = 10;
  uint64_t intervalUsec_ = 60000000;
  std::map<Key, Window> windows_;
};

}  // namespace kavreld
