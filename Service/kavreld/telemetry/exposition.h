// SPDX-License-Identifier: MIT
// Building blocks of the metric families the collectables hand to prometheus-cpp.
#pragma once

#include <prometheus/client_metric.h>
#include <prometheus/metric_family.h>

#include <string>
#include <utility>
#include <vector>

namespace kavreld::telemetry {

using LabelPairs = std::vector<std::pair<std::string, std::string>>;

// Builds prometheus-cpp's plain metric structures. Sample copies the labels and fills either the
// counter or the gauge, and Family gathers samples under one name, help text and type. The type
// must match the member filled, because the library's serializer reads the one the type names.
inline prometheus::ClientMetric Sample(double value, const LabelPairs& labels = {}, bool counter = false) {
  prometheus::ClientMetric metric;
  for (const auto& [name, labelValue] : labels) metric.label.push_back({name, labelValue});
  if (counter) {
    metric.counter.value = value;
  } else {
    metric.gauge.value = value;
  }
  return metric;
}

inline prometheus::ClientMetric CounterSample(double value, const LabelPairs& labels = {}) {
  return Sample(value, labels, true);
}

// A counter family therefore takes CounterSample, a gauge family Sample's default.
inline prometheus::MetricFamily Family(const std::string& name, const std::string& help, prometheus::MetricType type,
                                       std::vector<prometheus::ClientMetric> samples = {}) {
  return prometheus::MetricFamily{name, help, type, std::move(samples)};
}

}  // namespace kavreld::telemetry
