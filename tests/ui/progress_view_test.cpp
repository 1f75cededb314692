// The window as ProgressView: the writes it makes to the bar, their order,
// the single-precision arithmetic, and what the bar then shows.
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/ui/window_test_support.h"

namespace {

using Property = ProgressBar::Property;
using Write = std::pair<Property, float>;

// Drives a window through its ProgressView interface and checks the writes that reach the progress
// bar, then the fill the bar draws from them. The fixture listens to the bar's Written signal, so
// a call such as SetProgressRange shows up as an ordered list of property and value pairs. Tests
// that compare this list clear it after their preparation, because the preparing calls write to
// the bar too. ProgressBarShareTest needs no window: it sets the three values of a bar directly.
class ProgressViewTest : public testing::Test {
 protected:
  ProgressViewTest() {
    QObject::connect(bar, &ProgressBar::Written, [this](Property property, float value) {
      if (recording) writes.emplace_back(property, value);
      if (property == Property::Value) ++value_writes;
    });
  }

  // The fill as drawn: the base widget's position within its range.
  double Drawn() const {
    return double(bar->value() - bar->minimum()) / double(bar->maximum() - bar->minimum());
  }

  // Has to stay ahead of view and bar, which are initialised from it; the constructor body then
  // connects to a bar that is already set.
  FrmRepairIndexes window{[](const ConnectionSettings&, ProgressView&) {}, {}, {}};
  ProgressView& view = window;
  ProgressBar* bar = Controls(window).prgBar;
  // When false, writes stay out of the vector, but value_writes goes on counting.
  bool recording = true;
  std::vector<Write> writes;
  std::int64_t value_writes = 0;
};

TEST_F(ProgressViewTest, ResetAfterATableWritesMinMaxValueInOrderAndEmptiesTheBar) {
  view.SetProgressRange(500);
  for (int i = 0; i < 500; ++i) view.AdvanceProgress();
  ASSERT_EQ(bar->Value(), 500.0f);
  ASSERT_EQ(Drawn(), 1.0);

  // Starting from a full bar makes the order visible: Max drops to 1 while Value is still 500, and
  // only the last write empties the fill.
  writes.clear();
  EXPECT_NO_THROW(view.ResetProgress());
  EXPECT_EQ(writes, (std::vector<Write>{{Property::Min, 0.0f},
                                        {Property::Max, 1.0f},
                                        {Property::Value, 0.0f}}));
  EXPECT_EQ(bar->Min(), 0.0f);
  EXPECT_EQ(bar->Max(), 1.0f);
  EXPECT_EQ(bar->Value(), 0.0f);
  EXPECT_EQ(Drawn(), 0.0);
}

TEST_F(ProgressViewTest, SetProgressRangeWritesMinValueMaxEvenWhenUnchanged) {
  view.ResetProgress();  // Min and Value already 0
  writes.clear();
  view.SetProgressRange(42);
  EXPECT_EQ(writes, (std::vector<Write>{{Property::Min, 0.0f},
                                        {Property::Value, 0.0f},
                                        {Property::Max, 42.0f}}));
}

// From 2^24 up to 2^25 floats lie 2 apart, so 16777219 falls between 16777218 and 16777220. Max
// can therefore end up one above or below the row count.
TEST_F(ProgressViewTest, SetProgressRangeRoundsToTheNearestFloatTiesToEven) {
  const std::pair<std::int32_t, float> cases[] = {
      {16777216, 16777216.0f},  // 2^24, the last exact one
      {16777217, 16777216.0f},  // halfway: the even neighbour is below
      {16777219, 16777220.0f},  // halfway: the even neighbour is above
      {2147483647, 2147483648.0f},
  };
  for (const auto& [n, expected] : cases) {
    view.SetProgressRange(n);
    EXPECT_EQ(bar->Max(), expected) << "n = " << n;
  }
}

TEST_F(ProgressViewTest, AdvancingNTimesOverRangeNEndsOnAFullBar) {
  recording = false;
  for (const std::int32_t n : {1, 3, 500, 100000}) {
    view.SetProgressRange(n);
    // Reset after SetProgressRange, which writes Value once itself; otherwise the count would be n
    // + 1.
    value_writes = 0;
    for (std::int32_t i = 0; i < n; ++i) view.AdvanceProgress();
    EXPECT_EQ(value_writes, n) << "one write for each advance, n = " << n;
    EXPECT_EQ(bar->Value(), static_cast<float>(n));
    EXPECT_EQ(bar->Max(), static_cast<float>(n));
    EXPECT_EQ(Drawn(), 1.0) << "n = " << n;
  }
}

TEST_F(ProgressViewTest, AdvanceStopsGrowingAt2To24AndStillWritesWithoutError) {
  view.SetProgressRange(16777216);
  // Puts the bar at the limit directly instead of advancing 16777216 times. There 2^24 + 1 rounds
  // back to 2^24, so the position stands still while the writes go on.
  bar->SetValue(16777216.0f);
  writes.clear();
  for (int i = 0; i < 3; ++i) EXPECT_NO_THROW(view.AdvanceProgress());
  EXPECT_EQ(writes, std::vector<Write>(3, {Property::Value, 16777216.0f}));
}

TEST_F(ProgressViewTest, AdvanceThatSignalsInvalidThrowsAndDoesNotWrite) {
  view.SetProgressRange(10);
  // It has to be a signaling NaN: adding 1 to a quiet one raises no invalid operation.
  bar->SetValue(std::numeric_limits<float>::signaling_NaN());
  writes.clear();
  EXPECT_THROW(view.AdvanceProgress(), std::exception);
  EXPECT_TRUE(writes.empty());
}

TEST_F(ProgressViewTest, AdvanceCountsOnTheBarItself) {
  // No copy of the position is kept: a write made behind the view's back is
  // where the next advance starts.
  view.SetProgressRange(100);
  // Brings the bar to 1, so a position remembered apart from the bar would give 2 at the next
  // advance, not 42.
  view.AdvanceProgress();
  bar->SetValue(41.0f);
  view.AdvanceProgress();
  EXPECT_EQ(bar->Value(), 42.0f);
}

TEST_F(ProgressViewTest, ShowIndexNameShowsTheTextUnchanged) {
  for (const char* text : {"tblDossierDbRelation", "Alles afgehandeld", ""}) {
    view.ShowIndexName(text);
    EXPECT_EQ(Controls(window).lblIndexName->text(), QString::fromUtf8(text));
  }
}

struct ShareCase {
  float min, max, value;
  double share;
};

class ProgressBarShareTest : public testing::TestWithParam<ShareCase> {};

TEST_P(ProgressBarShareTest, ShowsTheClampedShare) {
  const ShareCase c = GetParam();
  ProgressBar bar;
  bar.SetMin(c.min);
  bar.SetMax(c.max);
  bar.SetValue(c.value);
  EXPECT_DOUBLE_EQ(bar.Share(), c.share);
  const double drawn = double(bar.value() - bar.minimum()) / (bar.maximum() - bar.minimum());
  // The drawn fill is the share rounded down to a whole step. With a base range of 0 to 100, a
  // share of 0.337 must be drawn at 33: 34 would exceed it, and 32 lags by more than one step.
  EXPECT_LE(drawn, c.share);
  EXPECT_GT(drawn, c.share - 1.0 / bar.maximum());
}

// Several rows go beyond the range of an int, so the share has to be worked out in floating point
// before it becomes a step of the base widget. For -3e9 to 3e9 with value 0 that is 3e9 / 6e9 =
// 0.5.
INSTANTIATE_TEST_SUITE_P(
    Ranges, ProgressBarShareTest,
    testing::Values(ShareCase{0, 100, 25, 0.25},
                    ShareCase{0, 8589934592.0f, 4294967296.0f, 0.5},  // beyond 2^31
                    ShareCase{0, 3e9f, 3e9f, 1.0},
                    ShareCase{-3e9f, 3e9f, 0, 0.5},
                    ShareCase{0, 10, 20, 1.0},   // Max below Value
                    ShareCase{0, 100, -5, 0.0},  // Value below Min
                    ShareCase{0, 0, 0, 0.0},     // Max == Min: empty
                    ShareCase{5, 2, 3, 0.0},     // Max < Min: empty
                    ShareCase{0, 100, std::numeric_limits<float>::quiet_NaN(), 0.0},
                    ShareCase{0, std::numeric_limits<float>::infinity(), 1e30f, 0.0}));

}  // namespace
