// The least, the middle and the most of a row's runs, which is what a
// shared machine's load lets one say of a measurement.
#pragma once

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace quilbench {

struct Spread {
  double min = 0;
  double median = 0;
  double max = 0;
};

// Of an even count, the median is the mean of the middle two.
inline Spread spreadOf(std::vector<double> values) {
  if (values.empty()) return {};
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  const double median =
      values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
  return {values.front(), median, values.back()};
}

// "min / median / max", each with `decimals` places.
inline std::string spreadText(const Spread& spread, int decimals) {
  char text[96];
  std::snprintf(text, sizeof text, "%.*f / %.*f / %.*f", decimals, spread.min, decimals,
                spread.median, decimals, spread.max);
  return text;
}

}  // namespace quilbench
