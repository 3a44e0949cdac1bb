// SPDX-License-Identifier: MIT
#include "stats.h"

#include <algorithm>
#include <cmath>

namespace kavrel::bench {

double Percentile(std::vector<double> samples, double share) {
  if (samples.empty()) return 0;
  // Nearest rank, counted from 1: 5 samples with share 0.5 give ceil(2.5) = 3, so index 2.
  const auto rank = static_cast<size_t>(std::ceil(share * static_cast<double>(samples.size())));
  const size_t index = std::min(samples.size() - 1, rank == 0 ? 0 : rank - 1);
  // Puts just this one element in its sorted place; the caller's samples keep their order because
  // this is a copy.
  std::nth_element(samples.begin(), samples.begin() + static_cast<long>(index), samples.end());
  return samples[index];
}

Spread SpreadOf(const std::vector<double>& samples) {
  return {Percentile(samples, 0.5), Percentile(samples, 0.99)};
}

}  // namespace kavrel::bench
