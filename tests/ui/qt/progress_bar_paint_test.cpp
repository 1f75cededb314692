// The bar on screen while a table is walked: no events are processed between
// rows, so the Qt bar has to paint by itself whatever the float bar draws,
// and, since a paint costs as much as writing a few rows, not for every
// pixel the fill moves.
#include <QEvent>
#include <QTest>


#include <gtest/gtest.h>

#include "window_test_support.h"

namespace {

class PaintCounter : public QObject {
 public:
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

TEST(ProgressBarPaintTest, PaintsAsTheRowsGoWithoutEventsButNotForEveryPixel) {
  FrmRepairIndexes window{&IdleRun, {}};
  ProgressBar* bar = Controls(window).prgBar;
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QCoreApplication::processEvents();

  PaintCounter counter;
  bar->DrawingWidget()->installEventFilter(&counter);
  const int pixels = qRound(bar->width() * bar->devicePixelRatioF());
  const int rows = 20 * pixels;
  ProgressView& view = window;
  view.SetProgressRange(rows);
  const int paints_at_start = counter.paints;

  // Each move the float bar draws is painted at once, though no event is
  // processed, also a move of one pixel (QProgressBar would skip that
  // repaint for its chunk width). Moves back are drawn at once, whatever the
  // paint interval (ui/float_progress_bar.h has when forward ones are).
  // Halfway into each pixel, clear of rounding.
  const auto at_pixel = [&](int pixel) { return (float(pixel) + 0.5f) * float(rows) / float(bar->Steps()); };
  for (int pixel = 9; pixel >= 1; --pixel) {  // the first move, then moves back
    const int paints = counter.paints;
    bar->SetValue(at_pixel(pixel));
    EXPECT_EQ(bar->DrawnStep(), pixel);
    EXPECT_GT(counter.paints, paints) << "the move to pixel " << pixel << " was not painted";
  }
  bar->SetValue(4 * 20.0f);

  // Rows written fast: the fill is not repainted for every pixel it moves,
  // but the full bar at the end is.
  const int paints_before_rest = counter.paints;
  for (int row = 4 * 20; row < rows; ++row) view.AdvanceProgress();
  EXPECT_LE(counter.paints - paints_before_rest, pixels / 4);
  EXPECT_EQ(bar->DrawnStep(), bar->Steps()) << "drawn full";
  EXPECT_GE(counter.paints, paints_at_start + 5);

  // A reset is painted at once.
  const int paints_before_reset = counter.paints;
  view.ResetProgress();
  EXPECT_EQ(bar->DrawnStep(), 0);
  EXPECT_GT(counter.paints, paints_before_reset);
}

}  // namespace
