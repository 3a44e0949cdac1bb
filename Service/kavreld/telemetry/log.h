// SPDX-License-Identifier: MIT
// Where the telemetry's log lines go: the service hands its own log over;
// without one they go to standard error with a syslog priority prefix.
#pragma once

#include <string>

namespace kavreld::telemetry {

using Logger = void (*)(int priority, const std::string& message);

void SetLogger(Logger logger);
void Log(int priority, const std::string& message);

}  // namespace kavreld::telemetry
