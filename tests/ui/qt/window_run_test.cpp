// The click on "Repareer" with a scripted run in place of the repair: runs,
// nested runs at PumpEvents, closing mid-run, and a failing run.
#include <QMessageBox>
#include <QMetaObject>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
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

  EXPECT_EQ(status, 0);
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

TEST(FailureBoxTest, IsACriticalMessageBoxWithTheTitleAndText) {
  QString title, text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    title = box->windowTitle();
    text = box->text();
    icon = box->icon();
    box->accept();
  });
  ShowFailureBox(nullptr, "KelvarinRepairIndexes", "Open failed");
  EXPECT_EQ(title, "KelvarinRepairIndexes");
  EXPECT_EQ(text, "Open failed");
  EXPECT_EQ(icon, QMessageBox::Critical);
}

}  // namespace
