#ifndef KRI_UI_FLOAT_PROGRESS_BAR_H_
#define KRI_UI_FLOAT_PROGRESS_BAR_H_

#include <chrono>
#include <functional>

#include "ui/clock.h"

namespace ui {

// The window's progress bar as the program sees it, the same on every
// toolkit: three single-precision numbers, Min, Max and Value, written and
// read only through the functions below. The bar shows the share
// (Value - Min) / (Max - Min), worked out in double and clamped to [0, 1],
// and stays empty when Max <= Min. Any float works, including ranges far
// beyond a toolkit bar's int range.
//
// Each setter is one write: it stores the number as given (never skipped
// because the bar already holds it). The bar then shows the new share by
// itself, through the toolkit's draw function, synchronously, so that
// progress shows on screen even while no events are processed.
//
// The toolkit draws the fill in steps, one per device pixel of the bar's
// width (SetSteps). A synchronous repaint costs about as much as writing a
// few rows (0.1 to 0.2 ms on Qt) or many (3 to 7 ms under wine), so a
// forward move of the fill is drawn at most once per PaintInterval(): 40 ms
// (kPaintInterval), or 200 times what the last draw took where drawing is
// slower (at most kLongestPaintInterval), so that drawing stays under 1 % of
// a walk's time. An empty or full bar and a move back (a reset) are drawn
// at once. A write that does not move the fill costs some tens of
// nanoseconds.
class FloatProgressBar {
 public:
  enum class Property { kMin, kMax, kValue };
  // Shows the fill at step of steps() now; called only when the step changes.
  using Draw = std::function<void(int step)>;
  // Told of every write, in order, once set: for tests and benchmarks.
  using WriteObserver = std::function<void(Property property, float value)>;

  static constexpr std::chrono::milliseconds kPaintInterval{40};
  static constexpr std::chrono::milliseconds kLongestPaintInterval{1000};

  // Starts with the range 0 to 100 and the position 0: empty. The paint
  // interval and what a draw took are read from clock (ui/clock.h).
  explicit FloatProgressBar(Draw draw, Clock clock = {});

  float Min() const { return min_; }
  float Max() const { return max_; }
  float Value() const { return value_; }
  void SetMin(float min);
  void SetMax(float max);
  void SetValue(float value);

  // The share of the bar that is filled, in [0, 1].
  double Share() const;

  // The drawing resolution (at least 1); the fill is drawn again at once.
  void SetSteps(int steps);
  int Steps() const { return steps_; }
  // The step the toolkit was last told to draw.
  int DrawnStep() const { return drawn_step_; }
  // How long a forward move now waits after the last drawn one.
  std::chrono::steady_clock::duration PaintInterval() const { return interval_; }

  void SetWriteObserver(WriteObserver observer) { observer_ = std::move(observer); }

 private:
  void Written(Property property, float value);
  void ShowShare();
  void DrawStep(int step);

  Draw draw_;
  Clock clock_;
  WriteObserver observer_;
  float min_ = 0.0f;
  float max_ = 100.0f;
  float value_ = 0.0f;
  int steps_ = 1;
  int drawn_step_ = 0;
  int waiting_step_ = -1;  // a forward move not drawn yet, for the paint interval
  bool drawn_once_ = false;  // a move of the fill has been drawn
  std::chrono::steady_clock::time_point last_draw_;
  std::chrono::steady_clock::duration interval_ = kPaintInterval;
};

}  // namespace ui

#endif  // KRI_UI_FLOAT_PROGRESS_BAR_H_
