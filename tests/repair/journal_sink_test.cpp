// The journal over a file that fails on demand: every write of a repair's
// journal failing in its turn (at once, or after taking part of it), each
// failure reported, the file always ending with a whole record, and the
// file with the report's records added to it listing every row the
// database shows changed, each once. And the end record reaches the file
// when End returns.
#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <set>
#include <memory>
#include <string>

#include "database.h"
#include "odbc/connection.h"
#include "recording_view.h"
#include "repair/index_list.h"
#include "repair/index_repair.h"
#include "repair/journal.h"

namespace {

// An in-memory file: write number fail_at fails (with short_write, after
// taking half of what it was given), and every one after it.
struct FakeFile {
  std::string bytes;
  int writes = 0;
  int fail_at = 0;  // 0: none
  bool short_write = false;
  bool cut_fails = false;
};

class FakeSink : public JournalSink {
 public:
  explicit FakeSink(std::shared_ptr<FakeFile> file) : file_(std::move(file)) {}
  std::size_t Write(const char* data, std::size_t size, int* error) override {
    FakeFile& f = *file_;
    ++f.writes;
    if (f.fail_at != 0 && f.writes >= f.fail_at) {
      if (f.short_write && f.writes == f.fail_at && size > 1) {
        f.bytes.append(data, size / 2);
        return size / 2;
      }
      *error = ENOSPC;
      return 0;
    }
    f.bytes.append(data, size);
    return size;
  }
  bool Cut(std::uint64_t size, int* error) override {
    if (file_->cut_fails) {
      *error = EIO;
      return false;
    }
    file_->bytes.resize(size);
    return true;
  }

 private:
  std::shared_ptr<FakeFile> file_;
};

class TextSource : public JournalSource {
 public:
  explicit TextSource(std::string text) : text_(std::move(text)) {}
  std::size_t Read(char* data, std::size_t size) override {
    const std::size_t n = std::min(size, text_.size() - at_);
    text_.copy(data, n, at_);
    at_ += n;
    return n;
  }

 private:
  std::string text_;
  std::size_t at_ = 0;
};

JournalContents Read(const std::string& text) {
  TextSource source(text);
  return ReadJournal(source, "fake.csv");
}

// The records a report says the journal lacks, as they stand between its lines of dashes.
std::string LackedRecords(const std::string& report) {
  const std::size_t start = report.find(kLackedRecordsStart);
  const std::size_t end = report.find(kLackedRecordsEnd);
  if (start == std::string::npos || end == std::string::npos) return "";
  const std::size_t from = report.find('\n', start) + 1;
  return report.substr(from, end - from);
}

class JournalSinkTest : public testing::Test {
 protected:
  void SetUp() override {
    for (const kri_test::Engine& engine : kri_test::TestEngines()) {
      if (engine.name == "sqlite") kri_test::OpenTestDatabase(connection_, engine);
    }
    if (!connection_.IsOpen()) GTEST_SKIP() << "no SQLite test database";
    kri_test::CreateIndexTables(connection_);
  }
  void Break() {
    kri_test::Execute(connection_, "DELETE FROM tblDocument");
    kri_test::Execute(connection_, "INSERT INTO tblDocument (Id, DocId) VALUES (1, 0), (2, 0), (3, 0), (4, 0), (5, 0)");
  }
  // Ids of the rows of tblDocument the repair changed.
  std::set<std::int64_t> Changed() {
    std::set<std::int64_t> ids;
    for (const kri_test::Row& row : kri_test::Query(connection_, "SELECT Id FROM tblDocument WHERE DocId <> 0")) {
      ids.insert(std::stoll(*row[0]));
    }
    return ids;
  }
  odbc::Connection connection_;
  RecordingView view_;
};

TEST_F(JournalSinkTest, EveryWriteFailingInItsTurnIsReportedAndLeavesAJournalThatListsEveryChangedRow) {
  for (const bool short_write : {false, true}) {
    for (int fail_at = 1;; ++fail_at) {
      SCOPED_TRACE((short_write ? "short write " : "failed write ") + std::to_string(fail_at));
      Break();
      auto file = std::make_shared<FakeFile>();
      file->fail_at = fail_at;
      file->short_write = short_write;
      std::string report;
      try {
        Journal journal(std::make_unique<FakeSink>(file), "fake.csv", Journal::Action::kRun, "Rodorivero", "");
        journal.Connected(connection_.Driver());
        RepairIndex<odbc::Recordset>(IndexList[0], connection_, view_, journal);
        journal.End(Journal::Outcome::kFinished, "done");
      } catch (const JournalError& e) {
        report = e.what();
      }
      const std::set<std::int64_t> changed = Changed();
      if (report.empty()) {
        EXPECT_EQ(changed.size(), 5u);
        EXPECT_TRUE(Read(file->bytes).complete);
        EXPECT_GT(fail_at, 3) << "a journal of 5 rows takes more writes than that";
        break;
      }
      EXPECT_NE(report.find("cannot be written"), std::string::npos) << report;
      EXPECT_NE(report.find("ends with its last whole record"), std::string::npos) << report;
      // The file ends with a whole record, and reads.
      if (!file->bytes.empty()) {
        EXPECT_TRUE(file->bytes.ends_with("\r\n"));
        EXPECT_NO_THROW(Read(file->bytes));
      }
      // With the report's records added, it lists every row changed, each
      // once, as written or as meant to be.
      const std::string lacked = LackedRecords(report);
      ASSERT_FALSE(lacked.empty()) << report;
      if (file->bytes.empty()) {
        EXPECT_TRUE(changed.empty());
        continue;
      }
      const JournalContents whole = Read(file->bytes + lacked);
      std::map<std::int64_t, int> listed;
      for (const JournalContents::Table& table : whole.tables) {
        for (const JournalContents::Row& row : table.rows) ++listed[row.identity.at(0).AsInteger()];
      }
      for (const auto& [id, times] : listed) EXPECT_EQ(times, 1) << "row " << id;
      for (std::int64_t id : changed) EXPECT_EQ(listed.count(id), 1u) << "row " << id << " changed, not listed";
    }
  }
}

// A file that cannot be cut back says so, and what to remove.
TEST_F(JournalSinkTest, AShortWriteThatCannotBeCutOffIsSaid) {
  auto file = std::make_shared<FakeFile>();
  Journal journal(std::make_unique<FakeSink>(file), "fake.csv", Journal::Action::kRun, "Rodorivero", "");
  file->fail_at = file->writes + 1;
  file->short_write = true;
  file->cut_fails = true;
  try {
    journal.Connected(connection_.Driver());
    ADD_FAILURE() << "no error";
  } catch (const JournalError& e) {
    EXPECT_NE(std::string(e.what()).find("Its last line is cut short, and could not be cut off"), std::string::npos)
        << e.what();
    EXPECT_NE(LackedRecords(e.what()).find("driver,"), std::string::npos) << e.what();
  }
}

// Each intent is in the file before its row's UPDATE, and End's record when
// End returns: a journal left open (a killed program) loses neither.
TEST_F(JournalSinkTest, IntentsAndTheEndAreInTheFileWhenTheirCallsReturn) {
  Break();
  auto file = std::make_shared<FakeFile>();
  Journal journal(std::make_unique<FakeSink>(file), "fake.csv", Journal::Action::kRun, "Rodorivero", "");
  journal.Connected(connection_.Driver());
  odbc::Recordset records;
  records.Open(ZeroKeySelection(IndexList[0]), connection_, odbc::kOpenKeyset, odbc::kLockOptimistic);
  journal.BeginTable(IndexList[0], ZeroKeySelection(IndexList[0]), records);
  journal.Intent(records, odbc::Value(0), odbc::Value(1));
  EXPECT_TRUE(file->bytes.ends_with("intent,tblDocument,0,1,1\r\n")) << file->bytes;
  journal.Row(records, odbc::Value(0), odbc::Value(1));
  journal.EndTable(1);
  EXPECT_TRUE(file->bytes.ends_with("row,tblDocument,0,1,1\r\ndone,tblDocument,1\r\n")) << file->bytes;
  journal.End(Journal::Outcome::kFinished, "done");
  EXPECT_TRUE(file->bytes.ends_with("end,finished,done,1,tblDocument,1\r\n")) << file->bytes;
  // Once it takes nothing more, no row may be written: its intent says so.
  EXPECT_THROW(journal.Intent(records, odbc::Value(0), odbc::Value(2)), JournalError);
  records.Close();
  const JournalContents contents = Read(file->bytes);
  EXPECT_TRUE(contents.complete);
  ASSERT_EQ(contents.tables.at(0).rows.size(), 1u);
  EXPECT_EQ(contents.tables[0].rows[0].state, JournalContents::Row::State::kWritten);
}

// Another session gives every second row its key just before the run's
// write (as a second run at once would): those rows are journalled held, not
// written, and not counted, so that no two journals both list a row.
TEST_F(JournalSinkTest, RowsFoundHoldingTheirKeyAreJournalledHeldNotWritten) {
  Break();
  odbc::Connection other;
  for (const kri_test::Engine& engine : kri_test::TestEngines()) {
    if (engine.name == "sqlite") kri_test::OpenOtherUser(other, engine);
  }
  struct OtherSessionView : RecordingView {
    odbc::Connection* other = nullptr;
    int row = 0;
    void AdvanceProgress() override {
      if (++row % 2 == 0) {
        kri_test::Execute(*other, "UPDATE tblDocument SET DocId = Id WHERE Id = " + std::to_string(row));
      }
    }
  } view;
  view.other = &other;
  auto file = std::make_shared<FakeFile>();
  {
    Journal journal(std::make_unique<FakeSink>(file), "fake.csv", Journal::Action::kRun, "Rodorivero", "");
    journal.Connected(connection_.Driver());
    RepairIndex<odbc::Recordset>(IndexList[0], connection_, view, journal);
    journal.End(Journal::Outcome::kFinished, "done");
  }
  EXPECT_EQ(Changed().size(), 5u);
  const JournalContents contents = Read(file->bytes);
  using State = JournalContents::Row::State;
  const auto& rows = contents.tables.at(0).rows;
  ASSERT_EQ(rows.size(), 5u);
  for (const JournalContents::Row& row : rows) {
    EXPECT_EQ(row.state, row.identity.at(0).AsInteger() % 2 == 0 ? State::kAlreadyHeld : State::kWritten)
        << "row " << row.identity.at(0).AsInteger();
  }
  EXPECT_NE(file->bytes.find("held,tblDocument,0,2,2\r\n"), std::string::npos) << file->bytes;
  EXPECT_NE(file->bytes.find("done,tblDocument,3\r\n"), std::string::npos) << file->bytes;
  // Nor in the totals the end record carries.
  EXPECT_TRUE(contents.has_totals);
  EXPECT_EQ(contents.rows_written, 3);
  EXPECT_EQ(contents.table_totals, (std::vector<std::pair<std::string, std::int64_t>>{{"tblDocument", 3}}));
}

}  // namespace
