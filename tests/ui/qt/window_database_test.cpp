// The click on "Repareer" running the real repair on the test databases
// (SQLite, PostgreSQL and MariaDB through ODBC): what the operator sees, what
// reaches the tables, and how a failure or a close ends the program.
#include <QMetaObject>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <tuple>
#include <string>
#include <utility>
#include <vector>

#include "odbc/connection.h"
#include "repair/index_list.h"
#include "repair/journal.h"
#include "repair/repair_run.h"
#include "database.h"
#include "window_test_support.h"

namespace {

using kri_test::Execute;
using kri_test::Query;
using kri_test::Row;
using testing::HasSubstr;
using Property = ui::FloatProgressBar::Property;

using kri_test::S;

// Each test gets four things: a connection of its own to look at the tables, freshly made index
// tables, a window whose click runs the real repair on the same data source, and the list of
// reports the window made. The windows are locals of the test bodies and so die before the
// fixture, which matters because their callbacks hold references to runs and reports.
class WindowDatabaseTest : public testing::TestWithParam<kri_test::Engine> {
 protected:
  void SetUp() override {
    kri_test::OpenOtherUser(db_, GetParam());
    kri_test::CreateIndexTables(db_, "BIGINT");
    // Documents 1 and 2 have a zero key to repair. Document 3 has a key already and must come out
    // of every test still holding 7.
    Execute(db_, "INSERT INTO tblDocument (Id, DocId) VALUES (1, 0), (2, 0), (3, 7)");
    // A table with a null key and no zero key: a finished run sets it to the row's Id, 5, so this
    // row shows whether a run got past tblDocument to this later table.
    Execute(db_, "INSERT INTO tblTreeItem (Id, TreeItemId) VALUES (5, NULL)");
  }

  // This goes through the whole list, including tblDossierTabs, which two tests drop themselves,
  // so DropTable has to cope with a table that is already gone.
  void TearDown() override {
    for (const IndexDefinition& index : IndexList) {
      kri_test::DropTable(db_, std::string(index.TableName));
    }
  }

  // Sorted by Id, because SQL promises no row order without it and the tests compare whole lists.
  std::vector<Row> Documents() {
    return Query(db_, "SELECT Id, DocId FROM tblDocument ORDER BY Id");
  }
  std::vector<Row> TreeItems() { return Query(db_, "SELECT Id, TreeItemId FROM tblTreeItem"); }

  // The window on the engine's data source; before runs ahead of each run.
  std::unique_ptr<FrmRepairIndexes> MakeWindow(std::function<void()> before = {}) {
    auto window = std::make_unique<FrmRepairIndexes>(
        [this, before = std::move(before)](ProgressView& view) {
          // Counted before the hook is called, so a hook sees 1 during the first run and 2 during
          // a run nested in it.
          ++runs;
          if (before) before();
          // The run is given settings, not db_, so what the tests read back through db_ was
          // written over another connection.
          RunRepair(ConnectionSettings{GetParam().data_source, "", ""}, view);
        },
        RecordingReporter(reports));
    window->show();
    return window;
  }

  odbc::Connection db_;
  int runs = 0;
  std::vector<Report> reports;
};

TEST_P(WindowDatabaseTest, AClickRepairsTheTablesAndEndsOnTheFinishText) {
  auto window = MakeWindow();
  Controls controls(*window);
  std::vector<std::pair<Property, float>> writes;
  controls.prgBar->SetWriteObserver([&](Property property, float value) { writes.emplace_back(property, value); });

  // Only this test puts a null key beside zero keys in one table. The first run repairs documents
  // 1 and 2 and leaves this one null; the second, finding no zero key, sets it to 4.
  Execute(db_, "INSERT INTO tblDocument (Id, DocId) VALUES (4, NULL)");
  // The whole run happens inside this call, so the checks can follow at once without a main loop.
  controls.cmdStart->click();

  // The streamed message is evaluated only when the check fails, that is when reports has an
  // element, so front() is never called on an empty list.
  EXPECT_TRUE(reports.empty()) << reports.front().text.toStdString();
  EXPECT_EQ(Documents(),
            (std::vector<Row>{{S("1"), S("1")}, {S("2"), S("2")}, {S("3"), S("7")}, {S("4"), std::nullopt}}));
  EXPECT_EQ(TreeItems(), (std::vector<Row>{{S("5"), S("5")}}));
  // The two rows of tblDocument walked on the bar, right after its range.
  EXPECT_THAT(writes, testing::IsSupersetOf({std::pair{Property::kMax, 2.0f},
                                             std::pair{Property::kValue, 1.0f},
                                             std::pair{Property::kValue, 2.0f}}));
  EXPECT_EQ(controls.lblIndexName->text(), "Alles afgehandeld");
  // The bar ends as ResetProgress leaves it, with the range 0 to 1 and the value 0, and not at the
  // last table's range.
  EXPECT_EQ(controls.prgBar->Min(), 0.0f);
  EXPECT_EQ(controls.prgBar->Max(), 1.0f);
  EXPECT_EQ(controls.prgBar->Value(), 0.0f);
  EXPECT_TRUE(controls.cmdStart->isEnabled());

  // A second click is a complete new run: with no zero key left, it takes
  // the null key that the first run had to leave.
  controls.lblIndexName->clear();
  controls.cmdStart->click();
  EXPECT_EQ(runs, 2);
  EXPECT_TRUE(reports.empty());
  EXPECT_EQ(Documents(),
            (std::vector<Row>{{S("1"), S("1")}, {S("2"), S("2")}, {S("3"), S("7")}, {S("4"), S("4")}}));
  // The label was cleared before the second click, so this text can only come from the second run.
  EXPECT_EQ(controls.lblIndexName->text(), "Alles afgehandeld");
}

TEST_P(WindowDatabaseTest, AClickWaitingAtTheFirstTableRunsANestedRunAndBothFinish) {
  // Declared empty first because the hook refers to the window it is passed to. The hook runs at a
  // click, by which time the pointer is set.
  std::unique_ptr<FrmRepairIndexes> window;
  window = MakeWindow([&] {
    // Without this test the nested run would post a click too, and the runs would nest without
    // end.
    if (runs == 1) {
      // Queued, so the click is not handled here but when the run next processes events. A direct
      // call would start the second run before the first had reached its repair.
      QMetaObject::invokeMethod(Controls(*window).cmdStart, &QAbstractButton::click,
                                Qt::QueuedConnection);
    }
  });
  Controls(*window).cmdStart->click();

  EXPECT_EQ(runs, 2);
  EXPECT_TRUE(reports.empty()) << reports.front().text.toStdString();
  EXPECT_EQ(Documents(), (std::vector<Row>{{S("1"), S("1")}, {S("2"), S("2")}, {S("3"), S("7")}}));
  EXPECT_EQ(Controls(*window).lblIndexName->text(), "Alles afgehandeld");
}

TEST_P(WindowDatabaseTest, AFailingTableIsReportedAndEndsTheProgramWithEarlierRowsSaved) {
  kri_test::DropTable(db_, "tblDossierTabs");  // the sixth table
  auto window = MakeWindow();
  // The click is posted to fire inside the main loop, because a failure ends the program and the
  // status to check is what the loop returns.
  QTimer::singleShot(0, Controls(*window).cmdStart, &QAbstractButton::click);
  testing::internal::CaptureStderr();
  const int status = ExecMainLoop(60000);
  testing::internal::GetCapturedStderr();

  EXPECT_EQ(status, 1);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].title, "KelvarinRepairIndexes");
  EXPECT_THAT(reports[0].text.toStdString(), HasSubstr("tblDossierTabs"));
  // A failed run does not reset the form: the label still names the table it stopped at.
  EXPECT_EQ(Controls(*window).lblIndexName->text(), "tblDossierTabs");
  EXPECT_EQ(Documents(), (std::vector<Row>{{S("1"), S("1")}, {S("2"), S("2")}, {S("3"), S("7")}}));
  EXPECT_EQ(TreeItems(), (std::vector<Row>{{S("5"), std::nullopt}})) << "later tables untouched";
}

TEST_P(WindowDatabaseTest, ClosingAtTheFirstTableStopsTheRunBeforeAnyRowIsWritten) {
  std::unique_ptr<FrmRepairIndexes> window;
  window = MakeWindow([&] {
    // Posted before the repair starts, so the close is already waiting when the run first
    // processes events, ahead of tblDocument's first write.
    QMetaObject::invokeMethod(window.get(), &QWidget::close, Qt::QueuedConnection);
  });
  QTimer::singleShot(0, Controls(*window).cmdStart, &QAbstractButton::click);
  testing::internal::CaptureStderr();
  const int status = ExecMainLoop(60000);
  const std::string err = testing::internal::GetCapturedStderr();

  EXPECT_EQ(status, ui::RepairWindow::kStatusStopped);
  EXPECT_TRUE(reports.empty());
  EXPECT_THAT(err, HasSubstr("the repair stopped before it was done"));
  EXPECT_EQ(Documents(), (std::vector<Row>{{S("1"), S("0")}, {S("2"), S("0")}, {S("3"), S("7")}}));
  // The stopped run let go of its connection: the tables can be dropped.
}

// Every click journals its run, in a folder of the test's own.
class WindowJournalTest : public WindowDatabaseTest {
 protected:
  void SetUp() override {
    WindowDatabaseTest::SetUp();
    // The fixture's address keeps the folders of fixtures alive in one process apart. A later
    // process may get the same address, hence the removal of whatever is there.
    folder_ = std::filesystem::temp_directory_path() /
              ("kri-window-journal-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)));
    std::filesystem::remove_all(folder_);
  }
  void TearDown() override {
    std::filesystem::remove_all(folder_);
    WindowDatabaseTest::TearDown();
  }
  std::unique_ptr<FrmRepairIndexes> MakeJournalledWindow() {
    // MakeWindow's callback is not used here, so runs stays 0 in the journal tests. The window is
    // built on IdleRun, and it is JournalRuns that makes a click repair the tables.
    auto window = std::make_unique<FrmRepairIndexes>(&IdleRun, RecordingReporter(reports));
    window->JournalRuns(folder_.string(), ConnectionSettings{GetParam().data_source, "", ""});
    window->show();
    return window;
  }
  // Call this only after a run: SetUp leaves no folder behind, and directory_iterator throws when
  // there is none. Every file in the folder is read as a journal.
  std::vector<JournalContents> Journals() {
    std::vector<std::string> paths;
    for (const auto& entry : std::filesystem::directory_iterator(folder_)) paths.push_back(entry.path().string());
    // A directory is listed in no particular order; sorting the paths makes the result repeatable.
    std::sort(paths.begin(), paths.end());
    std::vector<JournalContents> journals;
    for (const std::string& path : paths) journals.push_back(ReadJournal(path));
    return journals;
  }
  // (table, old key, new key) of each row a journal lists.
  static std::vector<std::tuple<std::string, std::string, std::string>> Rows(const JournalContents& journal) {
    std::vector<std::tuple<std::string, std::string, std::string>> rows;
    for (const auto& table : journal.tables) {
      for (const auto& row : table.rows) rows.emplace_back(table.name, row.old_key.ToString(), row.new_key.ToString());
    }
    return rows;
  }
  // The end of standard error after a journalled run: its totals, a line
  // for each of the first tables of the list it began, with the rows the
  // database shows written (documents, tree items), in all, and its journal.
  std::string Totals(int documents, int tree_items, std::size_t tables) const {
    std::string path;
    // The last entry listed wins, so the path is the right one only while the folder holds a
    // single journal.
    for (const auto& entry : std::filesystem::directory_iterator(folder_)) path = entry.path().string();
    const auto rows = [](int n) { return std::to_string(n) + (n == 1 ? " row written" : " rows written"); };
    std::string text;
    for (std::size_t i = 0; i < tables; ++i) {
      const std::string_view name = IndexList[i].TableName;
      // For example, Totals(2, 1, 11) gives tblDocument 2 rows, tblTreeItem 1 row and the other
      // nine tables 0 rows, then 3 rows in all.
      const int n = name == "tblDocument" ? documents : name == "tblTreeItem" ? tree_items : 0;
      text += "KelvarinRepairIndexes: " + std::string(name) + ": " + rows(n) + "\n";
    }
    // The sum takes both counts whether or not their tables were listed, so a caller that stops
    // the list before tblTreeItem has to pass 0 for it.
    return text + "KelvarinRepairIndexes: In all: " + rows(documents + tree_items) +
           ".\nKelvarinRepairIndexes: The journal: " + path + "\n";
  }
  std::filesystem::path folder_;
};

using JournalRows = std::vector<std::tuple<std::string, std::string, std::string>>;

TEST_P(WindowJournalTest, AClickWritesAJournalOfTheRowsItChangedEndingFinished) {
  auto window = MakeJournalledWindow();
  testing::internal::CaptureStderr();
  Controls(*window).cmdStart->click();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(reports.empty()) << reports.front().text.toStdString();
  const auto journals = Journals();
  ASSERT_EQ(journals.size(), 1u);
  EXPECT_EQ(journals[0].action, "window");
  EXPECT_TRUE(journals[0].complete);
  EXPECT_EQ(journals[0].outcome, "finished");
  // Two documents and one tree item. Document 3 was not changed, so it is neither counted nor
  // listed.
  EXPECT_EQ(journals[0].rows_written, 3);
  EXPECT_EQ(err, Totals(2, 1, IndexList.size())) << "the totals, and nothing but them";
  EXPECT_EQ(Rows(journals[0]), (JournalRows{{"tblDocument", "0", "1"}, {"tblDocument", "0", "2"}, {"tblTreeItem", "null", "5"}}));
  EXPECT_EQ(Documents(), (std::vector<Row>{{S("1"), S("1")}, {S("2"), S("2")}, {S("3"), S("7")}}));
}

TEST_P(WindowJournalTest, ACloseDuringTheRunEndsItsJournalStoppedWithTheRowsSavedBefore) {
  auto window = MakeJournalledWindow();
  bool closing = false;
  // Once tblDocument's rows are on the bar, a close waits for the next table.
  Controls(*window).prgBar->SetWriteObserver([&](Property property, float value) {
    // A maximum of 2 singles out tblDocument, the only table with two rows to repair;
    // tblTreeItem's range is 1, the same as a reset's. The flag keeps the close from being posted
    // twice.
    if (property == Property::kMax && value == 2.0f && !closing) {
      closing = true;
      QMetaObject::invokeMethod(window.get(), &QWidget::close, Qt::QueuedConnection);
    }
  });
  QTimer::singleShot(0, Controls(*window).cmdStart, &QAbstractButton::click);
  testing::internal::CaptureStderr();
  const int status = ExecMainLoop(60000);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, ui::RepairWindow::kStatusStopped);
  const auto journals = Journals();
  ASSERT_EQ(journals.size(), 1u);
  EXPECT_TRUE(journals[0].complete);
  EXPECT_EQ(journals[0].outcome, "stopped");
  EXPECT_EQ(journals[0].rows_written, 2);
  // Only the end is compared, since the line saying that the repair stopped comes before the
  // totals. One table was begun, tblDocument, the first of the list.
  EXPECT_THAT(err, testing::EndsWith(Totals(2, 0, 1)));
  EXPECT_EQ(Rows(journals[0]), (JournalRows{{"tblDocument", "0", "1"}, {"tblDocument", "0", "2"}}));
  EXPECT_EQ(TreeItems(), (std::vector<Row>{{S("5"), std::nullopt}}));
}

TEST_P(WindowJournalTest, AFailingRunEndsItsJournalWithTheReportAndTheBoxNamesTheJournal) {
  kri_test::DropTable(db_, "tblDossierTabs");  // the sixth table
  auto window = MakeJournalledWindow();
  QTimer::singleShot(0, Controls(*window).cmdStart, &QAbstractButton::click);
  testing::internal::CaptureStderr();
  const int status = ExecMainLoop(60000);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 1);
  const auto journals = Journals();
  ASSERT_EQ(journals.size(), 1u);
  EXPECT_EQ(journals[0].outcome, "failed");
  EXPECT_EQ(journals[0].rows_written, 2);
  // The report, then the totals of the five tables begun.
  EXPECT_THAT(err, testing::EndsWith(Totals(2, 0, 5)));
  EXPECT_EQ(Rows(journals[0]), (JournalRows{{"tblDocument", "0", "1"}, {"tblDocument", "0", "2"}}));
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_THAT(reports[0].text.toStdString(), HasSubstr("The journal of this repair: "));
  // The first entry is the journal, as the check above found exactly one.
  std::ifstream file(std::filesystem::directory_iterator(folder_)->path());
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_THAT(text, HasSubstr("table 6 of 11 (tblDossierTabs)"));
}

TEST_P(WindowJournalTest, ANestedRunHasAJournalOfItsOwn) {
  auto window = MakeJournalledWindow();
  bool clicked = false;
  Controls(*window).prgBar->SetWriteObserver([&](Property property, float value) {
    if (property == Property::kMax && value == 2.0f && !clicked) {
      clicked = true;
      // The click waits until the first run has written tblDocument's two rows and processes
      // events at the next table, so the nested run starts with no zero key left there.
      QMetaObject::invokeMethod(Controls(*window).cmdStart, &QAbstractButton::click, Qt::QueuedConnection);
    }
  });
  Controls(*window).cmdStart->click();
  EXPECT_TRUE(reports.empty()) << reports.front().text.toStdString();
  const auto journals = Journals();
  ASSERT_EQ(journals.size(), 2u);
  JournalRows all;
  for (const auto& journal : journals) {
    EXPECT_EQ(journal.outcome, "finished");
    for (const auto& row : Rows(journal)) all.push_back(row);
  }
  // The rows of both journals are pooled and sorted, so it does not matter which run repaired
  // which row. A row missing from both journals, or listed in both, still fails the comparison.
  std::sort(all.begin(), all.end());
  EXPECT_EQ(all, (JournalRows{{"tblDocument", "0", "1"}, {"tblDocument", "0", "2"}, {"tblTreeItem", "null", "5"}}));
}

// The journal fixture inherits the other one's set-up but not its tests, so each suite needs its
// own instantiation, and each takes its own list of engines.
INSTANTIATE_TEST_SUITE_P(Engines, WindowJournalTest, testing::ValuesIn(kri_test::TestEngines()),
                         [](const auto& info) { return kri_test::EngineTestName(info.param); });

INSTANTIATE_TEST_SUITE_P(Engines, WindowDatabaseTest, testing::ValuesIn(kri_test::TestDataSources()),
                         [](const auto& info) { return kri_test::EngineTestName(info.param); });

TEST(WindowDataSourceTest, AnUnknownDataSourceIsReportedBeforeAnyTableIsShown) {
  kri_test::RequiredEnvironment("ODBCINI");
  std::vector<Report> reports;
  FrmRepairIndexes window([](ProgressView& view) { RunRepair(ConnectionSettings{"KriNoSuchDataSource", "", ""}, view); },
                          RecordingReporter(reports));
  Controls controls(window);
  window.show();
  QTimer::singleShot(0, controls.cmdStart, &QAbstractButton::click);
  testing::internal::CaptureStderr();
  const int status = ExecMainLoop(60000);
  testing::internal::GetCapturedStderr();

  EXPECT_EQ(status, 1);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_THAT(reports[0].text.toStdString(), HasSubstr("KriNoSuchDataSource"));
  EXPECT_EQ(controls.lblIndexName->text(), "");
  // A run that had got as far as a table or the finish would have changed this maximum: a reset
  // alone sets it to 1.
  EXPECT_EQ(controls.prgBar->Max(), 100.0f) << "the bar is as it was";
}

}  // namespace
