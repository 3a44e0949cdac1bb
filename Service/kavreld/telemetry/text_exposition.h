// SPDX-License-Identifier: MIT
// The Prometheus text format of metric families, with every number in the
// shortest form that reads back as the same double: a voltage of 8.3 V is
// "8.3", never "8.300000000000001".
#pragma once

#include <prometheus/metric_family.h>

#include <string>
#include <vector>

namespace kavreld::telemetry {

// The exposition of the families' gauges and counters (the only types kavreld exports).
std::string TextExposition(const std::vector<prometheus::MetricFamily>& families);

// A sample's value: "8.3", "1", "NaN", "+Inf", "-Inf".
std::string SampleText(double value);

}  // namespace kavreld::telemetry
