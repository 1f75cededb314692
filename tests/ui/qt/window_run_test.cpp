// The click on "Repareer" with a scripted run in place of the repair: runs,
// nested runs at PumpEvents, closing mid-run, and a failing run.
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>
#include <QMetaObject>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "window_test_support.h"

namespace {

using testing::HasSubstr;

// A run scripted by the test: each call gets its number, counted from 1 in
// the order the runs start, and logs "<number> begin" / "<number> end".
class WindowRunTest : public testing::Test {
 protected:
  using Step = std::function<void(int run, ProgressView& view)>;

  void Script(Step step) { step_ = std::move(step); }
  void QueueClick() {
    QMetaObject::invokeMethod(controls.cmdStart, &QAbstractButton::click, Qt::QueuedConnection);
  }
  void QueueClose() {
    QMetaObject::invokeMethod(&window, &QWidget::close, Qt::QueuedConnection);
  }
  // Shows the window, clicks the button once the main loop runs, and runs
  // the loop to its end: the exit status, and what went to standard error.
  std::pair<int, std::string> ClickAndRunProgram() {
    window.show();
    QTimer::singleShot(0, controls.cmdStart, &QAbstractButton::click);
    testing::internal::CaptureStderr();
    const int status = ExecMainLoop();
    return {status, testing::internal::GetCapturedStderr()};
  }

  // The window's clock: 50 ms later at every read, so a walk of rows makes
  // a keep-alive pass at every second read of it.
  std::chrono::steady_clock::time_point now{};
  std::vector<std::string> log;
  std::vector<Report> reports;
  std::function<void()> while_reporting;
  FrmRepairIndexes window{
      [this](ProgressView& view) {
        const int run = ++runs;
        seen_view = &view;
        log.push_back(std::to_string(run) + " begin");
        if (step_) step_(run, view);
        log.push_back(std::to_string(run) + " end");
      },
      RecordingReporter(reports, [this] {
        if (while_reporting) while_reporting();
      }),
      nullptr, [this] { return now += std::chrono::milliseconds(50); }};
  Controls controls{window};
  int runs = 0;
  ProgressView* seen_view = nullptr;

 private:
  Step step_;
};

TEST_F(WindowRunTest, NothingRunsBeforeTheFirstClickNorWhenTheWindowCloses) {
  window.show();
  QCoreApplication::processEvents();
  window.close();
  QCoreApplication::processEvents();
  EXPECT_EQ(runs, 0);
}

TEST_F(WindowRunTest, AClickRunsTheRepairWithTheWindowAsViewAndLeavesTheButtonAlone) {
  bool enabled_during_run = false;
  Script([&](int, ProgressView&) { enabled_during_run = controls.cmdStart->isEnabled(); });
  window.show();
  controls.cmdStart->click();
  EXPECT_EQ(log, (std::vector<std::string>{"1 begin", "1 end"}));
  EXPECT_EQ(seen_view, static_cast<ProgressView*>(&window));
  EXPECT_TRUE(enabled_during_run);
  EXPECT_TRUE(controls.cmdStart->isEnabled());
  EXPECT_EQ(controls.cmdStart->text(), "Repareer");

  controls.cmdStart->click();
  EXPECT_EQ(log, (std::vector<std::string>{"1 begin", "1 end", "2 begin", "2 end"}));
}

TEST_F(WindowRunTest, AClickWaitingAtPumpEventsRunsACompleteNestedRunThere) {
  Script([&](int run, ProgressView& view) {
    if (run == 1) QueueClick();
    view.PumpEvents();
  });
  window.show();
  controls.cmdStart->click();
  EXPECT_EQ(log, (std::vector<std::string>{"1 begin", "2 begin", "2 end", "1 end"}));
  EXPECT_TRUE(reports.empty());
}

TEST_F(WindowRunTest, ClosingTheWindowStopsEveryRunAtItsPumpEventsAndEndsTheProgram) {
  Script([&](int run, ProgressView& view) {
    if (run == 1) QueueClick();
    if (run == 2) {
      QueueClose();
      QueueClick();  // handled after the close: must run nothing
    }
    view.PumpEvents();
  });
  const auto [status, err] = ClickAndRunProgram();

  EXPECT_EQ(status, ui::RepairWindow::kStatusStopped);
  EXPECT_EQ(log, (std::vector<std::string>{"1 begin", "2 begin"}));
  EXPECT_FALSE(window.isVisible());
  EXPECT_TRUE(reports.empty());
  EXPECT_THAT(err, HasSubstr("the repair stopped before it was done"));
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

TEST_F(WindowRunTest, ClosingAtTheFinishStopsNothing) {
  Script([&](int, ProgressView& view) {
    view.ShowIndexName("Alles afgehandeld");
    view.ResetProgress();
    QueueClose();
    view.PumpEvents();
  });
  const auto [status, err] = ClickAndRunProgram();

  EXPECT_EQ(status, 0);
  EXPECT_EQ(log, (std::vector<std::string>{"1 begin", "1 end"})) << "the finished run returns as usual";
  EXPECT_FALSE(window.isVisible());
  EXPECT_THAT(err, testing::Not(HasSubstr("the repair stopped before it was done"))) << err;
}

// A table's rows: AdvanceProgress only, as the repair walks them, with no
// PumpEvents; on the window's clock about 1 s.
void WalkRows(ProgressView& view) {
  view.SetProgressRange(1000000);
  for (int row = 0; row < 160; ++row) view.AdvanceProgress();
}

// During a long table the window repaints (the label's new text shows) but
// takes no click and no close: those wait for the next PumpEvents, where the
// click runs its nested run and the close stops the run.
TEST_F(WindowRunTest, DuringATableTheWindowRepaintsButClicksAndClosesWaitForPumpEvents) {
  int label_paints = 0;
  PaintCounter counter(controls.lblIndexName, label_paints);
  bool visible_after_table = false;
  int runs_after_table = 0;
  Script([&](int run, ProgressView& view) {
    if (run != 1) return;
    QueueClick();
    QueueClose();
    view.ShowIndexName("tblDocument");
    label_paints = 0;
    WalkRows(view);
    runs_after_table = runs;
    visible_after_table = window.isVisible();
    view.PumpEvents();
  });
  const auto [status, err] = ClickAndRunProgram();

  EXPECT_GT(label_paints, 0) << "the new text was not painted during the table";
  EXPECT_EQ(runs_after_table, 1) << "a click was taken during the table";
  EXPECT_TRUE(visible_after_table) << "a close was taken during the table";
  // At PumpEvents the click ran first, then the close stopped both runs.
  EXPECT_EQ(log, (std::vector<std::string>{"1 begin", "2 begin", "2 end"}));
  EXPECT_EQ(status, ui::RepairWindow::kStatusStopped);
  EXPECT_THAT(err, HasSubstr("the repair stopped before it was done"));
}

// A failure in a nested run, reported through the window's reporter; the
// report's text and the cases of where it is thrown are RepairWindow's
// (tests/ui/core/repair_window_test.cpp).
TEST_F(WindowRunTest, AFailureIsReportedOnceAndEndsTheMainLoopWithoutFurtherRuns) {
  const std::string what = "Update of tblDocument failed: SQLSTATE 23000 [driver] constraint";
  Script([&](int run, ProgressView& view) {
    if (run < 2) {
      QueueClick();
      view.PumpEvents();
      return;
    }
    view.ShowIndexName("tblDocument");  // a run writes rows only once it shows a table
    throw std::runtime_error(what);
  });
  // A click delivered while the report is up runs nothing.
  while_reporting = [&] {
    QueueClick();
    QCoreApplication::processEvents();
  };
  const auto [status, err] = ClickAndRunProgram();

  EXPECT_EQ(status, ui::RepairWindow::kStatusFailed);
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(std::count(log.begin(), log.end(), "1 end"), 0) << "no run carries on";
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].title, "KelvarinRepairIndexes");
  EXPECT_THAT(reports[0].text.toStdString(), HasSubstr(what));
  EXPECT_THAT(err, HasSubstr(reports[0].text.toStdString()));
}

// The box as the operator meets it, on the offscreen platform's screen
// (800x600): a modal box with the title, the error icon, the whole text in a
// read-only area that wraps inside long words and scrolls, on the screen, and
// dismissed by Return (also from the text area) or Escape.
TEST(FailureBoxTest, ShowsTheWholeTextOnTheScreenAndReturnOrEscapeDismissIt) {
  struct Case {
    const char* name;
    QString text;
    bool focus_text;
    int key;
    bool scrolls;
  };
  const Case cases[] = {
      {"short", "Open failed", false, Qt::Key_Return, false},
      {"one ASCII word", QString("abcdefghij0123456789").repeated(250), true, Qt::Key_Return, true},
      {"words", QString("fout ").repeated(1000), false, Qt::Key_Escape, true},
      {"one non-ASCII word", QString::fromUtf8("\xC3\x9Cn\xC3\xAF" "c\xC3\xB8" "d\xC3\xA9\xE2\x9C\x93" "fout").repeated(417),
       true, Qt::Key_Escape, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool seen = false;
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<FailureBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      seen = true;
      auto* area = box->findChild<QTextEdit*>("txtReport");
      auto* ok = box->findChild<QPushButton*>("cmdOk");
      ASSERT_NE(area, nullptr);
      ASSERT_NE(ok, nullptr);
      EXPECT_EQ(box->windowTitle(), "KelvarinRepairIndexes");
      EXPECT_EQ(area->toPlainText(), c.text);
      EXPECT_TRUE(area->isReadOnly());
      EXPECT_EQ(area->wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
      EXPECT_EQ(area->horizontalScrollBar()->maximum(), 0) << "nothing to the right";
      EXPECT_EQ(area->verticalScrollBar()->maximum() > 0, c.scrolls);
      EXPECT_TRUE(box->screen()->availableGeometry().contains(box->frameGeometry()))
          << box->frameGeometry().width() << "x" << box->frameGeometry().height();
      EXPECT_TRUE(ok->isDefault());
      EXPECT_EQ(box->focusWidget(), ok) << "the button has the focus";
      QTest::keyClick(c.focus_text ? static_cast<QWidget*>(area) : ok, static_cast<Qt::Key>(c.key));
      if (box->isVisible()) {
        ADD_FAILURE() << "the key did not close the box";
        box->accept();
      }
    });
    ShowFailureBox(nullptr, "KelvarinRepairIndexes", c.text);
    EXPECT_TRUE(seen);
  }
}

}  // namespace
