// --check on the real databases (SQLite, PostgreSQL and MariaDB through
// their ODBC drivers): its table against a model of the rule and against
// what a real run then selects, every row unchanged, the exit statuses, a
// user who may only read, and a failure reported as a run's is.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "database.h"
#include "key_rows.h"
#include "recording_view.h"
#include "repair/index_list.h"
#include "repair/repair_run.h"
#include "cli/command_line.h"

namespace {

using kri_test::Cell;
using kri_test::KeyRow;
using kri_test::KeyTables;
using kri_test::kNull;
using kri_test::S;
using testing::HasSubstr;
using testing::Not;

// One line of the check's table, split on blanks.
struct Line {
  std::string key;
  int zero = 0, null = 0;
  std::string selection;
  int writes = 0, unfixable = 0;
  bool operator==(const Line&) const = default;
};
void PrintTo(const Line& l, std::ostream* out) {
  *out << l.key << ' ' << l.zero << ' ' << l.null << ' ' << l.selection << ' ' << l.writes << ' ' << l.unfixable;
}

// What the rule says of a table's rows.
Line Model(const IndexDefinition& index, const std::vector<KeyRow>& rows) {
  Line line;
  line.key = std::string(index.KeyColumn);
  for (const KeyRow& row : rows) {
    line.zero += row.key == Cell("0");
    line.null += !row.key;
  }
  line.selection = line.zero > 0 ? "zero" : line.null > 0 ? "null" : "none";
  line.writes = line.zero > 0 ? line.zero : line.null;
  // Of those, the rows whose source is 0 or null: written, and still broken.
  for (const KeyRow& row : rows) {
    const bool selected = line.zero > 0 ? row.key == Cell("0") : !row.key;
    line.unfixable += selected && (!row.source || row.source == Cell("0"));
  }
  return line;
}

struct Check {
  int status;
  std::string out, err;
  std::vector<std::string> tables;  // in the order of the output
  std::map<std::string, Line> lines;
  std::string verdict;  // the lines after the table's blank line
};

Check RunCheck(const std::string& data_source) {
  ConnectionSettings settings;
  settings.DataSource = data_source;
  std::ostringstream out, err;
  Check check;
  check.status = ui::RunCheck(settings, out, err);
  check.out = out.str();
  check.err = err.str();
  std::istringstream text(check.out);
  std::string header, table;
  std::getline(text, header);
  EXPECT_EQ(header.substr(0, 5), "TABLE") << check.out;
  Line line;
  EXPECT_THAT(header, testing::EndsWith(" WRITES UNFIXABLE"));
  while (text >> table && text >> line.key >> line.zero >> line.null >> line.selection >> line.writes >>
         line.unfixable) {
    check.tables.push_back(table);
    check.lines[table] = line;
    if (check.tables.size() == IndexList.size()) break;
  }
  const std::size_t blank = check.out.find("\n\n");
  if (blank != std::string::npos) check.verdict = check.out.substr(blank + 2);
  return check;
}

// The rows a real run selected in each table it reached, from its view's
// "Range N" (none: 0).
std::map<std::string, int> SelectedByARun(const std::string& data_source, std::string* error) {
  ConnectionSettings settings;
  settings.DataSource = data_source;
  RecordingView view;
  try {
    RunRepair(settings, view);
  } catch (const std::exception& e) {
    *error = e.what();
  }
  std::map<std::string, int> selected;
  std::string table;
  for (const std::string& call : view.calls) {
    if (call.rfind("Show ", 0) == 0 && call != std::string("Show ") + kFinishText) selected[table = call.substr(5)] = 0;
    if (call.rfind("Range ", 0) == 0) selected[table] = std::stoi(call.substr(6));
  }
  return selected;
}

KeyTables Broken() {
  return {
      // Zero and null keys: the zeros are written, the null waits.
      {"tblDocument", {{S("1"), S("0")}, {S("2"), kNull}, {S("3"), S("0")}, {S("4"), S("44")}}},
      // A null source, repeated rows (no primary key in this table).
      {"tblDossierDbRelation", {{S("5"), S("0")}, {S("5"), S("0")}, {kNull, S("0")}, {S("6"), kNull}}},
      {"tbldossierReference", {{S("1"), kNull}, {S("2"), kNull}, {S("3"), S("7")}}},
      // A source of 0: written as 0 again, so the null key is never taken.
      {"tblDossierRefTabs", {{S("0"), S("0")}, {S("1"), kNull}}},
      {"tblScreens", {{S("-3"), S("-3")}, {S("8"), S("1")}}},
      {"tblTreeItem", {{S("8"), S("0")}, {S("9"), kNull}, {S("10"), kNull}}},
  };
}

class CheckCommandTest : public testing::TestWithParam<kri_test::Engine> {
 protected:
  void SetUp() override { kri_test::OpenOtherUser(other_, GetParam()); }

  KeyTables Contents() {
    KeyTables all;
    for (const IndexDefinition& index : IndexList) {
      all[std::string(index.TableName)] = kri_test::KeyTableContents(other_, std::string(index.TableName));
    }
    return all;
  }

  // The table of a check of the data source on tables, line by line against
  // the model, with every row as it was; exit 10 only where a run would
  // repair a key.
  Check ExpectCheckOf(const std::string& data_source, const KeyTables& tables) {
    const Check check = RunCheck(data_source);
    const bool needs_repair = std::any_of(IndexList.begin(), IndexList.end(), [&](const IndexDefinition& index) {
      const auto rows = tables.find(std::string(index.TableName));
      const Line line = Model(index, rows == tables.end() ? std::vector<KeyRow>{} : rows->second);
      return line.writes > line.unfixable;
    });
    EXPECT_EQ(check.status, needs_repair ? 10 : 0) << check.out << check.err;
    EXPECT_THAT(check.err, Not(HasSubstr("The check was stopped by an error"))) << check.err;
    EXPECT_EQ(check.tables.size(), IndexList.size()) << check.out;
    for (std::size_t i = 0; i < std::min(IndexList.size(), check.tables.size()); ++i) {
      const std::string table(IndexList[i].TableName);
      EXPECT_EQ(check.tables[i], table);
      auto rows = tables.find(table);
      EXPECT_EQ(check.lines.at(table), Model(IndexList[i], rows == tables.end() ? std::vector<KeyRow>{} : rows->second))
          << table;
    }
    EXPECT_EQ(Contents(), tables) << "the check changed a row";
    return check;
  }

  odbc::Connection other_;
};

TEST_P(CheckCommandTest, CountsAsTheRuleSaysWritesNothingAndARunThenSelectsWhatItCounted) {
  KeyTables tables = Broken();
  kri_test::WriteKeyTables(other_, tables);
  for (const IndexDefinition& index : IndexList) tables.try_emplace(std::string(index.TableName));
  const Check first = ExpectCheckOf(GetParam().data_source, tables);
  EXPECT_EQ(first.verdict,
            "A run would write 9 rows in 5 tables and repair 7 keys.\n"
            "Left 0 or null by a run, their source being 0 or null: tblDossierDbRelation (1), tblDossierRefTabs (1).\n"
            "Null keys left for a second run: tblDocument (1), tblDossierDbRelation (1), tblTreeItem (2).\n"
            "Null keys no run takes while a zero key's source is 0: tblDossierRefTabs (1).\n");
  EXPECT_THAT(first.err, Not(HasSubstr("warning")));

  // The run selects, table by table, exactly the rows the check said it would write.
  const Check check = RunCheck(GetParam().data_source);
  std::string error;
  const std::map<std::string, int> selected = SelectedByARun(GetParam().data_source, &error);
  ASSERT_EQ(error, "");
  ASSERT_EQ(selected.size(), IndexList.size());
  for (const auto& [table, rows] : selected) EXPECT_EQ(rows, check.lines.at(table).writes) << table;

  // After it, the null keys left behind.
  for (auto& [table, rows] : tables) rows = kri_test::RepairedOnce(rows);
  EXPECT_EQ(ExpectCheckOf(GetParam().data_source, tables).status, 10);

  // After a second run, nothing left that a run repairs: the rows whose
  // source is 0 or null, and a null key behind a zero key whose source is
  // 0. A nightly "--check || alert" stays quiet (exit 0); the warning says why.
  SelectedByARun(GetParam().data_source, &error);
  ASSERT_EQ(error, "");
  for (auto& [table, rows] : tables) rows = kri_test::RepairedOnce(rows);
  const Check last = ExpectCheckOf(GetParam().data_source, tables);
  EXPECT_EQ(last.status, 0);
  EXPECT_EQ(last.verdict,
            "A run would write 2 rows in 2 tables and repair 0 keys.\n"
            "Left 0 or null by a run, their source being 0 or null: tblDossierDbRelation (1), tblDossierRefTabs (1).\n"
            "Null keys no run takes while a zero key's source is 0: tblDossierRefTabs (1).\n");
  EXPECT_THAT(last.err, HasSubstr("\nKelvarinRepairIndexes: warning: no run repairs a key: every row a run would "
                                  "write keeps a key of 0 or null"))
      << last.err;
}

TEST_P(CheckCommandTest, ExitsWith0AndSaysSoWhenNothingNeedsRepair) {
  KeyTables tables;
  for (const IndexDefinition& index : IndexList) {
    tables[std::string(index.TableName)] = {{S("3"), S("3")}, {S("4"), S("40")}};
  }
  kri_test::WriteKeyTables(other_, tables);
  ExpectCheckOf(GetParam().data_source, tables);
  EXPECT_THAT(RunCheck(GetParam().data_source).out, HasSubstr("\nNothing to repair: a run would write no row.\n"));
}

// A user who may only SELECT: the check needs nothing more.
TEST_P(CheckCommandTest, WorksForAUserWhoMayOnlyRead) {
  const std::map<std::string, std::string> read_only = {{"postgresql", "KriPgReadOnly"},
                                                        {"mariadb", "KriMariaReadOnly"}};
  auto data_source = read_only.find(GetParam().name);
  if (data_source == read_only.end()) GTEST_SKIP() << "SQLite has no users";
  KeyTables tables = Broken();
  kri_test::WriteKeyTables(other_, tables);
  for (const IndexDefinition& index : IndexList) tables.try_emplace(std::string(index.TableName));
  ExpectCheckOf(data_source->second, tables);

  // The same user's run is refused at its first write, by the server: the user is what the test says.
  std::string error;
  SelectedByARun(data_source->second, &error);
  EXPECT_THAT(error, HasSubstr("tblDocument"));
  EXPECT_EQ(Contents(), tables);
}

// A missing fifth table: the check fails there as a run would, with the
// run's kind of report on standard error, after the four tables it counted.
TEST_P(CheckCommandTest, AMissingTableEndsItWithTheFailureReportAndExit1) {
  KeyTables tables = Broken();
  kri_test::WriteKeyTables(other_, tables);
  kri_test::DropTable(other_, "tblDossierRelations");
  const Check check = RunCheck(GetParam().data_source);
  EXPECT_EQ(check.status, 1);
  EXPECT_EQ(check.tables, (std::vector<std::string>{"tblDocument", "tblDossierDbRelation", "tbldossierReference",
                                                     "tblDossierRefTabs"}))
      << check.out;
  EXPECT_THAT(check.out, Not(HasSubstr("A run would write")));
  EXPECT_THAT(check.err, HasSubstr("The check was stopped by an error.\n\n"
                                   "This happened in table 5 of 11 (tblDossierRelations), while counting the keys.\n"))
      << check.err;
  EXPECT_THAT(check.err, HasSubstr("What to do: A table or column that the program repairs does not exist"));
  EXPECT_THAT(check.err, HasSubstr("The check writes nothing"));

  std::string error;
  const std::map<std::string, int> selected = SelectedByARun(GetParam().data_source, &error);
  EXPECT_THAT(error, HasSubstr("tblDossierRelations")) << "a run fails at the same table";
  EXPECT_EQ(selected.size(), 5u);
}

// Where the key column holds text, each engine makes its own of "= 0"
// ('00', ' 0', 'x' equal 0 on MariaDB; only '0' on SQLite; PostgreSQL
// refuses to compare): the check counts what the run's selection holds,
// or fails where the run does.
TEST_P(CheckCommandTest, ATextKeyColumnIsCountedAsTheRunSelectsIt) {
  KeyTables tables{{"tblDocument",
                    {{S("1"), S("0")}, {S("2"), S("00")}, {S("3"), S(" 0")}, {S("4"), S("x")}, {S("5"), kNull}}},
                   {"tblTree", {{S("1"), kNull}, {S("2"), S("12")}}}};
  kri_test::CreateIndexTables(other_, "VARCHAR(20)", ", Seq INTEGER NOT NULL");
  for (const auto& [table, rows] : tables) {
    const IndexDefinition& index = kri_test::IndexOf(table);
    int seq = 0;
    for (const KeyRow& row : rows) {
      kri_test::Execute(other_, "INSERT INTO " + table + " (" + std::string(index.SourceColumn) + ", " +
                                    std::string(index.KeyColumn) + ", Seq) VALUES ('" + *row.source + "', " +
                                    (row.key ? "'" + *row.key + "'" : "NULL") + ", " + std::to_string(++seq) + ")");
    }
  }
  const Check check = RunCheck(GetParam().data_source);
  std::string error;
  const std::map<std::string, int> selected = SelectedByARun(GetParam().data_source, &error);
  if (check.status == 1) {
    EXPECT_THAT(check.err, HasSubstr("(tblDocument)")) << check.err;
    EXPECT_THAT(error, HasSubstr("tblDocument")) << "the run fails where the check did";
    EXPECT_EQ(selected.size(), 1u);
    return;
  }
  EXPECT_EQ(check.status, 10) << check.err;
  ASSERT_EQ(check.tables.size(), IndexList.size()) << check.out;
  for (const auto& [table, rows] : selected) EXPECT_EQ(rows, check.lines.at(table).writes) << table;
  EXPECT_EQ(check.lines.at("tblTree").writes, 1);
}

INSTANTIATE_TEST_SUITE_P(Engines, CheckCommandTest, testing::ValuesIn(kri_test::TestDataSources()),
                         [](const testing::TestParamInfo<kri_test::Engine>& info) {
                           return kri_test::EngineTestName(info.param);
                         });

}  // namespace
