// SPDX-License-Identifier: MIT
// The results table as Markdown, headed by the date and the machine.
#pragma once

#include <string>
#include <vector>

#include "bench.h"

namespace kavrel::bench {

// The one-minute load average of the machine, as /proc/loadavg gives it.
std::string LoadAverage();

std::string RenderReport(const std::vector<Row>& rows, const Settings& settings, const std::string& loadAtStart);

}  // namespace kavrel::bench
