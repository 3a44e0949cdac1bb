// SPDX-License-Identifier: MIT
#include "log.h"

#include <sys/stat.h>
#include <sys/uio.h>
#include <systemd/sd-journal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace kavreld {

namespace {

// Writes each entry either to the journal as fields or to standard error as one text line, and
// bounds repeated lines per source and kind. Log drops entries below the level first, then picks
// the output. LogLimiter keeps a window per source and kind: lines within the burst go straight to
// Log, later ones are only counted, and Summarize turns the count into one line. That happens at
// the next line after the window ended, when the timer fires, in Forget, or in the destructor, so
// a count is not lost with its window.
int g_level = LOG_INFO;

// systemd sets JOURNAL_STREAM to the device and inode of the stream it
// connected; only when standard error is that stream do we talk to the journal.
bool StderrIsJournal() {
  // Worked out once, at the first entry; redirecting standard error later does not change the
  // choice. A variable inherited from a parent does not match when standard error was redirected,
  // so such a process writes plain lines.
  static const bool journal = [] {
    const char* stream = std::getenv("JOURNAL_STREAM");
    struct stat status {};
    if (stream == nullptr || fstat(STDERR_FILENO, &status) != 0) return false;
    unsigned long long device = 0, inode = 0;
    if (std::sscanf(stream, "%llu:%llu", &device, &inode) != 2) return false;
    return device == status.st_dev && inode == status.st_ino;
  }();
  return journal;
}

const char* PriorityWord(int priority) {
  switch (priority) {
    case LOG_EMERG: case LOG_ALERT: case LOG_CRIT: case LOG_ERR: return "error";
    case LOG_WARNING: return "warning";
    case LOG_NOTICE: return "notice";
    case LOG_INFO: return "info";
    default: return "debug";
  }
}

void ToJournal(int priority, const std::string& message, std::initializer_list<LogField> fields) {
  std::vector<std::string> entries;
  entries.reserve(fields.size() + 3);
  entries.push_back("MESSAGE=" + message);
  entries.push_back("PRIORITY=" + std::to_string(priority));
  entries.push_back("SYSLOG_IDENTIFIER=kavreld");
  for (const LogField& field : fields) entries.push_back(std::string(field.name) + "=" + field.value);
  std::vector<iovec> iov;
  iov.reserve(entries.size());
  // The iovecs point into the strings, so entries must be complete before this loop: adding one
  // later could move them.
  for (std::string& entry : entries) iov.push_back({entry.data(), entry.size()});
  sd_journal_sendv(iov.data(), static_cast<int>(iov.size()));
}

void ToStderr(int priority, const std::string& message, std::initializer_list<LogField> fields) {
  std::string line = std::string("kavreld: ") + PriorityWord(priority) + ": " + message;
  for (const LogField& field : fields) line += std::string(" ") + field.name + "=" + field.value;
  line += '\n';
  // One write per entry, so entries of concurrent writers never interleave.
  (void)!::write(STDERR_FILENO, line.data(), line.size());
}

}  // namespace

void SetLogLevel(int level) { g_level = level; }

// Syslog priorities fall as urgency rises: at LOG_INFO (6), LOG_ERR (3) shows and LOG_DEBUG (7)
// does not.
bool LogLevelShows(int priority) { return priority <= g_level; }

void Log(int priority, const std::string& message, std::initializer_list<LogField> fields) {
  if (!LogLevelShows(priority)) return;
  if (StderrIsJournal()) {
    ToJournal(priority, message, fields);
  } else {
    ToStderr(priority, message, fields);
  }
}

LogLimiter::LogLimiter(sd_event* loop) : loop_(loop) {
  // Created once and kept off; ArmTimer sets the real time when there is something to sum up.
  sd_event_add_time(loop_, &timer_, CLOCK_MONOTONIC, UINT64_MAX, 0, OnTimer, this);
  sd_event_source_set_enabled(timer_, SD_EVENT_OFF);
}

LogLimiter::~LogLimiter() {
  const uint64_t now = Now();
  for (auto& [key, window] : windows_) Summarize(key, window, now);
  sd_event_source_disable_unref(timer_);
}

void LogLimiter::SetLimits(size_t burst, uint64_t intervalUsec) {
  burst_ = burst;
  intervalUsec_ = intervalUsec;
}

uint64_t LogLimiter::Now() const {
  uint64_t now = 0;
  sd_event_now(loop_, CLOCK_MONOTONIC, &now);
  return now;
}

void LogLimiter::Log(const std::string& source, const std::string& kind, int priority, const std::string& message,
                     std::initializer_list<LogField> fields) {
  if (!LogLevelShows(priority)) return;
  const uint64_t now = Now();
  const Key key{source, kind};
  Window& window = windows_[key];
  // written is 0 in an entry the map has just made. Its start of 0 says nothing then: shortly
  // after boot the monotonic clock itself is still below the interval.
  if (window.written == 0 || now - window.startUsec >= intervalUsec_) {
    Summarize(key, window, now);
    window = {now, 0, 0};
  }
  if (window.written < burst_) {
    ++window.written;
    kavreld::Log(priority, message, fields);
    return;
  }
  // Only the first suppressed line arms the timer; further ones leave the window's end where it
  // was.
  if (window.suppressed++ == 0) ArmTimer();
}

void LogLimiter::Summarize(const Key& key, Window& window, uint64_t now) {
  if (window.suppressed == 0) return;
  // Rounded up, and at least 1: 59000001 µs gives 60 s, and a window summed up at the instant it
  // began gives 1 s.
  const uint64_t seconds = std::max<uint64_t>(1, (now - window.startUsec + 999999) / 1000000);
  kavreld::Log(LOG_NOTICE, key.first + ": " + std::to_string(window.suppressed) + " more lines about " + key.second +
                               " suppressed in " + std::to_string(seconds) + " s",
               {{"KAVREL_SUPPRESSED", std::to_string(window.suppressed)}});
  window.suppressed = 0;
}

void LogLimiter::Forget(const std::string& source) {
  const uint64_t now = Now();
  // Keys sort by source, then kind, and the empty kind sorts first, so the source's windows are
  // one contiguous run from here.
  for (auto it = windows_.lower_bound({source, ""}); it != windows_.end() && it->first.first == source;) {
    Summarize(it->first, it->second, now);
    it = windows_.erase(it);
  }
}

// The timer wakes for the earliest window that has lines to sum up.
void LogLimiter::ArmTimer() {
  uint64_t earliest = UINT64_MAX;
  for (const auto& [key, window] : windows_) {
    if (window.suppressed > 0) earliest = std::min(earliest, window.startUsec + intervalUsec_);
  }
  if (earliest == UINT64_MAX) {
    sd_event_source_set_enabled(timer_, SD_EVENT_OFF);
    return;
  }
  sd_event_source_set_time(timer_, earliest);
  sd_event_source_set_enabled(timer_, SD_EVENT_ONESHOT);
}

// Windows that ended are summed up and dropped: a source that comes back
// starts a new one.
int LogLimiter::OnTimer(sd_event_source*, uint64_t, void* self) {
  auto* limiter = static_cast<LogLimiter*>(self);
  const uint64_t now = limiter->Now();
  for (auto it = limiter->windows_.begin(); it != limiter->windows_.end();) {
    if (now - it->second.startUsec < limiter->intervalUsec_) {
      ++it;
      continue;
    }
    limiter->Summarize(it->first, it->second, now);
    it = limiter->windows_.erase(it);
  }
  // Windows still running may hold suppressed lines with a later end; without this the one-shot
  // timer would not wake for them.
  limiter->ArmTimer();
  return 0;
}

}  // namespace kavreld
