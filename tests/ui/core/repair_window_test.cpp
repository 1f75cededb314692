// What every window does, through a fake toolkit: the bar's three values and
// the order they are written in, the float arithmetic, runs and nested runs,
// the stop by closing, the failure report, and the passes that keep the
// window alive during a table, on a clock the test moves. The Qt and Win32
// tests check only how their window maps this onto its controls.
#include "ui/repair_window.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "ui/error_box_layout.h"
#include "shared/failure_report.h"

namespace {

using testing::HasSubstr;
using Property = ui::FloatProgressBar::Property;
using Write = std::pair<Property, float>;

// A window whose toolkit is a queue of events the test posts, a label text,
// a plain float bar, and records of boxes, ends and keep-alive passes.
class FakeWindow : public ui::RepairWindow {
 public:
  FakeWindow(Run run, ui::Clock clock, ui::Clock bar_clock)
      : ui::RepairWindow(std::move(run), std::move(clock)),
        bar_([this](int step) { drawn.push_back(step); }, std::move(bar_clock)) {
    bar_.SetSteps(100);
    bar_.SetWriteObserver([this](Property property, float value) { writes.emplace_back(property, value); });
  }

  // The toolkit's events, delivered at the next ProcessPendingEvents.
  void PostClick() { events_.push_back([this] { OnStartClicked(); }); }
  void PostClose() { events_.push_back([this] { OnClosed(); }); }
  // The operator's click and close, handled at once (from the main loop).
  void Click() { OnStartClicked(); }
  void Close() { OnClosed(); }
  using ui::RepairWindow::RunActive;

  ui::FloatProgressBar& bar() { return bar_; }

  std::string label;
  std::vector<Write> writes;
  std::vector<int> drawn;
  struct Box {
    std::string title, text;
  };
  std::vector<Box> boxes;
  std::function<void()> while_box_is_up;
  std::vector<int> ended;  // EndProgram's statuses
  int keep_alives = 0;
  bool keeping_alive_seen = false;
  std::function<void()> while_keeping_alive;

 protected:
  void SetIndexNameText(const std::string& text) override { label = text; }
  std::string IndexNameText() const override { return label; }
  ui::FloatProgressBar& Bar() override { return bar_; }
  void ProcessPendingEvents() override {
    while (!events_.empty()) {
      auto event = std::move(events_.front());
      events_.pop_front();
      event();
    }
  }
  void ShowErrorBox(const std::string& title, const std::string& text) override {
    boxes.push_back({title, text});
    if (while_box_is_up) while_box_is_up();
  }
  void EndProgram(int status) override { ended.push_back(status); }
  void KeepAlive() override {
    ++keep_alives;
    keeping_alive_seen = KeepingAlive();
    if (while_keeping_alive) while_keeping_alive();
  }

 private:
  ui::FloatProgressBar bar_;
  std::deque<std::function<void()>> events_;
};

class RepairWindowTest : public testing::Test {
 protected:
  using Step = std::function<void(int run, ProgressView& view)>;

  // Each run gets its number, counted from 1 in the order the runs start,
  // and logs "<number> begin" / "<number> end".
  void Script(Step step) { step_ = std::move(step); }
  // A click from the main loop; what went to standard error meanwhile.
  std::string ClickCapturingStandardError() {
    testing::internal::CaptureStderr();
    window.Click();
    return testing::internal::GetCapturedStderr();
  }

  std::chrono::steady_clock::time_point now{std::chrono::hours(1)};
  int clock_reads = 0;
  std::vector<std::string> log;
  int runs = 0;
  ProgressView* seen_view = nullptr;
  FakeWindow window{[this](ProgressView& view) {
                      const int run = ++runs;
                      seen_view = &view;
                      log.push_back(std::to_string(run) + " begin");
                      if (step_) step_(run, view);
                      log.push_back(std::to_string(run) + " end");
                    },
                    [this] {
                      ++clock_reads;
                      return now;
                    },
                    [this] { return now; }};
  ProgressView& view = window;
  ui::FloatProgressBar& bar = window.bar();

 private:
  Step step_;
};

// The bar: every assignment one write, in the order given, even when the
// value is already there.
TEST_F(RepairWindowTest, ResetAndRangeWriteTheBarsThreeValuesInTheirOrder) {
  view.SetProgressRange(500);
  for (int i = 0; i < 500; ++i) view.AdvanceProgress();
  ASSERT_EQ(bar.Value(), 500.0f);
  ASSERT_EQ(window.drawn.back(), 100) << "drawn full";

  window.writes.clear();
  EXPECT_NO_THROW(view.ResetProgress());
  EXPECT_EQ(window.writes, (std::vector<Write>{{Property::kMin, 0.0f}, {Property::kMax, 1.0f}, {Property::kValue, 0.0f}}));
  EXPECT_EQ(window.drawn.back(), 0) << "drawn empty";

  window.writes.clear();
  view.SetProgressRange(42);  // Min and Value already 0
  EXPECT_EQ(window.writes, (std::vector<Write>{{Property::kMin, 0.0f}, {Property::kValue, 0.0f}, {Property::kMax, 42.0f}}));
  EXPECT_EQ(bar.Min(), 0.0f);
  EXPECT_EQ(bar.Max(), 42.0f);
  EXPECT_EQ(bar.Value(), 0.0f);
}

TEST_F(RepairWindowTest, RangeRoundsToTheNearestFloatTiesToEven) {
  const std::pair<std::int32_t, float> cases[] = {
      {16777216, 16777216.0f},  // 2^24, the last exact one
      {16777217, 16777216.0f},  // halfway: the even neighbour is below
      {16777219, 16777220.0f},  // halfway: the even neighbour is above
      {2147483647, 2147483648.0f},
  };
  for (const auto& [n, expected] : cases) {
    view.SetProgressRange(n);
    EXPECT_EQ(bar.Max(), expected) << "n = " << n;
  }
}

TEST_F(RepairWindowTest, AdvancingNTimesOverRangeNWritesNValuesAndEndsFull) {
  for (const std::int32_t n : {1, 3, 500, 100000}) {
    view.SetProgressRange(n);
    window.writes.clear();
    for (std::int32_t i = 0; i < n; ++i) view.AdvanceProgress();
    EXPECT_EQ(window.writes.size(), static_cast<std::size_t>(n)) << "one write for each advance, n = " << n;
    EXPECT_TRUE(std::all_of(window.writes.begin(), window.writes.end(),
                            [](const Write& w) { return w.first == Property::kValue; }));
    EXPECT_EQ(bar.Value(), static_cast<float>(n));
    EXPECT_EQ(window.drawn.back(), 100) << "n = " << n;
  }
}

// The position is read back from the bar for every advance, and the sum is
// single precision: no copy of the position is kept, and 2^24 + 1 is 2^24.
TEST_F(RepairWindowTest, AdvanceAddsOneInSinglePrecisionToWhatTheBarHolds) {
  view.SetProgressRange(100);
  view.AdvanceProgress();
  bar.SetValue(41.0f);  // a write behind the view's back
  view.AdvanceProgress();
  EXPECT_EQ(bar.Value(), 42.0f);

  view.SetProgressRange(16777216);
  bar.SetValue(16777216.0f);
  window.writes.clear();
  for (int i = 0; i < 3; ++i) EXPECT_NO_THROW(view.AdvanceProgress());
  EXPECT_EQ(window.writes, std::vector<Write>(3, {Property::kValue, 16777216.0f}));
}

TEST_F(RepairWindowTest, AdvanceThrowsOnlyForWhatItsOwnAdditionSignalsAndThenWritesNothing) {
  view.SetProgressRange(10);
  // A flag an earlier calculation left up is no error of this addition.
  volatile float big = std::numeric_limits<float>::max();
  volatile float overflowed = big * 2.0f;
  (void)overflowed;
  EXPECT_NO_THROW(view.AdvanceProgress());
  EXPECT_EQ(bar.Value(), 1.0f);

  for (const float position : {std::numeric_limits<float>::signaling_NaN(), std::numeric_limits<float>::max()}) {
    SCOPED_TRACE(position);
    bar.SetValue(position);
    window.writes.clear();
    if (std::isnan(position)) {
      EXPECT_THROW(view.AdvanceProgress(), std::range_error) << "invalid operation";
      EXPECT_TRUE(window.writes.empty());
    } else {
      // FLT_MAX + 1 rounds back to FLT_MAX: inexact, not an overflow.
      EXPECT_NO_THROW(view.AdvanceProgress());
      EXPECT_EQ(bar.Value(), position);
    }
  }
}

TEST_F(RepairWindowTest, ShowIndexNameShowsTheTextUnchanged) {
  for (const char* text : {"tblDossierDbRelation", "Alles afgehandeld", "", "Dossier \xC3\xA9\xE2\x82\xAC"}) {
    view.ShowIndexName(text);
    EXPECT_EQ(window.label, text);
  }
}

TEST_F(RepairWindowTest, AClickRunsTheRepairWithTheWindowAsViewAndAClickAtPumpEventsNestsACompleteRun) {
  EXPECT_FALSE(window.RunActive());
  bool active_during_run = false;
  Script([&](int run, ProgressView& v) {
    active_during_run = window.RunActive();
    if (run == 1) window.PostClick();
    v.PumpEvents();
  });
  window.Click();
  EXPECT_EQ(seen_view, &view);
  EXPECT_TRUE(active_during_run);
  EXPECT_FALSE(window.RunActive());
  EXPECT_EQ(log, (std::vector<std::string>{"1 begin", "2 begin", "2 end", "1 end"}));
  window.Click();
  EXPECT_EQ(runs, 3);
  EXPECT_TRUE(window.boxes.empty());
  EXPECT_TRUE(window.ended.empty()) << "a run that ends ends nothing else";
}

TEST_F(RepairWindowTest, ClosingStopsEveryRunAtItsPumpEventsAndEndsTheProgramOnceStopped) {
  Script([&](int run, ProgressView& v) {
    if (run == 1) window.PostClick();
    if (run == 2) {
      window.PostClose();
      window.PostClick();  // handled after the close: must run nothing
    }
    v.ShowIndexName("tblDocument");
    v.PumpEvents();
  });
  const std::string err = ClickCapturingStandardError();

  EXPECT_EQ(log, (std::vector<std::string>{"1 begin", "2 begin"}));
  EXPECT_EQ(window.ended, std::vector<int>{ui::RepairWindow::kStatusStopped});
  EXPECT_TRUE(window.boxes.empty());
  EXPECT_EQ(err, "KelvarinRepairIndexes: " + ui::StoppedByCloseText() + "\n") << "one line for both runs";
  window.Click();
  EXPECT_EQ(runs, 2) << "a click after the close ran";
}

#ifndef _WIN32
// A signal during a run (here SIGHUP: its terminal closed) stops it before
// its next row, as a close does, and the program ends stopped, saying which;
// after the run the signal's own action is back.
TEST_F(RepairWindowTest, ASignalDuringARunStopsItBeforeItsNextRowAndEndsTheProgramStopped) {
  Script([&](int, ProgressView& v) {
    v.ShowIndexName("tblDocument");
    v.SetProgressRange(10);
    v.AdvanceProgress();
    raise(SIGHUP);
    v.AdvanceProgress();
    log.push_back("past the row");
  });
  const std::string err = ClickCapturingStandardError();
  EXPECT_EQ(log, (std::vector<std::string>{"1 begin"}));
  EXPECT_EQ(window.ended, std::vector<int>{128 + SIGHUP}) << "a signal's status, not a close's";
  EXPECT_NE(err.find("Stopped by SIGHUP"), std::string::npos) << err;
  struct sigaction now {};
  sigaction(SIGHUP, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
}
#endif

TEST_F(RepairWindowTest, ClosingAtTheFinishOrWithNoRunStopsNothing) {
  Script([&](int, ProgressView& v) {
    v.ShowIndexName("Alles afgehandeld");
    v.ResetProgress();
    window.PostClose();
    v.PumpEvents();
  });
  const std::string err = ClickCapturingStandardError();
  EXPECT_EQ(log, (std::vector<std::string>{"1 begin", "1 end"})) << "the finished run returns as usual";
  EXPECT_EQ(window.ended, std::vector<int>{0});
  EXPECT_EQ(err, "");

  // With no run, the toolkit window ends the program itself.
  FakeWindow idle([](ProgressView&) {}, {}, {});
  idle.Close();
  EXPECT_TRUE(idle.ended.empty());
  idle.Click();
  EXPECT_TRUE(idle.ended.empty()) << "a click after the close ran";
}

// Where the failure is thrown, and what.
struct FailureCase {
  const char* name;
  int failing_run;  // 2: nested inside run 1's PumpEvents
  bool standard_exception;
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class RepairWindowFailureTest : public RepairWindowTest, public testing::WithParamInterface<FailureCase> {};

// The report names where the run stood, read back from the label and the
// bar: the fifth table, its third row of four.
TEST_P(RepairWindowFailureTest, IsReportedOnceWithWhereTheRunStoodAndEndsTheProgramWithStatusOne) {
  const FailureCase c = GetParam();
  const std::string what = "Update of tblDossierRelations failed: SQLSTATE 23000 [driver] constraint";
  Script([&](int run, ProgressView& v) {
    if (run < c.failing_run) {
      window.PostClick();
      v.PumpEvents();
      return;
    }
    v.ShowIndexName("tblDossierRelations");
    v.SetProgressRange(4);
    for (int i = 0; i < 3; ++i) v.AdvanceProgress();
    if (c.standard_exception) throw std::runtime_error(what);
    throw 42;
  });
  // A click delivered while the box is up runs nothing.
  window.while_box_is_up = [&] {
    window.PostClick();
    window.Click();
  };
  const std::string err = ClickCapturingStandardError();

  EXPECT_EQ(runs, c.failing_run);
  EXPECT_EQ(std::count(log.begin(), log.end(), "1 end"), 0) << "no run carries on";
  ASSERT_EQ(window.boxes.size(), 1u);
  EXPECT_EQ(window.boxes[0].title, "KelvarinRepairIndexes");
  const std::string& text = window.boxes[0].text;
  EXPECT_THAT(text, HasSubstr("This happened in table 5 of 11 (tblDossierRelations), at row 3 of 4"));
  EXPECT_THAT(text, HasSubstr("The rows repaired before the error stay saved."));
  if (c.standard_exception) {
    EXPECT_THAT(text, HasSubstr(what));
  }
  EXPECT_EQ(text, ui::BoxText(text)) << "a short report is shown whole";
  EXPECT_EQ(err, "KelvarinRepairIndexes: " + text + "\n") << "standard error has the same report, once";
  EXPECT_EQ(window.ended, std::vector<int>{ui::RepairWindow::kStatusFailed});
  window.Click();
  EXPECT_EQ(runs, c.failing_run) << "a click after the failure ran";
}

INSTANTIATE_TEST_SUITE_P(Failures, RepairWindowFailureTest,
                         testing::Values(FailureCase{"InTheOnlyRun", 1, true}, FailureCase{"InANestedRun", 2, true},
                                         FailureCase{"NotAStandardException", 1, false}),
                         [](const testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

// A long table: between PumpEvents points the window reads the clock now and
// then, and once kAliveInterval has passed since the last PumpEvents or the
// last pass, makes one keep-alive pass; clicks and closes it gets meanwhile
// wait for the next PumpEvents.
TEST_F(RepairWindowTest, DuringATableItKeepsAliveEvery100MsOfRowsAndTakesClicksAndClosesOnlyAtPumpEvents) {
  int passes_after_pump = -1;
  window.while_keeping_alive = [&] {
    window.PostClick();
    window.PostClose();
  };
  Script([&](int run, ProgressView& v) {
    if (run != 1) return;
    v.ShowIndexName("tblDocument");
    v.PumpEvents();
    v.SetProgressRange(1000000);
    // 1 ms a row, 2 s in all.
    for (int row = 0; row < 2000; ++row) {
      now += std::chrono::milliseconds(1);
      v.AdvanceProgress();
    }
    EXPECT_EQ(runs, 1) << "a click was taken during the table";
    now += std::chrono::milliseconds(99);
    v.PumpEvents();  // takes the click (a nested run), then the close
    passes_after_pump = window.keep_alives;
    for (int row = 0; row < 10; ++row) v.AdvanceProgress();
  });
  testing::internal::CaptureStderr();
  EXPECT_NO_FATAL_FAILURE(window.Click());
  testing::internal::GetCapturedStderr();

  // A pass every 100 ms, at the first row after them.
  EXPECT_GE(window.keep_alives, 2000 / 105);
  EXPECT_LE(window.keep_alives, 2000 / 100 + 1);
  EXPECT_TRUE(window.keeping_alive_seen) << "KeepingAlive() was false inside the pass";
  EXPECT_EQ(log, (std::vector<std::string>{"1 begin", "2 begin", "2 end"})) << "the click and close at PumpEvents";
  EXPECT_EQ(window.ended, std::vector<int>{ui::RepairWindow::kStatusStopped});
  EXPECT_EQ(passes_after_pump, -1) << "the close did not stop the run at PumpEvents";
}

// The clock is read about once per kClockReadSpacing of rows, however fast
// they go, and every row again soon after they slow down.
TEST_F(RepairWindowTest, TheClockIsReadAboutEveryMillisecondOfRowsAtEveryPace) {
  int fast_reads = -1, fast_passes = -1, slow_passes = -1, last_slow_reads = -1;
  Script([&](int, ProgressView& v) {
    v.PumpEvents();
    v.SetProgressRange(1000000);
    // 10 us a row for 1 s: about 1,000 reads (a read every 8 rows would be 12,500).
    int reads = clock_reads;
    for (int row = 0; row < 100000; ++row) {
      now += std::chrono::microseconds(10);
      v.AdvanceProgress();
    }
    fast_reads = clock_reads - reads;
    fast_passes = window.keep_alives;
    // Then 1 ms a row for 2 s: within the 100 or so rows the next read was
    // due after, the clock is read at every row.
    for (int row = 0; row < 2000; ++row) {
      now += std::chrono::milliseconds(1);
      if (row == 1000) reads = clock_reads;
      v.AdvanceProgress();
    }
    last_slow_reads = clock_reads - reads;
    slow_passes = window.keep_alives - fast_passes;
  });
  window.Click();
  EXPECT_GE(fast_reads, 900);
  EXPECT_LE(fast_reads, 1100);
  EXPECT_GE(fast_passes, 9) << "a pass every 100 ms, at the next read";
  EXPECT_LE(fast_passes, 10);
  EXPECT_GE(last_slow_reads, 1000);
  EXPECT_GE(slow_passes, 18);
  EXPECT_LE(slow_passes, 21);
}

TEST_F(RepairWindowTest, PumpEventsRestartsTheKeepAliveInterval) {
  Script([&](int, ProgressView& v) {
    v.SetProgressRange(10000);
    now += std::chrono::milliseconds(150);
    v.PumpEvents();
    now += std::chrono::milliseconds(99);
    // Rows that take no time: each batch reaches at least one clock read.
    const unsigned batch = ui::RepairWindow::kMostRowsPerClockRead;
    for (unsigned i = 0; i < batch; ++i) v.AdvanceProgress();
    EXPECT_EQ(window.keep_alives, 0) << "99 ms after PumpEvents";
    now += std::chrono::milliseconds(1);
    for (unsigned i = 0; i < batch; ++i) v.AdvanceProgress();
    EXPECT_EQ(window.keep_alives, 1) << "100 ms after PumpEvents";
    for (unsigned i = 0; i < batch; ++i) v.AdvanceProgress();
    EXPECT_EQ(window.keep_alives, 1) << "no time since the pass";
  });
  window.Click();
  EXPECT_EQ(runs, 1);
}

}  // namespace
