// The window as ProgressView: the writes it makes to the bar, their order,
// the single-precision arithmetic, and what the bar then shows.
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "window_test_support.h"

namespace {

using Property = ui::FloatProgressBar::Property;
using Write = std::pair<Property, float>;

class ProgressViewTest : public testing::Test {
 protected:
  ProgressViewTest() {
    bar->SetWriteObserver([this](Property property, float value) {
      if (recording) writes.emplace_back(property, value);
      if (property == Property::kValue) ++value_writes;
    });
  }

  // The fill as drawn: the base widget's position within its range.
  double Drawn() const { return double(bar->DrawnStep()) / double(bar->Steps()); }

  FrmRepairIndexes window{&IdleRun, {}};
  ProgressView& view = window;
  ProgressBar* bar = Controls(window).prgBar;
  bool recording = true;
  std::vector<Write> writes;
  std::int64_t value_writes = 0;
};

TEST_F(ProgressViewTest, ResetAfterATableWritesMinMaxValueInOrderAndEmptiesTheBar) {
  view.SetProgressRange(500);
  for (int i = 0; i < 500; ++i) view.AdvanceProgress();
  ASSERT_EQ(bar->Value(), 500.0f);
  ASSERT_EQ(Drawn(), 1.0);

  writes.clear();
  EXPECT_NO_THROW(view.ResetProgress());
  EXPECT_EQ(writes, (std::vector<Write>{{Property::kMin, 0.0f},
                                        {Property::kMax, 1.0f},
                                        {Property::kValue, 0.0f}}));
  EXPECT_EQ(bar->Min(), 0.0f);
  EXPECT_EQ(bar->Max(), 1.0f);
  EXPECT_EQ(bar->Value(), 0.0f);
  EXPECT_EQ(Drawn(), 0.0);
}

TEST_F(ProgressViewTest, SetProgressRangeWritesMinValueMaxEvenWhenUnchanged) {
  view.ResetProgress();  // Min and Value already 0
  writes.clear();
  view.SetProgressRange(42);
  EXPECT_EQ(writes, (std::vector<Write>{{Property::kMin, 0.0f},
                                        {Property::kValue, 0.0f},
                                        {Property::kMax, 42.0f}}));
}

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
  bar->SetValue(16777216.0f);
  writes.clear();
  for (int i = 0; i < 3; ++i) EXPECT_NO_THROW(view.AdvanceProgress());
  EXPECT_EQ(writes, std::vector<Write>(3, {Property::kValue, 16777216.0f}));
}

TEST_F(ProgressViewTest, AdvanceThatSignalsInvalidThrowsAndDoesNotWrite) {
  view.SetProgressRange(10);
  bar->SetValue(std::numeric_limits<float>::signaling_NaN());
  writes.clear();
  EXPECT_THROW(view.AdvanceProgress(), std::exception);
  EXPECT_TRUE(writes.empty());
}

TEST_F(ProgressViewTest, AdvanceCountsOnTheBarItself) {
  // No copy of the position is kept: a write made behind the view's back is
  // where the next advance starts.
  view.SetProgressRange(100);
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

}  // namespace
