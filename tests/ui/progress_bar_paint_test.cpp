// The bar on screen while a table is walked: no events are processed between
// rows, so the bar has to paint by itself, and only when its fill moves.
#include <QEvent>
#include <QTest>

#include <gtest/gtest.h>

#include "tests/ui/window_test_support.h"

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

TEST(ProgressBarPaintTest, PaintsAsTheRowsGoWithoutEventsAndOnlyWhenTheFillMoves) {
  FrmRepairIndexes window{[](const ConnectionSettings&, ProgressView&) {}, {}, {}};
  ProgressBar* bar = Controls(window).prgBar;
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QCoreApplication::processEvents();

  PaintCounter counter;
  bar->installEventFilter(&counter);
  int drawn_changes = 0;
  QObject::connect(bar, &QProgressBar::valueChanged, [&] { ++drawn_changes; });

  constexpr int kRows = 20 * ProgressBar::kSteps;
  ProgressView& view = window;
  view.SetProgressRange(kRows);
  int paints_at_half = -1;
  for (int row = 0; row < kRows; ++row) {
    view.AdvanceProgress();
    if (row == kRows / 2) paints_at_half = counter.paints;
  }

  EXPECT_EQ(bar->value(), bar->maximum());
  // Every drawn step is painted at once, half of them by half way...
  EXPECT_GE(paints_at_half, ProgressBar::kSteps / 2 - 1);
  EXPECT_GE(counter.paints, ProgressBar::kSteps);
  // ...but the base widget sees no more changes than it has steps.
  EXPECT_LE(drawn_changes, ProgressBar::kSteps);
  EXPECT_LE(counter.paints, ProgressBar::kSteps + 1);
}

}  // namespace
