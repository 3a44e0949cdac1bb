// SPDX-License-Identifier: MIT
#include "log.h"

#include <sys/stat.h>
#include <sys/uio.h>
#include <systemd/sd-journal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace kavreld {

namespace {

int g_level = LOG_INFO;

// systemd sets JOURNAL_STREAM to the device and inode of the stream it
// connected; only when standard error is that stream do we talk to the journal.
bool StderrIsJournal() {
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

void Log(int priority, const std::string& message, std::initializer_list<LogField> fields) {
  if (priority > g_level) return;
  if (StderrIsJournal()) {
    ToJournal(priority, message, fields);
  } else {
    ToStderr(priority, message, fields);
  }
}

}  // namespace kavreld
