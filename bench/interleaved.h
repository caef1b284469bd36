#pragma once
// Helpers of the interleaved benchmarks: contenders run in turn within each
// round (A B, then B A, ...), so a machine that slows down or speeds up meets
// all of them alike, and each round gives one ratio. Figures are the median
// and the spread (25th to 75th percentile) over the rounds.

#include <algorithm>
#include <cstdio>
#include <vector>

namespace quorvel::bench {

struct Summary {
  double median = 0;
  double p25 = 0;
  double p75 = 0;
};

inline double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const double at = p * static_cast<double>(values.size() - 1);
  const auto low = static_cast<std::size_t>(at);
  const std::size_t high = std::min(low + 1, values.size() - 1);
  return values[low] + (values[high] - values[low]) * (at - static_cast<double>(low));
}

inline Summary Summarise(const std::vector<double>& values) {
  return {Percentile(values, 0.5), Percentile(values, 0.25), Percentile(values, 0.75)};
}

// "12.3 (11.9-12.8)"
inline void PrintSummary(const char* label, const std::vector<double>& values, const char* unit) {
  const Summary s = Summarise(values);
  std::printf("  %-44s %10.3f %s  (%.3f-%.3f)\n", label, s.median, unit, s.p25, s.p75);
}

}  // namespace quorvel::bench
