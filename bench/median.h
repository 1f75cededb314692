#ifndef KRI_BENCH_MEDIAN_H_
#define KRI_BENCH_MEDIAN_H_

#include <algorithm>
#include <cstddef>
#include <vector>

namespace bench {

// The median of the rounds: one slow round on a shared machine moves it less
// than it moves the mean.
inline double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace bench

#endif  // KRI_BENCH_MEDIAN_H_
