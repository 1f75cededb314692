// The bar on screen while a table is walked: no events are processed between
// rows, so the bar has to paint by itself, and, since a paint costs as much
// as writing a few rows, no more often than its paint interval.
#include <QEvent>
#include <QTest>
#include <QThread>

#include <chrono>
#include <vector>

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

  // Rows written slower than the paint interval: each one's move shows at
  // once, though no event is processed.
  std::vector<int> paints_after;
  for (int row = 0; row < 4 * 20; ++row) {
    if (row % 20 == 0) {
      QThread::msleep(std::chrono::duration_cast<std::chrono::milliseconds>(bar->PaintInterval()).count() + 5);
    }
    view.AdvanceProgress();
    if (row % 20 == 0) paints_after.push_back(counter.paints);
  }
  for (std::size_t i = 1; i < paints_after.size(); ++i) {
    EXPECT_GT(paints_after[i], paints_after[i - 1]) << "move " << i << " was not painted";
  }
  EXPECT_EQ(bar->DrawnStep(), 4) << "the fill drawn up to the fourth pixel";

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
