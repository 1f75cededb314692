#include "ui/progress_bar.h"

#include <algorithm>

ProgressBar::ProgressBar(QWidget* parent) : QProgressBar(parent) {
  // The text would cost a repaint at each percent and is not part of the
  // window's look.
  setTextVisible(false);
  FitResolution();
}

void ProgressBar::SetMin(float min) {
  min_ = min;
  emit Written(Property::Min, min);
  ShowShare();
}

void ProgressBar::SetMax(float max) {
  max_ = max;
  emit Written(Property::Max, max);
  ShowShare();
}

void ProgressBar::SetValue(float value) {
  value_ = value;
  emit Written(Property::Value, value);
  ShowShare();
}

double ProgressBar::Share() const {
  const double low = min_;
  const double high = max_;
  // Written as negated comparisons so that NaN lands on the empty side.
  if (!(high > low)) return 0.0;
  const double share = (double{value_} - low) / (high - low);
  if (!(share > 0.0)) return 0.0;
  return share < 1.0 ? share : 1.0;
}

void ProgressBar::ShowShare() {
  // Truncating: the bar is full only once Value has reached Max.
  const int step = static_cast<int>(Share() * maximum());
  if (step == value()) return;
  setValue(step);
  // QProgressBar skips the repaint when it judges the change too small for
  // its chunk width; paint anyway, since no event will do it later.
  if (painted_step_ != step) repaint();
}

void ProgressBar::FitResolution() {
  const int steps = std::max(1, qRound(width() * devicePixelRatioF()));
  if (steps != maximum()) {
    setRange(0, steps);
    painted_step_ = -1;
  }
  // The paint that follows a resize or show draws it.
  setValue(static_cast<int>(Share() * steps));
}

void ProgressBar::paintEvent(QPaintEvent* event) {
  painted_step_ = value();
  QProgressBar::paintEvent(event);
}

void ProgressBar::resizeEvent(QResizeEvent* event) {
  FitResolution();
  QProgressBar::resizeEvent(event);
}

void ProgressBar::showEvent(QShowEvent* event) {
  FitResolution();  // the screen, and so the pixel ratio, is known by now
  QProgressBar::showEvent(event);
}
