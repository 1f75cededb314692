#include "progress_bar.h"

#include <QEvent>
#include <QProgressBar>

#include <algorithm>

ProgressBar::ProgressBar(QWidget* parent)
    : QWidget(parent), ui::FloatProgressBar([this](int step) { Draw(step); }), drawn_(new QProgressBar(this)) {
  // The text would cost a repaint at each percent and is not part of the
  // window's look.
  drawn_->setTextVisible(false);
  drawn_->installEventFilter(this);
  FitResolution();
}

QWidget* ProgressBar::DrawingWidget() const { return drawn_; }

void ProgressBar::Draw(int step) {
  drawn_->setValue(step);
  // QProgressBar skips the repaint when it judges the change too small for
  // its chunk width; paint anyway, since no event will do it later.
  if (painted_step_ != step) drawn_->repaint();
}

void ProgressBar::FitResolution() {
  const int steps = std::max(1, qRound(width() * devicePixelRatioF()));
  if (steps != drawn_->maximum()) {
    drawn_->setRange(0, steps);
    painted_step_ = -1;
  }
  SetSteps(steps);
}

bool ProgressBar::eventFilter(QObject* watched, QEvent* event) {
  if (watched == drawn_ && event->type() == QEvent::Paint) painted_step_ = drawn_->value();
  return QWidget::eventFilter(watched, event);
}

void ProgressBar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  drawn_->setGeometry(rect());
  FitResolution();
}

void ProgressBar::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  FitResolution();  // the screen, and so the pixel ratio, is known by now
}
