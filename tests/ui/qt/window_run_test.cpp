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
#include <ostream>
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
      })};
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
  EXPECT_THAT(err, HasSubstr("gestopt"));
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
  EXPECT_THAT(err, testing::Not(HasSubstr("gestopt"))) << err;
}

// A table's rows for at least duration: AdvanceProgress only, as the repair
// walks them, with no PumpEvents.
void WalkRows(ProgressView& view, std::chrono::milliseconds duration) {
  view.SetProgressRange(1000000);
  const auto end = std::chrono::steady_clock::now() + duration;
  while (std::chrono::steady_clock::now() < end) view.AdvanceProgress();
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
    WalkRows(view, std::chrono::milliseconds(400));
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
  EXPECT_THAT(err, HasSubstr("gestopt"));
}

// Where the failure is thrown, and what.
struct FailureCase {
  const char* name;
  int failing_run;  // 2: nested inside run 1's PumpEvents
  bool standard_exception;
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class WindowFailureTest : public WindowRunTest,
                          public testing::WithParamInterface<FailureCase> {};

TEST_P(WindowFailureTest, IsReportedOnceAndEndsTheProgramWithoutFurtherRuns) {
  const FailureCase c = GetParam();
  const std::string what = "Update of tblDocument failed: SQLSTATE 23000 [driver] constraint";
  Script([&](int run, ProgressView& view) {
    if (run < c.failing_run) {
      QueueClick();
      view.PumpEvents();
      return;
    }
    view.ShowIndexName("tblDocument");  // a run writes rows only once it shows a table
    if (c.standard_exception) throw std::runtime_error(what);
    throw 42;
  });
  // A click delivered while the report is up runs nothing.
  while_reporting = [&] {
    QueueClick();
    QCoreApplication::processEvents();
  };
  const auto [status, err] = ClickAndRunProgram();

  EXPECT_NE(status, 0);
  EXPECT_NE(status, 99) << "the main loop did not end";
  EXPECT_EQ(runs, c.failing_run);
  EXPECT_EQ(std::count(log.begin(), log.end(), "1 end"), 0) << "no run carries on";
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].title, "KelvarinRepairIndexes");
  if (c.standard_exception) {
    EXPECT_THAT(reports[0].text.toStdString(), HasSubstr(what));
  }
  EXPECT_THAT(reports[0].text.toStdString(), HasSubstr("blijven opgeslagen"));
  EXPECT_THAT(err, HasSubstr(reports[0].text.toStdString()));
}

INSTANTIATE_TEST_SUITE_P(
    Failures, WindowFailureTest,
    testing::Values(FailureCase{"InTheOnlyRun", 1, true},
                    FailureCase{"InANestedRun", 2, true},
                    FailureCase{"NotAStandardException", 1, false}),
    [](const testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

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
