// --run and --undo on the test databases (SQLite, PostgreSQL and MariaDB
// through ODBC): the journal of a run against a before/after comparison of
// every row, complete on a finish, a failure and a stop, readable after a
// SIGKILL, a journal that cannot be written, and the undo of each.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <streambuf>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#ifndef _WIN32
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "database.h"
#include "odbc/connection.h"
#include "repair/index_list.h"
#include "repair/journal.h"
#include "repair/undo.h"
#include "cli/command_line.h"

namespace {

namespace fs = std::filesystem;
using kri_test::Execute;
using testing::HasSubstr;

using Cell = std::optional<std::string>;

bool SameName(std::string a, std::string b) {
  for (std::string* s : {&a, &b}) {
    for (char& c : *s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return a == b;
}

Cell CellOf(const odbc::Value& value) {
  if (value.IsNull()) return std::nullopt;
  if (value.IsInteger()) return std::to_string(value.AsInteger());
  if (value.IsText()) return value.AsText();
  return value.ToString();
}

// A table's rows by Seq: (source, key).
using Snapshot = std::map<std::string, std::map<int, std::pair<Cell, Cell>>>;

// (identity where the table is keyed by Id, old key, new key) of the rows one run changed.
using Change = std::tuple<Cell, Cell, Cell>;
using Changes = std::map<std::string, std::multiset<Change>>;

// The rows every case starts from (below).
std::map<std::string, std::vector<std::pair<Cell, Cell>>> Broken();

class JournalRunTest : public testing::TestWithParam<kri_test::Engine> {
 protected:
  void SetUp() override {
    kri_test::OpenOtherUser(other_, GetParam());
    settings_.DataSource = GetParam().data_source;
#ifdef _WIN32
    folder_ = fs::temp_directory_path() / ("kri-journal-test-" + std::to_string(std::rand()));
    fs::create_directories(folder_);
    _putenv_s("LOCALAPPDATA", folder_.string().c_str());
    journals_ = folder_ / "KelvarinRepairIndexes";
#else
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kri-journal-test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    setenv("XDG_STATE_HOME", folder_.c_str(), 1);
    journals_ = folder_ / "kelvarin-repair-indexes";
#endif
  }
  void TearDown() override {
    std::error_code ignored;
    fs::permissions(folder_, fs::perms::owner_all, ignored);
    fs::remove_all(folder_, ignored);
  }

  // Creates the eleven tables, each with Seq, and rows[table] as (source, key).
  void Seed(const std::map<std::string, std::vector<std::pair<Cell, Cell>>>& rows) {
    kri_test::CreateIndexTables(other_, "INTEGER", ", Seq INTEGER NOT NULL");
    for (const auto& [table, values] : rows) {
      const IndexDefinition& index = Index(table);
      std::string sql;
      int seq = 0;
      for (const auto& [source, key] : values) {
        sql += std::string(sql.empty() ? "" : ", ") + "(" + Sql(source) + ", " + Sql(key) + ", " +
               std::to_string(++seq) + ")";
        if (seq % 500 == 0 || seq == static_cast<int>(values.size())) {
          Execute(other_, "INSERT INTO " + table + " (" + std::string(index.SourceColumn) + ", " +
                              std::string(index.KeyColumn) + ", Seq) VALUES " + sql);
          sql.clear();
        }
      }
    }
  }
  static std::string Sql(const Cell& cell) { return cell ? *cell : "NULL"; }
  static const IndexDefinition& Index(const std::string& table) {
    return *std::find_if(IndexList.begin(), IndexList.end(), [&](const auto& i) { return i.TableName == table; });
  }

  Snapshot Take() {
    Snapshot snapshot;
    for (const IndexDefinition& index : IndexList) {
      auto& rows = snapshot[std::string(index.TableName)];
      for (const kri_test::Row& row :
           kri_test::Query(other_, "SELECT Seq, " + std::string(index.SourceColumn) + ", " +
                                       std::string(index.KeyColumn) + " FROM " + std::string(index.TableName))) {
        rows[std::stoi(*row[0])] = {row[1], row[2]};
      }
    }
    return snapshot;
  }

  // What changed between two snapshots, as a journal would list it.
  static Changes Between(const Snapshot& before, const Snapshot& after) {
    Changes changes;
    for (const auto& [table, rows] : before) {
      const bool keyed = Index(table).SourceColumn == std::string_view("Id");
      for (const auto& [seq, row] : rows) {
        const auto& now = after.at(table).at(seq);
        if (now.second != row.second) changes[table].insert({keyed ? row.first : std::nullopt, row.second, now.second});
      }
    }
    return changes;
  }
  // The rows a journal lists as written (with intended, those it lists as
  // maybe written); a row written with the value it held (a source of 0 over
  // a key of 0) is listed, but only where asked, as a comparison of values
  // cannot see it.
  static Changes Listed(const JournalContents& journal, bool unchanged_too = false, bool intended = false) {
    using State = JournalContents::Row::State;
    Changes changes;
    for (const JournalContents::Table& table : journal.tables) {
      const bool keyed = table.identity_columns.size() == 1 && SameName(table.identity_columns[0], "Id");
      for (const JournalContents::Row& row : table.rows) {
        if (row.state == State::kAlreadyHeld && !unchanged_too) continue;
        if (row.state == State::kIntended && !intended) continue;
        if (row.old_key == row.new_key && !unchanged_too) continue;
        changes[table.name].insert({keyed ? CellOf(row.identity[0]) : std::nullopt, CellOf(row.old_key), CellOf(row.new_key)});
      }
    }
    return changes;
  }

  // The totals a run (an undo: put_back) gives at its end, in its journal's
  // end record and as the last lines of its standard error, against the rows
  // the database shows changed, table by table in the journal's order. A row
  // written with the value it held (a source of 0 over a key of 0) changes
  // nothing a comparison can see: those the journal lists as written are
  // added; those it lists held (found holding their value) count for nothing.
  static void ExpectTotals(const JournalContents& journal, const fs::path& path, const std::string& err,
                           Changes changed, bool put_back = false) {
    ASSERT_TRUE(journal.has_totals);
    std::vector<std::pair<std::string, std::int64_t>> expected;
    std::int64_t all = 0;
    std::string lines;
    const auto rows = [&](std::int64_t n) {
      return std::to_string(n) + (n == 1 ? " row " : " rows ") + (put_back ? "put back" : "written");
    };
    for (const JournalContents::Table& table : journal.tables) {
      std::int64_t n = static_cast<std::int64_t>(changed[table.name].size());
      for (const JournalContents::Row& row : table.rows) {
        n += row.state == JournalContents::Row::State::kWritten && row.old_key == row.new_key ? 1 : 0;
      }
      expected.emplace_back(table.name, n);
      all += n;
      lines += "KelvarinRepairIndexes: " + table.name + ": " + rows(n) + "\n";
    }
    EXPECT_EQ(journal.table_totals, expected);
    EXPECT_EQ(journal.rows_written, all);
    lines += "KelvarinRepairIndexes: In all: " + rows(all) + ".\nKelvarinRepairIndexes: The journal: " +
             path.string() + "\n";
    EXPECT_TRUE(err.ends_with(lines)) << "expected the end\n" << lines << "got\n" << err;
  }

  std::vector<fs::path> Journals(const std::string& prefix) const {
    std::vector<fs::path> found;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(journals_, ignored)) {
      if (entry.path().filename().string().starts_with(prefix)) found.push_back(entry.path());
    }
    std::sort(found.begin(), found.end());
    return found;
  }
  fs::path OnlyJournal(const std::string& prefix) const {
    const auto found = Journals(prefix);
    EXPECT_EQ(found.size(), 1u) << prefix;
    return found.empty() ? fs::path() : found.back();
  }

  int Run(std::string* err_text = nullptr) {
    std::ostringstream err;
    const int status = ui::RunUnattended(settings_, err);
    if (err_text) *err_text = err.str();
    return status;
  }
  // The broken rows seeded and one --run over them, which finishes: the
  // tables before it (where asked for) and after it, and what it wrote on
  // standard error (where asked for).
  void SeedAndRun(Snapshot* before, Snapshot* after, std::string* err_text = nullptr) {
    Seed(Broken());
    if (before) *before = Take();
    std::string err;
    ASSERT_EQ(Run(&err), ui::kExitOk) << err;
    *after = Take();
    if (err_text) *err_text = err;
  }
  int Undo(const fs::path& journal, bool check, std::string* out_text) {
    std::ostringstream out, err;
    const int status = ui::RunUndo(journal.string(), check, settings_, out, err);
    *out_text = out.str() + err.str();
    return status;
  }

  odbc::Connection other_;
  ConnectionSettings settings_;
  fs::path folder_, journals_;
};

std::map<std::string, std::vector<std::pair<Cell, Cell>>> Broken() {
  using kri_test::S;
  const Cell null;
  return {
      {"tblDocument", {{S("1"), S("0")}, {S("2"), null}, {S("3"), S("0")}, {S("4"), S("44")}}},
      // No key: the rows are told apart by rowid, ctid or (MariaDB) their values; two alike, a null source.
      {"tblDossierDbRelation", {{S("5"), S("0")}, {S("5"), S("0")}, {null, S("0")}, {S("6"), null}, {S("8"), S("0")}}},
      // A negative key: its journal field gets the formula guard, and reads back.
      {"tbldossierReference", {{S("1"), null}, {S("-2"), null}, {S("3"), S("7")}}},
      {"tblDossierRefTabs", {{S("0"), S("0")}, {S("2"), S("0")}}},
      {"tblTreeItem", {{S("8"), S("0")}, {S("9"), null}}},
  };
}

// The journal of --run lists exactly the rows that changed; --undo puts every one
// back but a row another session changed since, which it lists and leaves.
TEST_P(JournalRunTest, RunJournalsEveryChangedRowAndUndoPutsThemBack) {
  Snapshot before, after;
  std::string err;
  ASSERT_NO_FATAL_FAILURE(SeedAndRun(&before, &after, &err));

  const fs::path path = OnlyJournal("run-");
  const JournalContents journal = ReadJournal(path.string());
  EXPECT_TRUE(journal.complete);
  EXPECT_EQ(journal.outcome, "finished");
  EXPECT_EQ(journal.action, "run");
  EXPECT_EQ(journal.data_source, settings_.DataSource);
  EXPECT_EQ(journal.tables.size(), IndexList.size());
  EXPECT_EQ(Listed(journal), Between(before, after));
  EXPECT_EQ(Listed(journal, true)["tblDossierRefTabs"].count({kri_test::S("0"), kri_test::S("0"), kri_test::S("0")}), 1u);
  ExpectTotals(journal, path, err, Between(before, after));
  // It names the database as another connection finds it (for psqlODBC's
  // ANSI driver, through the Unicode one's data source): as the engine says.
  EXPECT_TRUE(journal.has_database);
  EXPECT_EQ(journal.database, other_.Database());
  std::map<std::string, std::string> named(journal.database.begin(), journal.database.end());
  if (GetParam().name == "sqlite") {
#ifdef _WIN32
    // Under wine the driver is the Linux one: its path is a Linux path.
    EXPECT_TRUE(named["file"].starts_with("/") || fs::path(named["file"]).is_absolute()) << named["file"];
#else
    EXPECT_TRUE(fs::path(named["file"]).is_absolute() && fs::exists(named["file"])) << named["file"];
#endif
  } else {
    const char* current = GetParam().name == "postgresql" ? "SELECT current_database()" : "SELECT DATABASE()";
    EXPECT_EQ(named["database"], kri_test::QueryValue(other_, current).value_or("?"));
  }
  if (GetParam().name == "postgresql") {
    EXPECT_FALSE(named["system identifier"].empty());
  }

  // Another session changes one repaired row meanwhile.
  Execute(other_, "UPDATE tblDocument SET DocId = 99 WHERE Id = 3");
  Snapshot changed = after;
  changed["tblDocument"][3].second = kri_test::S("99");
  Snapshot expected = before;
  expected["tblDocument"][3].second = kri_test::S("99");
  // A table without a key: its rows alike in the selected columns (MariaDB's
  // identity) differ in another (Seq), which the row's digest holds, and are
  // put back each.

  std::string out;
  EXPECT_EQ(Undo(path, true, &out), ui::kExitRowsLeft) << out;
  EXPECT_EQ(Take(), changed) << "--undo --check wrote";
  EXPECT_TRUE(Journals("undo-").empty());

  EXPECT_EQ(Undo(path, false, &out), ui::kExitRowsLeft) << out;
  EXPECT_EQ(Take(), expected) << out;
  ExpectTotals(ReadJournal(OnlyJournal("undo-").string()), OnlyJournal("undo-"), out, Between(changed, Take()), true);
  EXPECT_THAT(out, HasSubstr("the row with " + journal.tables[0].identity_columns[0] + " = 3"));
  EXPECT_THAT(out, HasSubstr("its key is now 99"));

  // The undo journalled itself, and can be undone in turn.
  const fs::path undo_path = OnlyJournal("undo-");
  const JournalContents undo = ReadJournal(undo_path.string());
  EXPECT_TRUE(undo.complete);
  EXPECT_EQ(undo.action, "undo");
  Snapshot after_undo = Take();
  EXPECT_EQ(Listed(undo), Between(changed, after_undo));
  EXPECT_EQ(Undo(undo_path, false, &out), ui::kExitOk) << out;
  EXPECT_EQ(Take(), changed) << out;
}

// The journal's lines, each without its CRLF, and back.
std::vector<std::string> JournalLines(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}
void WriteJournal(const fs::path& path, const std::vector<std::string>& lines) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  for (const std::string& line : lines) file << line << "\r\n";
}
std::size_t LineStarting(const std::vector<std::string>& lines, const std::string& start) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].starts_with(start)) return i;
  }
  ADD_FAILURE() << "no line starts with " << start;
  return 0;
}

// A journal of another database (the same data source's name, another
// database behind it), one without the records that name its engine and
// its database, and one whose old keys no run can have replaced: each is
// refused before anything is written, and says why.
TEST_P(JournalRunTest, AJournalOfAnotherDatabaseOrWithKeysNoRunReplacedIsRefusedBeforeAnyWrite) {
  Snapshot after;
  ASSERT_NO_FATAL_FAILURE(SeedAndRun(nullptr, &after));
  const std::vector<std::string> lines = JournalLines(OnlyJournal("run-"));
  const std::size_t database = LineStarting(lines, "database,");
  const std::size_t dbms = LineStarting(lines, "dbms,");
  // The first row of tblDocument: its records (an intent before its row
  // record, where the journal writes intents) are edited alike.
  const std::size_t row = LineStarting(lines, "row,tblDocument,0,");  // row,tblDocument,OLD,NEW,ID
  std::vector<std::size_t> rows_edited;
  for (std::size_t i = 0; i <= row; ++i) {
    if (lines[i].substr(lines[i].find(',')) == lines[row].substr(lines[row].find(','))) rows_edited.push_back(i);
  }
  EXPECT_NE(lines[database].find(GetParam().name == "sqlite" ? ",file," : ",database,"), std::string::npos)
      << lines[database];

  struct Case {
    std::string name;
    std::function<void(std::vector<std::string>&)> edit;
    std::string says;
  };
  auto old_key = [&](const std::string& value) {
    return [&, value](std::vector<std::string>& l) {
      for (std::size_t i : rows_edited) {
        const std::size_t table = l[i].find(",tblDocument,") + 13;
        l[i] = l[i].substr(0, table) + value + l[i].substr(table + 1);
      }
    };
  };
  const std::string first_line = "line " + std::to_string(rows_edited.front() + 1);
  const std::vector<Case> cases = {
      {"another database behind the same name",
       [&](std::vector<std::string>& l) { l[database].insert(l[database].size() - 1, "x"); }, "reaches the database"},
      {"no database record", [&](std::vector<std::string>& l) { l.erase(l.begin() + database); }, "no database record"},
      {"no dbms record", [&](std::vector<std::string>& l) { l.erase(l.begin() + dbms); }, "dbms record"},
      {"another engine", [&](std::vector<std::string>& l) { l[dbms] = "dbms,Kelvarin SQL,1.0"; }, "written on Kelvarin SQL"},
      {"an old key of 12345", old_key("12345"), first_line},
      {"an old key of -5", old_key("'-5"), first_line},
      {"an old key of r:1.5", old_key("r:1.5"), "a run only ever replaces"},
      {"an old key of x:deadbeef", old_key("x:deadbeef"), "a run only ever replaces"},
      {"an old key of t:0", old_key("t:0"), "a run only ever replaces"},
      {"an old key of 5 MB", old_key("t:" + std::string(5 << 20, 'k')), "a run only ever replaces"},
      {"an old key with a NUL", old_key(std::string("t:ab\0cd", 7)), "line "},
  };
  const fs::path edited = folder_ / "edited.csv";
  for (const Case& c : cases) {
    std::vector<std::string> l = lines;
    c.edit(l);
    WriteJournal(edited, l);
    for (bool check : {true, false}) {
      std::string out;
      EXPECT_EQ(Undo(edited, check, &out), ui::kExitFailed) << c.name << (check ? " (--check)" : "") << ": " << out;
      EXPECT_THAT(out, HasSubstr(c.says)) << c.name;
      EXPECT_THAT(out, HasSubstr("Nothing was changed in the database")) << c.name;
      EXPECT_EQ(Take(), after) << c.name;
    }
  }
}

// A journal cut at each of its record boundaries (a run killed, a copy cut
// short) undoes exactly the rows its part lists, or is refused where the
// cut took the records that name its database: every row then holds either
// the run's value or the one before it, and no other.
TEST_P(JournalRunTest, AJournalCutAtEveryRecordUndoesExactlyTheRowsItLists) {
  Snapshot before, after;
  ASSERT_NO_FATAL_FAILURE(SeedAndRun(&before, &after));
  const std::vector<std::string> lines = JournalLines(OnlyJournal("run-"));
  const fs::path cut = folder_ / "cut.csv";
  std::size_t put_back_before = 0;
  for (std::size_t n = 1; n <= lines.size(); ++n) {
    WriteJournal(cut, std::vector<std::string>(lines.begin(), lines.begin() + static_cast<long>(n)));
    std::string out;
    const int status = Undo(cut, false, &out);
    const bool named = n > LineStarting(lines, "database,");
    if (!named) {
      EXPECT_EQ(status, ui::kExitFailed) << n << ": " << out;
    } else {
      EXPECT_TRUE(status == ui::kExitOk || status == ui::kExitRowsLeft) << n << ": " << out;
    }
    // The rows listed as written so far, but those written with the value
    // they held; and an intent the cut left without its outcome, which is
    // put back where it is proven.
    std::size_t listed = 0, unsettled = 0;
    for (std::size_t i = 0; i < n; ++i) {
      if (lines[i].starts_with("row,") && !lines[i].starts_with("row,tblDossierRefTabs,0,0,")) ++listed;
      if (lines[i].starts_with("intent,")) ++unsettled;
      if (lines[i].starts_with("row,") || lines[i].starts_with("held,")) unsettled -= unsettled > 0 ? 1 : 0;
    }
    const Snapshot now = Take();
    std::size_t put_back = 0;
    for (const auto& [table, rows] : now) {
      for (const auto& [seq, values] : rows) {
        const auto& then = before.at(table).at(seq);
        const auto& run = after.at(table).at(seq);
        EXPECT_TRUE(values == then || values == run) << n << ": " << table << " row " << seq;
        if (values != run) ++put_back;
      }
    }
    EXPECT_GE(put_back, named ? listed : 0u) << "cut after line " << n << ": " << out;
    EXPECT_LE(put_back, named ? listed + unsettled : 0u) << "cut after line " << n << ": " << out;
    EXPECT_GE(put_back, put_back_before);
    put_back_before = put_back;
  }
  EXPECT_EQ(Take(), before);
}

// A table without a key, rewritten after the run (SQLite's VACUUM renumbers
// its rowids, PostgreSQL's VACUUM FULL packs its tuples, MariaDB's rebuild),
// with rows added alike to the repaired one: a healthy row now stands where
// the repaired row stood, holding the key the run wrote. --undo changes no
// healthy row; the repaired row, moved, is left and listed.
TEST_P(JournalRunTest, UndoAfterTheTableIsRewrittenChangesNoHealthyRow) {
  using kri_test::S;
  Seed({{"tblDossierDbRelation", {{S("9"), S("9")}, {S("5"), S("0")}, {S("5"), S("5")}}}});
  std::string text;
  ASSERT_EQ(Run(&text), ui::kExitOk) << text;
  const fs::path path = OnlyJournal("run-");
  const JournalContents journal = ReadJournal(path.string());
  ASSERT_EQ(journal.tables[1].name, "tblDossierDbRelation");
  ASSERT_EQ(journal.tables[1].rows.size(), 1u);
  const odbc::Value locator_value = journal.tables[1].rows[0].identity[0];
  const std::string row = locator_value.ToString();

  Execute(other_, "DELETE FROM tblDossierDbRelation WHERE Seq = 1");
  const std::string engine = GetParam().name;
  if (engine == "sqlite") Execute(other_, "VACUUM");
  if (engine == "postgresql") Execute(other_, "VACUUM FULL tblDossierDbRelation");
  if (engine == "mariadb") Execute(other_, "ALTER TABLE tblDossierDbRelation FORCE");
  for (int seq = 4; seq <= 8; ++seq) {
    Execute(other_, "INSERT INTO tblDossierDbRelation (DossierId, DbRelId, Seq) VALUES (5, 5, " + std::to_string(seq) + ")");
  }
  // The attack holds: a healthy row has the repaired row's locator now.
  const std::string locator = locator_value.IsText() ? locator_value.AsText() : row;
  if (engine == "sqlite") {
    EXPECT_EQ(kri_test::QueryValue(other_, "SELECT Seq FROM tblDossierDbRelation WHERE rowid = " + locator), S("3")) << row;
  }
  if (engine == "postgresql") {
    const auto seq = kri_test::QueryValue(other_, "SELECT Seq FROM tblDossierDbRelation WHERE ctid = '" +
                                                      locator + "'");
    EXPECT_TRUE(seq && *seq != "2") << row;
  }

  const Snapshot rewritten = Take();
  std::string out;
  const int status = Undo(path, false, &out);
  EXPECT_TRUE(status == ui::kExitOk || status == ui::kExitRowsLeft) << out;
  Snapshot now = Take();
  // The repaired row (Seq 2) may be put back where proven; no other row changes.
  if (now["tblDossierDbRelation"][2].second == S("0")) now["tblDossierDbRelation"][2] = rewritten.at("tblDossierDbRelation").at(2);
  EXPECT_EQ(now, rewritten) << out;
  if (engine != "mariadb") {
    EXPECT_EQ(status, ui::kExitRowsLeft) << out;
    EXPECT_THAT(out, HasSubstr("left alone: the row with")) << out;
  }
}

// Between an undo's plan and its restore, and during the restore, other
// users may change the rows it is about to put back: a key changed, a row
// deleted, a key changed after the restore read it. Each of those is left,
// saying why, and keeps what the other user wrote; only the rows still as
// the run left them are put back.
TEST_P(JournalRunTest, ARowChangedBetweenThePlanAndTheRestoreIsLeftSayingWhy) {
  kri_test::CreateIndexTables(other_, "INTEGER", ", Seq INTEGER NOT NULL");
  Execute(other_, "INSERT INTO tblDocument (Id, DocId, Seq) VALUES (1, 0, 1), (2, 0, 2), (3, 0, 3), (4, 0, 4), (5, 0, 5)");
  std::string text;
  ASSERT_EQ(Run(&text), ui::kExitOk) << text;
  const fs::path path = OnlyJournal("run-");
  const JournalContents contents = ReadJournal(path.string());
  const auto tables = CheckUndoJournal(contents);
  const auto document = std::find_if(tables.begin(), tables.end(),
                                     [](const auto& t) { return t.second->name == "tblDocument"; });
  ASSERT_NE(document, tables.end());
  ASSERT_EQ(document->second->rows.size(), 5u);

  odbc::Connection mine;
  mine.Open(settings_.DataSource, "", "", odbc::kConnectUnspecified);
  UndoTablePlan plan = PlanUndoTable<odbc::Recordset>(*document->first, *document->second, mine, false,
                                                      [] { return false; });
  for (const UndoVerdict& v : plan.verdicts) ASSERT_TRUE(v.restore()) << v.why;

  Execute(other_, "UPDATE tblDocument SET DocId = 99 WHERE Id = 1");
  Execute(other_, "DELETE FROM tblDocument WHERE Id = 2");
  Journal journal(journals_.string(), Journal::Action::kUndo, settings_.DataSource, "", path.string());
  journal.Connected(mine.Driver(), mine.Database());
  UndoProgress progress;
  bool changed_during = false;
  const std::size_t restored = RestoreUndoTable<odbc::Recordset>(plan, mine, journal, progress, false, [&] {
    if (!changed_during) {
      changed_during = true;  // before the restore's first row: its table is read already
      Execute(other_, "UPDATE tblDocument SET DocId = 77 WHERE Id = 4");
    }
    return false;
  });
  journal.End(Journal::Outcome::kFinished, "");
  mine.Close();

  EXPECT_EQ(restored, 2u);
  EXPECT_EQ(progress.put_back, 2u);
  std::map<std::string, Cell> keys;
  for (const kri_test::Row& row : kri_test::Query(other_, "SELECT Id, DocId FROM tblDocument")) keys[*row[0]] = row[1];
  const std::map<std::string, Cell> expected{{"1", kri_test::S("99")}, {"3", kri_test::S("0")},
                                             {"4", kri_test::S("77")}, {"5", kri_test::S("0")}};
  EXPECT_EQ(keys, expected);

  std::map<std::string, std::string> why;  // Id -> why it was left
  for (std::size_t r = 0; r < plan.verdicts.size(); ++r) {
    if (!plan.verdicts[r].restore()) why[document->second->rows[r].identity[0].ToString()] = plan.verdicts[r].why;
  }
  ASSERT_EQ(why.size(), 3u);
  EXPECT_THAT(why["1"], HasSubstr("its key is now 99, not the 1 the run wrote"));
  EXPECT_THAT(why["2"], HasSubstr("no row has this identity now"));
  // Read before the change: the write against it finds the key changed, and writes nothing.
  EXPECT_THAT(why["4"], HasSubstr("changed by another user"));

  // The undo's own journal lists the two it put back and the three it left.
  const JournalContents undo = ReadJournal(journal.path());
  std::size_t written = 0;
  for (const JournalContents::Table& table : undo.tables) written += table.rows.size();
  EXPECT_EQ(written, 2u);
  std::ifstream file(journal.path());
  const std::string lines((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::size_t left = 0;
  for (std::size_t at = lines.find("\nleft,"); at != std::string::npos; at = lines.find("\nleft,", at + 1)) ++left;
  EXPECT_EQ(left, 3u) << lines;
}

// Two rows equal in every column are two rows: both repaired, both put
// back. Once a healthy row alike to them joins them, no undo can tell which
// two the run wrote where rows are told apart by their values alone: then
// all are left, and the healthy one keeps its key.
TEST_P(JournalRunTest, RowsAlikeInEveryColumnAreCountedEachAndLeftWhereAnotherJoinsThem) {
  kri_test::CreateIndexTables(other_, "INTEGER", ", Seq INTEGER NOT NULL");
  Execute(other_, "INSERT INTO tblDossierDbRelation (DossierId, DbRelId, Seq) VALUES (5, 0, 1), (5, 0, 1), (6, 6, 2)");
  const Snapshot before = Take();  // Seq 1 holds one of the two: Take keeps rows by Seq
  std::string text;
  ASSERT_EQ(Run(&text), ui::kExitOk) << text;
  const fs::path path = OnlyJournal("run-");
  const JournalContents journal = ReadJournal(path.string());
  ASSERT_EQ(journal.tables[1].rows.size(), 2u);
  const bool values = journal.tables[1].identity_is_values;
  auto count = [&](const char* key) {
    return kri_test::QueryValue(other_, std::string("SELECT COUNT(*) FROM tblDossierDbRelation WHERE DbRelId = ") + key);
  };
  std::string out;
  EXPECT_EQ(Undo(path, true, &out), ui::kExitOk) << out;
  EXPECT_THAT(out, HasSubstr("2 of 2 rows would be put back"));

  Execute(other_, "INSERT INTO tblDossierDbRelation (DossierId, DbRelId, Seq) VALUES (5, 5, 1)");
  const int status = Undo(path, false, &out);
  if (values) {
    EXPECT_EQ(status, ui::kExitRowsLeft) << out;
    EXPECT_THAT(out, HasSubstr("it cannot be told which the run wrote"));
    EXPECT_EQ(count("5"), kri_test::S("3")) << out;
  } else {
    // A place with its digest or version tells the run's two from the newcomer.
    EXPECT_EQ(status, ui::kExitOk) << out;
    EXPECT_EQ(count("0"), kri_test::S("2")) << out;
    EXPECT_EQ(count("5"), kri_test::S("1")) << out;
  }
  EXPECT_EQ(count("6"), kri_test::S("1"));
  (void)before;
}

// Key columns of exact decimals, which the layer reads as text where the
// driver gives them so: the journal's old keys are the column's own 0, and
// --undo puts them back.
TEST_P(JournalRunTest, UndoPutsBackTheZeroOfAKeyColumnOfDecimals) {
  kri_test::CreateIndexTables(other_, "DECIMAL(12,0)", ", Seq INTEGER NOT NULL");
  Execute(other_, "INSERT INTO tblDocument (Id, DocId, Seq) VALUES (1, 0, 1), (2, 0, 2), (3, 3, 3)");
  const Snapshot before = Take();
  std::string text;
  ASSERT_EQ(Run(&text), ui::kExitOk) << text;
  ASSERT_NE(Take(), before);
  std::string out;
  EXPECT_EQ(Undo(OnlyJournal("run-"), false, &out), ui::kExitOk) << out;
  EXPECT_EQ(Take(), before) << out;
}

// The fifth table fails on its third row: the journal ends with the report,
// and lists the rows saved before it.
TEST_P(JournalRunTest, AFailureInTheFifthTableEndsTheJournalWithTheReport) {
  std::map<std::string, std::vector<std::pair<Cell, Cell>>> rows;
  for (const IndexDefinition& index : IndexList) {
    rows[std::string(index.TableName)] = {{kri_test::S("1"), kri_test::S("0")}, {kri_test::S("2"), kri_test::S("0")}};
  }
  rows.erase("tblDossierRelations");
  Seed(rows);
  kri_test::DropTable(other_, "tblDossierRelations");
  Execute(other_, "CREATE TABLE tblDossierRelations (Id INTEGER NOT NULL PRIMARY KEY, RelId INTEGER CHECK (RelId <> 3), "
                  "Seq INTEGER NOT NULL)");
  for (int id = 1; id <= 4; ++id) {
    Execute(other_, "INSERT INTO tblDossierRelations VALUES (" + std::to_string(id) + ", 0, " + std::to_string(id) + ")");
  }
  const Snapshot before = Take();
  std::string err;
  EXPECT_EQ(Run(&err), ui::kExitFailed);
  const Snapshot after = Take();
  const JournalContents journal = ReadJournal(OnlyJournal("run-").string());
  EXPECT_TRUE(journal.complete);
  EXPECT_EQ(journal.outcome, "failed");
  EXPECT_EQ(journal.tables.size(), 5u);
  EXPECT_EQ(Listed(journal), Between(before, after));
  EXPECT_EQ(Listed(journal)["tblDossierRelations"].size(), 2u);
  ExpectTotals(journal, OnlyJournal("run-"), err, Between(before, after));
  std::ifstream file(OnlyJournal("run-"));
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_THAT(text, HasSubstr("table 5 of 11 (tblDossierRelations)"));
  EXPECT_THAT(err, HasSubstr("tblDossierRelations"));
}

// A journal folder that cannot be written stops the run before it connects.
TEST_P(JournalRunTest, AJournalFolderThatCannotBeWrittenStopsTheRunBeforeAnyRow) {
  Seed(Broken());
  const Snapshot before = Take();
#ifndef _WIN32
  fs::create_directories(journals_);
  fs::permissions(journals_, fs::perms::owner_read | fs::perms::owner_exec);
  // The super-user writes into any folder: there, one it may not write (sysfs).
  if (geteuid() == 0) setenv("XDG_STATE_HOME", "/sys", 1);
#else
  // Windows writes into a folder marked read-only: here the folder cannot be made (a file is in its place).
  std::ofstream(folder_ / "file") << "x";
  _putenv_s("LOCALAPPDATA", (folder_ / "file").string().c_str());
#endif
  std::string err;
  EXPECT_EQ(Run(&err), ui::kExitFailed);
  EXPECT_THAT(err, HasSubstr("journal"));
  EXPECT_THAT(err, HasSubstr("cannot be"));
  EXPECT_THAT(err, HasSubstr("Nothing was changed in the database"));
  EXPECT_EQ(Take(), before);
}

// 3 runs that repaired rows, then 100 that could not connect (a nightly
// run during an outage): the 3 journals with rows remain, the empty ones go.
TEST_P(JournalRunTest, RunsThatChangedNothingNeverPruneAJournalWithRows) {
  if (GetParam().name != "sqlite") GTEST_SKIP() << "the rule is the engine's no matter: once is enough";
  std::vector<fs::path> with_rows;
  for (int i = 0; i < 3; ++i) {
    Seed(Broken());
    std::string err;
    ASSERT_EQ(Run(&err), ui::kExitOk) << err;
    with_rows = Journals("run-");
  }
  ASSERT_EQ(with_rows.size(), 3u);
  settings_.DataSource = "KriNoSuchDataSource";
  for (int i = 0; i < 100; ++i) ASSERT_EQ(Run(), ui::kExitFailed);
  EXPECT_EQ(Journals("run-").size(), static_cast<std::size_t>(Journal::kKept));
  for (const fs::path& path : with_rows) EXPECT_TRUE(fs::exists(path)) << path;
}

#ifndef _WIN32
// A big table, and a child process running --run (or another command) on it.
struct Child {
  pid_t pid = -1;
  int status = 0;
  std::string err;
};

class JournalProcessTest : public JournalRunTest {
 protected:
  void SeedBig() {
    const int rows = GetParam().name == "sqlite" ? 20000 : 3000;
    std::vector<std::pair<Cell, Cell>> documents;
    for (int id = 1; id <= rows; ++id) documents.push_back({std::to_string(id), "0"});
    Seed({{"tblDocument", documents}, {"tblTreeItem", {{kri_test::S("1"), kri_test::S("0")}}}});
  }
  // Forks a --run, or command (its standard error the stream it is given);
  // limit_bytes, where given, caps the size of a file it may write.
  Child Start(long limit_bytes = 0, const std::function<int(std::ostream&)>& command = {}) {
    int pipe_fds[2];
    EXPECT_EQ(pipe(pipe_fds), 0);
    Child child;
    child.pid = fork();
    if (child.pid == 0) {
      close(pipe_fds[0]);
      if (limit_bytes > 0) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{static_cast<rlim_t>(limit_bytes), static_cast<rlim_t>(limit_bytes)};
        setrlimit(RLIMIT_FSIZE, &limit);
      }
      std::ostringstream err;
      const int status = command ? command(err) : ui::RunUnattended(settings_, err);
      const std::string text = err.str();
      for (std::size_t at = 0; at < text.size();) {
        const ssize_t n = write(pipe_fds[1], text.data() + at, text.size() - at);
        if (n <= 0) break;
        at += static_cast<std::size_t>(n);
      }
      _exit(status);
    }
    close(pipe_fds[1]);
    read_fd_ = pipe_fds[0];
    return child;
  }
  // Waits until the journal on disk (the newest named prefix...) lists at
  // least rows records of the kind (row records, by default).
  bool WaitForRows(std::size_t rows, const std::string& prefix = "run-", const std::string& kind = "row,") {
    for (int i = 0; i < 3000; ++i) {
      const auto found = Journals(prefix);
      if (!found.empty()) {
        std::ifstream file(found.back());
        std::string line;
        std::size_t n = 0;
        while (std::getline(file, line)) n += line.starts_with(kind) ? 1 : 0;
        if (n >= rows) return true;
      }
      usleep(10000);
    }
    return false;
  }
  // Each row's write lasts 3 ms by construction, so that a signal lands
  // mid-table however fast the machine: on SQLite the test driver's
  // slow_execute (call before Seed), on the servers a sleeping trigger (call
  // after Seed, which makes the table anew).
  bool UseSlowDriver() {
    if (GetParam().name != "sqlite") return true;
    if (!std::getenv("KRI_TEST_SHIM")) return false;
    settings_.DataSource = "KriShimSlowExecute";
    other_.Close();
    other_.Open("KriShimSlowExecuteDirect", "", "");
    return true;
  }
  void AddSleepingTrigger() {
    if (GetParam().name == "postgresql") {
      Execute(other_, "CREATE OR REPLACE FUNCTION kri_test_sleep() RETURNS trigger LANGUAGE plpgsql AS "
                      "'BEGIN PERFORM pg_sleep(0.003); RETURN NEW; END'");
      Execute(other_, "CREATE TRIGGER kri_test_sleep BEFORE UPDATE ON tblDocument FOR EACH ROW "
                      "EXECUTE FUNCTION kri_test_sleep()");
    } else if (GetParam().name == "mariadb") {
      Execute(other_, "CREATE TRIGGER kri_test_sleep BEFORE UPDATE ON tblDocument FOR EACH ROW "
                      "SET @kri_test_sleep = SLEEP(0.003)");
    }
  }
  // Forks a --run whose standard error is fd (a stream that writes to it
  // by the system's calls, as std::cerr does), and closes fd here.
  Child StartWritingTo(int fd) {
    Child child;
    child.pid = fork();
    if (child.pid == 0) {
      FdBuf buffer(fd);
      std::ostream err(&buffer);
      _exit(ui::RunUnattended(settings_, err));
    }
    if (fd >= 0) close(fd);
    waitpid(child.pid, &child.status, 0);
    return child;
  }
  class FdBuf : public std::streambuf {
   public:
    explicit FdBuf(int fd) : fd_(fd) {}

   protected:
    int overflow(int c) override {
      const char ch = static_cast<char>(c);
      return c == EOF ? 0 : write(fd_, &ch, 1) == 1 ? c : EOF;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
      const ssize_t written = write(fd_, s, static_cast<std::size_t>(n));
      return written < 0 ? 0 : written;
    }

   private:
    int fd_;
  };
  void Finish(Child& child) {
    char buffer[4096];
    for (ssize_t n; (n = read(read_fd_, buffer, sizeof buffer)) > 0;) child.err.append(buffer, static_cast<std::size_t>(n));
    close(read_fd_);
    waitpid(child.pid, &child.status, 0);
  }
  int read_fd_ = -1;
};

// SIGKILL at random moments mid-table: the journal lists every row the
// database shows changed (written, or meant to be), and --undo puts the
// database back exactly.
TEST_P(JournalProcessTest, AKillAtAnyMomentLeavesEveryChangedRowInTheJournalAndUndoRestoresThem) {
  if (!UseSlowDriver()) GTEST_SKIP() << "needs the test driver (KRI_TEST_SHIM)";
  const int kills = GetParam().name == "sqlite" ? 10 : 2;
  constexpr int kRows = 1000;  // 3 s of writes at least; killed within its first 300 rows
  std::mt19937 random(std::random_device{}());
  std::vector<std::pair<Cell, Cell>> documents;
  for (int id = 1; id <= kRows; ++id) documents.push_back({std::to_string(id), "0"});
  for (int round = 0; round < kills; ++round) {
    const int at = std::uniform_int_distribution<int>(1, 300)(random);
    SCOPED_TRACE("killed once " + std::to_string(at) + " intents were in the journal");
    Seed({{"tblDocument", documents}, {"tblTreeItem", {{kri_test::S("1"), kri_test::S("0")}}}});
    AddSleepingTrigger();
    std::error_code ignored;
    fs::remove_all(journals_, ignored);
    const Snapshot before = Take();
    Child child = Start();
    ASSERT_TRUE(WaitForRows(static_cast<std::size_t>(at), "run-", "intent,"));
    kill(child.pid, SIGKILL);
    Finish(child);
    ASSERT_TRUE(WIFSIGNALED(child.status));
    // A server may still commit the update it had in hand when its client died.
    Snapshot after = Take();
    for (Snapshot again; (usleep(300000), again = Take()) != after;) after = again;

    const fs::path path = OnlyJournal("run-");
    const JournalContents journal = ReadJournal(path.string());
    EXPECT_FALSE(journal.complete);
    Changes changed = Between(before, after), listed = Listed(journal, false, true);
    EXPECT_LT(changed["tblDocument"].size(), static_cast<std::size_t>(kRows)) << "killed mid-table";
    EXPECT_TRUE(std::includes(listed["tblDocument"].begin(), listed["tblDocument"].end(),
                              changed["tblDocument"].begin(), changed["tblDocument"].end()))
        << listed["tblDocument"].size() << " listed, " << changed["tblDocument"].size() << " changed";

    std::string out;
    const int status = Undo(path, false, &out);
    EXPECT_TRUE(status == ui::kExitOk || status == ui::kExitRowsLeft) << out;
    EXPECT_EQ(Take(), before) << out;
  }
}

// Each signal stops the run before its next row with its own exit status,
// 128 + its number; the journal ends "stopped", with the totals of the rows
// written until then, which standard error ends with too.
TEST_P(JournalProcessTest, ASignalStopsTheRunBeforeTheNextRowWithItsOwnStatusAndTheTotals) {
  const bool slow = UseSlowDriver();
  for (const auto& [signal, name, status] : {std::tuple{SIGTERM, "SIGTERM", 143}, std::tuple{SIGHUP, "SIGHUP", 129},
                                             std::tuple{SIGINT, "SIGINT", 130}}) {
    SCOPED_TRACE(name);
    SeedBig();
    if (slow) AddSleepingTrigger();
    std::error_code ignored;
    fs::remove_all(journals_, ignored);
    const Snapshot before = Take();
    Child child = Start();
    ASSERT_TRUE(WaitForRows(20));
    kill(child.pid, signal);
    Finish(child);
    ASSERT_TRUE(WIFEXITED(child.status));
    EXPECT_EQ(WEXITSTATUS(child.status), status) << child.err;
    EXPECT_THAT(child.err, HasSubstr(name));
    const fs::path path = OnlyJournal("run-");
    const JournalContents journal = ReadJournal(path.string());
    EXPECT_TRUE(journal.complete);
    EXPECT_EQ(journal.outcome, "stopped");
    EXPECT_THAT(journal.outcome_text, HasSubstr(name));
    const Snapshot after = Take();
    EXPECT_EQ(Listed(journal), Between(before, after));
    EXPECT_EQ(after.at("tblTreeItem"), before.at("tblTreeItem")) << "the tables after are not touched";
    EXPECT_LT(Between(before, after)["tblDocument"].size(), before.at("tblDocument").size()) << "stopped mid-table";
    ExpectTotals(journal, path, child.err, Between(before, after));
  }
}

// Standard error whose reader is gone (SIGPIPE, as with --run 2>&1 | head -1)
// or closed (EBADF): the run stops before its first row, its journal ended
// "stopped", the database untouched.
TEST_P(JournalProcessTest, AnOutputWithoutReaderOrClosedStopsTheRunWithItsJournalEnded) {
  Seed(Broken());
  const Snapshot before = Take();
  for (const bool closed : {false, true}) {
    SCOPED_TRACE(closed ? "closed" : "no reader");
    std::error_code ignored;
    fs::remove_all(journals_, ignored);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[0]);
    if (closed) close(fds[1]);
    // A closed descriptor is one no open file can take the number of: -1.
    Child child = StartWritingTo(closed ? -1 : fds[1]);
    ASSERT_TRUE(WIFEXITED(child.status)) << "ended by a signal";
    // Both as SIGPIPE: 128 + 13.
    EXPECT_EQ(WEXITSTATUS(child.status), 141);
    const JournalContents journal = ReadJournal(OnlyJournal("run-").string());
    EXPECT_TRUE(journal.complete);
    EXPECT_EQ(journal.outcome, "stopped");
    EXPECT_THAT(journal.outcome_text, HasSubstr(closed ? "a write to its standard error that failed" : "SIGPIPE"));
    EXPECT_EQ(Take(), before);
  }
}

// SIGTERM mid-undo: it stops before its next row, its journal ends
// "stopped" and lists exactly the rows it put back. An undo of the run's
// journal again then puts back the rest, and leaves those alone.
TEST_P(JournalProcessTest, SigtermStopsAnUndoBeforeItsNextRowWithItsJournalEndedStopped) {
  SeedBig();
  const Snapshot before = Take();
  std::string text;
  ASSERT_EQ(Run(&text), ui::kExitOk) << text;
  const Snapshot repaired = Take();
  const fs::path run = OnlyJournal("run-");
  Child child = Start(0, [&](std::ostream& err) {
    std::ostringstream out;
    return ui::RunUndo(run.string(), false, settings_, out, err);
  });
  ASSERT_TRUE(WaitForRows(20, "undo-"));
  kill(child.pid, SIGTERM);
  Finish(child);
  ASSERT_TRUE(WIFEXITED(child.status));
  EXPECT_EQ(WEXITSTATUS(child.status), 143) << child.err;
  EXPECT_THAT(child.err, HasSubstr("stopped by SIGTERM before its next row"));
  EXPECT_THAT(child.err, HasSubstr("put back until then stay put back"));
  const JournalContents undo = ReadJournal(OnlyJournal("undo-").string());
  EXPECT_TRUE(undo.complete);
  EXPECT_EQ(undo.outcome, "stopped");
  const Changes put_back = Between(repaired, Take());
  EXPECT_EQ(Listed(undo), put_back);
  ExpectTotals(undo, OnlyJournal("undo-"), child.err, put_back, true);
  ASSERT_EQ(put_back.size(), 1u) << "the tables after are not touched";
  EXPECT_LT(put_back.at("tblDocument").size(), before.at("tblDocument").size()) << "stopped mid-table";

  EXPECT_EQ(Undo(run, false, &text), ui::kExitRowsLeft) << text;
  EXPECT_EQ(Take(), before) << text;
}

// The journal's file may grow no further (as on a full disk): the run stops
// before its next row, and the rows the journal could not take are in the report.
TEST_P(JournalProcessTest, AJournalThatCannotBeWrittenMidTableStopsTheRunAndLosesNoRow) {
  if (GetParam().name == "sqlite") GTEST_SKIP() << "the file size limit would stop SQLite's own writes to its database";
  SeedBig();
  const Snapshot before = Take();
  Child child = Start(4096);
  Finish(child);
  ASSERT_TRUE(WIFEXITED(child.status));
  EXPECT_EQ(WEXITSTATUS(child.status), ui::kExitFailed) << child.err;
  EXPECT_THAT(child.err, HasSubstr("cannot be written"));
  const Changes changed = Between(before, Take());
  ASSERT_FALSE(changed.empty());
  EXPECT_LT(changed.at("tblDocument").size(), before.at("tblDocument").size());

  // The journal's rows and the report's together are the rows written.
  std::set<std::string> written, recorded;
  for (const Change& change : changed.at("tblDocument")) written.insert(*std::get<0>(change));
  const JournalContents journal = ReadJournal(OnlyJournal("run-").string());
  for (const auto& row : journal.tables.at(0).rows) recorded.insert(*CellOf(row.identity[0]));
  std::istringstream report(child.err);
  for (std::string line; std::getline(report, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.starts_with("row,tblDocument,")) recorded.insert(line.substr(line.rfind(',') + 1));
  }
  EXPECT_EQ(recorded, written);
}

// A full disk (a tmpfs of 64 KiB, filled): the run stops with a report,
// the journal ends with a whole record, and README's recovery steps (free
// space; add the report's records between its lines of dashes to the
// journal's end; --undo --check, then --undo) put the database back.
TEST_P(JournalProcessTest, AFullDiskLeavesAJournalThatReadmesStepsMakeWhole) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
  const fs::path state = folder_ / "state";
  fs::create_directories(state);
  if (mount("tmpfs", state.c_str(), "tmpfs", 0, "size=64k,mode=0700") != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
  }
  struct Unmount {
    fs::path path;
    ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
  } unmount{state};
  setenv("XDG_STATE_HOME", state.c_str(), 1);
  journals_ = state / "kelvarin-repair-indexes";
  fs::create_directories(journals_);
  // All but 2 of its 16 pages: room for a journal of a few dozen rows.
  std::ofstream(state / "filler", std::ios::binary) << std::string(14 * 4096, 'x');
  SeedBig();
  const Snapshot before = Take();

  std::string err;
  EXPECT_EQ(Run(&err), ui::kExitFailed) << err;
  EXPECT_THAT(err, HasSubstr("cannot be written"));
  EXPECT_THAT(err, HasSubstr("ends with its last whole record"));
  const Snapshot after = Take();
  ASSERT_NE(after, before);
  const fs::path path = OnlyJournal("run-");
  std::string text;
  {
    std::ifstream file(path, std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  EXPECT_TRUE(text.ends_with("\r\n")) << "no partial record";

  // README's steps, its command as it stands there.
  fs::remove(state / "filler");
  const fs::path log = folder_ / "kelvarin-repair.log";
  std::ofstream(log, std::ios::binary) << "KelvarinRepairIndexes: table 1 of 11: tblDocument\n" << err;
  const std::string command = "cd '" + folder_.string() + "' && sed -n '/^--- records the journal lacks ---$/,"
                              "/^--- end of the records the journal lacks ---$/p' kelvarin-repair.log | "
                              "sed '1d;$d' >> '" + path.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;

  // Whole again: every row changed is listed as written.
  EXPECT_EQ(Listed(ReadJournal(path.string())), Between(before, after));
  std::string out;
  const int check = Undo(path, true, &out);
  EXPECT_TRUE(check == ui::kExitOk || check == ui::kExitRowsLeft) << out;
  EXPECT_EQ(Take(), after) << "--undo --check wrote";
  const int undo = Undo(path, false, &out);
  EXPECT_TRUE(undo == ui::kExitOk || undo == ui::kExitRowsLeft) << out;
  EXPECT_EQ(Take(), before) << out;
}

INSTANTIATE_TEST_SUITE_P(Engines, JournalProcessTest, testing::ValuesIn(kri_test::TestEngines()),
                         [](const auto& info) { return kri_test::EngineTestName(info.param); });
#endif

INSTANTIATE_TEST_SUITE_P(Engines, JournalRunTest, testing::ValuesIn(kri_test::TestDataSources()),
                         [](const auto& info) { return kri_test::EngineTestName(info.param); });

}  // namespace
