#ifndef KRI_UI_CLOCK_H_
#define KRI_UI_CLOCK_H_

#include <chrono>
#include <functional>

namespace ui {

// The steady clock the window's timing reads: the bar's paint interval and
// the passes that keep the window alive during a table. Empty means
// std::chrono::steady_clock; tests give a clock they move themselves.
using Clock = std::function<std::chrono::steady_clock::time_point()>;

// clock, or the steady clock where it is empty.
inline Clock OrSteadyClock(Clock clock) {
  if (clock) return clock;
  return [] { return std::chrono::steady_clock::now(); };
}

}  // namespace ui

#endif  // KRI_UI_CLOCK_H_
