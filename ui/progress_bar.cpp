#include "ui/progress_bar.h"

#include <QMetaMethod>

#include <algorithm>

ProgressBar::ProgressBar(QWidget* parent) : QProgressBar(parent) {
  // The text would cost a repaint at each percent and is not part of the
  // window's look.
  setTextVisible(false);
  FitResolution();
}

void ProgressBar::SetMin(float min) {
  min_ = min;
  Announce(Property::Min, min);
  ShowShare();
}

void ProgressBar::SetMax(float max) {
  max_ = max;
  Announce(Property::Max, max);
  ShowShare();
}

void ProgressBar::SetValue(float value) {
  value_ = value;
  Announce(Property::Value, value);
  ShowShare();
}

// An emission looks into the object's connection data even when nobody
// listens, which costs a cache miss on every row of a walk: emit only once
// something has connected.
void ProgressBar::Announce(Property property, float value) {
  if (announced_) emit Written(property, value);
}

void ProgressBar::connectNotify(const QMetaMethod& signal) {
  if (signal == QMetaMethod::fromSignal(&ProgressBar::Written)) announced_ = true;
  QProgressBar::connectNotify(signal);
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
  const int step = static_cast<int>(Share() * steps_);
  // Most writes of a walk do not move the fill by a pixel; look at the clock
  // only when one does.
  if (step == drawn_step_ || step == waiting_step_) return;
  waiting_step_ = step;
  const bool at_once = step < drawn_step_ || step == 0 || step == steps_ || !since_paint_.isValid() ||
                       since_paint_.hasExpired(kPaintInterval);
  if (!at_once) return;  // drawn with a later move, once the interval is over
  drawn_step_ = step;
  waiting_step_ = -1;
  setValue(step);
  // QProgressBar skips the repaint when it judges the change too small for
  // its chunk width; paint anyway, since no event will do it later.
  if (painted_step_ != step) repaint();
}

void ProgressBar::FitResolution() {
  steps_ = std::max(1, qRound(width() * devicePixelRatioF()));
  if (steps_ != maximum()) {
    setRange(0, steps_);
    painted_step_ = -1;
  }
  // The paint that follows a resize or show draws it.
  drawn_step_ = static_cast<int>(Share() * steps_);
  setValue(drawn_step_);
}

void ProgressBar::paintEvent(QPaintEvent* event) {
  painted_step_ = value();
  since_paint_.start();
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
