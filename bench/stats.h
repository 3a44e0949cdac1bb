// SPDX-License-Identifier: MIT
// Order statistics of timing samples.
#pragma once

#include <chrono>
#include <vector>

namespace kavrel::bench {

// The value below which the given share (0..1) of the samples lie (nearest rank).
double Percentile(std::vector<double> samples, double share);

inline double Median(std::vector<double> samples) { return Percentile(std::move(samples), 0.5); }

struct Spread {
  double median = 0;
  double p99 = 0;
};

Spread SpreadOf(const std::vector<double>& samples);

using Clock = std::chrono::steady_clock;

inline double MicrosBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::micro>(to - from).count();
}

}  // namespace kavrel::bench
