// SPDX-License-Identifier: MIT
// kavreld's log: structured journal entries when standard error is the
// journal, else one line per entry on standard error with the priority as a
// word and the fields after the message.
#pragma once

#include <initializer_list>
#include <string>
#include <syslog.h>

namespace kavreld {

struct LogField {
  const char* name;  // journal field name: upper case, digits and underscores
  std::string value;
};

void Log(int priority, const std::string& message, std::initializer_list<LogField> fields = {});

// Entries less urgent than the level (a syslog priority) are dropped; the
// default is LOG_INFO.
void SetLogLevel(int level);

}  // namespace kavreld
