// The progress bar as both windows hold it: three floats, the share they
// show, and when the fill is drawn.
#include "ui/float_progress_bar.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

// Checks a progress bar in two ways: what share and step it settles on for a given range, and at
// which moments it calls back to draw. Each ShareCase row runs as a test of its own against a bar
// with a do-nothing draw callback. The timing tests instead hand the bar a clock that stands still
// until the test moves it, so intervals are exact and nothing sleeps. Their callbacks either
// record the steps drawn or push that clock forward to play a slow repaint.
struct ShareCase {
  const char* name;
  float min, max, value;
  double share;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ShareCase; without it a failing case prints as raw bytes.
void PrintTo(const ShareCase& c, std::ostream* out) {
  *out << "Min " << c.min << ", Max " << c.max << ", Value " << c.value << ": share " << c.share;
}

class FloatProgressBarShareTest : public testing::TestWithParam<ShareCase> {};

TEST_P(FloatProgressBarShareTest, ShowsTheClampedShare) {
  const ShareCase c = GetParam();
  ui::FloatProgressBar bar([](int) {});
  bar.SetSteps(183);
  bar.SetMin(c.min);
  bar.SetMax(c.max);
  bar.SetValue(c.value);
  EXPECT_DOUBLE_EQ(bar.Share(), c.share);
  // The drawn step is the share rounded down to a whole step. With 183 steps a share of 0.25 is
  // 45.75 steps: 45 passes, while 46 breaks the first bound and 44 the second.
  const double drawn = double(bar.DrawnStep()) / bar.Steps();
  EXPECT_LE(drawn, c.share);
  EXPECT_GT(drawn, c.share - 1.0 / bar.Steps());
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, FloatProgressBarShareTest,
    testing::Values(ShareCase{"AQuarter", 0, 100, 25, 0.25},
                    ShareCase{"HalfBeyondTwoTo31", 0, 8589934592.0f, 4294967296.0f, 0.5},
                    ShareCase{"FullAt3e9", 0, 3e9f, 3e9f, 1.0},
                    ShareCase{"NegativeMin", -3e9f, 3e9f, 0, 0.5},
                    ShareCase{"MaxBelowValue", 0, 10, 20, 1.0},
                    ShareCase{"ValueBelowMin", 0, 100, -5, 0.0},
                    ShareCase{"MaxEqualsMinIsEmpty", 0, 0, 0, 0.0},
                    ShareCase{"MaxBelowMinIsEmpty", 5, 2, 3, 0.0},
                    ShareCase{"NaNValue", 0, 100, std::numeric_limits<float>::quiet_NaN(), 0.0},
                    ShareCase{"InfiniteMax", 0, std::numeric_limits<float>::infinity(), 1e30f, 0.0}),
    [](const testing::TestParamInfo<ShareCase>& info) { return std::string(info.param.name); });


// A clock the test moves by hand.
struct FakeClock {
  std::chrono::steady_clock::time_point now{std::chrono::hours(1)};
  // The returned function holds a pointer to this clock, so the clock must outlive the bar; the
  // tests declare it first.
  ui::Clock Reader() {
    return [this] { return now; };
  }
};

TEST(FloatProgressBarTest, DrawsAMoveForwardAtMostOncePerIntervalAndAResetAtOnce) {
  FakeClock clock;
  std::vector<int> drawn;
  ui::FloatProgressBar bar([&](int step) { drawn.push_back(step); }, clock.Reader());
  bar.SetSteps(100);
  drawn.clear();
  bar.SetMax(1000.0f);
  bar.SetValue(10.0f);  // the first move: drawn at once
  ASSERT_EQ(drawn, std::vector<int>{1});
  for (int v = 11; v < 500; ++v) bar.SetValue(float(v));
  EXPECT_EQ(drawn, std::vector<int>{1}) << "moves within the interval wait";
  // Time has stood still since step 1 was drawn, so this lands 1 ms short, and the next advance
  // lands exactly on the interval, which already counts as passed.
  clock.now += bar.PaintInterval() - std::chrono::milliseconds(1);
  bar.SetValue(500.0f);
  EXPECT_EQ(drawn, std::vector<int>{1}) << "a move 1 ms short of the interval waits";
  clock.now += std::chrono::milliseconds(1);
  bar.SetValue(510.0f);
  EXPECT_EQ(drawn.back(), 51) << "a move after the interval is drawn";
  // The clock has not moved since step 51, so only the exception for a full bar lets this through.
  bar.SetValue(1000.0f);
  EXPECT_EQ(drawn.back(), 100) << "a full bar is drawn at once";
  bar.SetValue(0.0f);
  EXPECT_EQ(drawn.back(), 0) << "a move back is drawn at once";
  const std::size_t draws = drawn.size();
  bar.SetValue(0.0f);
  bar.SetMin(0.0f);
  EXPECT_EQ(drawn.size(), draws) << "writes that do not move the fill draw nothing";
}

TEST(FloatProgressBarTest, ASlowDrawSpacesTheNextForwardMovesFurtherOut) {
  const auto slow = std::chrono::milliseconds(2);  // a repaint under wine
  FakeClock clock;
  std::vector<int> drawn;
  ui::FloatProgressBar bar(
      [&](int step) {
        drawn.push_back(step);
        // Moving the clock inside the callback is what makes the draw seem to last 2 ms to the
        // bar.
        clock.now += slow;
      },
      clock.Reader());
  bar.SetSteps(100);
  EXPECT_EQ(bar.PaintInterval(), 200 * slow) << "drawing kept under 1 % of the time";
  bar.SetMax(1000.0f);
  bar.SetValue(10.0f);  // the first move: drawn at once
  // 45 ms have passed: enough for the 40 ms minimum, but short of the 400 ms that a 2 ms draw asks
  // for.
  clock.now += ui::FloatProgressBar::kPaintInterval + std::chrono::milliseconds(5);
  bar.SetValue(500.0f);
  EXPECT_EQ(drawn.back(), 1) << "40 ms are not enough after a slow draw";
  clock.now += 200 * slow;
  bar.SetValue(600.0f);
  EXPECT_EQ(drawn.back(), 60) << "200 times the draw is";
  bar.SetValue(1000.0f);
  EXPECT_EQ(drawn.back(), 100) << "a full bar is drawn at once all the same";
}

TEST(FloatProgressBarTest, ThePaintIntervalStaysBetween40MsAndASecond) {
  FakeClock clock;
  std::chrono::milliseconds draw_takes{0};
  ui::FloatProgressBar bar([&](int) { clock.now += draw_takes; }, clock.Reader());
  // The interval is 200 times the draw, held within limits: 0 ms is raised to 40, 5 ms gives
  // exactly 1000, and 50 ms would give 10000 but is cut to 1000.
  const std::pair<int, int> cases[] = {{0, 40}, {1, 200}, {5, 1000}, {50, 1000}};  // ms the draw takes, interval
  for (const auto& [takes, interval] : cases) {
    draw_takes = std::chrono::milliseconds(takes);
    bar.SetSteps(100);  // a draw
    EXPECT_EQ(bar.PaintInterval(), std::chrono::milliseconds(interval)) << "a draw of " << takes << " ms";
  }
}

}  // namespace
