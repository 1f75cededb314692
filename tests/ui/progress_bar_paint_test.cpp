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

  // The fill cannot move by less than a device pixel.
  const int pixels = qRound(bar->width() * bar->devicePixelRatioF());
  const int rows = 20 * pixels;
  ProgressView& view = window;
  view.SetProgressRange(rows);
  int paints_at_half = -1;
  for (int row = 0; row < rows; ++row) {
    view.AdvanceProgress();
    if (row == rows / 2) paints_at_half = counter.paints;
  }

  EXPECT_EQ(bar->value(), bar->maximum()) << "drawn full";
  // Each move of the fill is painted at once, half of them by half way...
  EXPECT_GE(paints_at_half, pixels / 2 - 1);
  EXPECT_GE(counter.paints, pixels - 1);
  // ...and the bar is painted, and the base widget touched, no more often.
  EXPECT_LE(counter.paints, pixels + 1);
  EXPECT_LE(drawn_changes, pixels + 1);
}

}  // namespace
