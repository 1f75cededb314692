#include "ui/float_progress_bar.h"

#include <algorithm>
#include <utility>

namespace ui {

FloatProgressBar::FloatProgressBar(Draw draw, Clock clock)
    : draw_(std::move(draw)), clock_(OrSteadyClock(std::move(clock))) {}

void FloatProgressBar::SetMin(float min) {
  min_ = min;
  Written(Property::kMin, min);
}

void FloatProgressBar::SetMax(float max) {
  max_ = max;
  Written(Property::kMax, max);
}

void FloatProgressBar::SetValue(float value) {
  value_ = value;
  Written(Property::kValue, value);
}

void FloatProgressBar::Written(Property property, float value) {
  if (observer_) observer_(property, value);
  ShowShare();
}

double FloatProgressBar::Share() const {
  const double low = min_;
  const double high = max_;
  // Written as negated comparisons so that NaN lands on the empty side.
  if (!(high > low)) return 0.0;
  const double share = (double{value_} - low) / (high - low);
  if (!(share > 0.0)) return 0.0;
  return share < 1.0 ? share : 1.0;
}

void FloatProgressBar::ShowShare() {
  // Truncating: the bar is full only once Value has reached Max.
  const int step = static_cast<int>(Share() * steps_);
  // Most writes of a walk do not move the fill by a pixel; look at the clock
  // only when one does.
  if (step == drawn_step_ || step == waiting_step_) return;
  waiting_step_ = step;
  const auto now = clock_();
  const bool at_once =
      step < drawn_step_ || step == 0 || step == steps_ || !drawn_once_ || now - last_draw_ >= interval_;
  if (!at_once) return;  // drawn with a later move, once the interval is over
  drawn_once_ = true;
  last_draw_ = now;
  DrawStep(step);
}

// A new resolution is drawn at once, and does not count as a move: the
// interval runs from the last drawn move of the fill.
void FloatProgressBar::SetSteps(int steps) {
  steps_ = std::max(1, steps);
  DrawStep(static_cast<int>(Share() * steps_));
}

void FloatProgressBar::DrawStep(int step) {
  drawn_step_ = step;
  waiting_step_ = -1;
  if (!draw_) return;
  const auto start = clock_();
  draw_(step);
  // What this draw took sets the wait before the next forward one.
  interval_ = std::clamp<std::chrono::steady_clock::duration>(200 * (clock_() - start),
                                                              kPaintInterval, kLongestPaintInterval);
}

}  // namespace ui
