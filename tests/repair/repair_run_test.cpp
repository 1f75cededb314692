// Whole repair runs through RunRepair on real databases (SQLite, PostgreSQL
// and MariaDB through their ODBC drivers), with the Kelvarin schema's eleven
// tables.

#include "repair/repair_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "odbc/error.h"
#include "database.h"
#include "kelvarin_tables.h"
#include "recording_view.h"

namespace {

using kri_test::Row;

using kri_test::S;
using kri_test::kNull;

// A row of a Kelvarin table as (source, key); for the tables keyed by Id the
// source is the primary key.
struct KeyRow {
  std::optional<std::string> source;
  std::optional<std::string> key;
  bool operator==(const KeyRow&) const = default;
};
using Table = std::vector<KeyRow>;

std::string Sql(const std::optional<std::string>& value) { return value ? *value : "NULL"; }

using kri_test::KelvarinTable;
using kri_test::kKelvarinTables;

// The tables as the run must take them: written out, not the program's list.
const KelvarinTable& IndexOf(std::string_view table) {
  return *std::find_if(kKelvarinTables.begin(), kKelvarinTables.end(),
                       [&](const KelvarinTable& t) { return t.table == table; });
}

// How many rows a run selects in a table: its zero keys or, if none, its null keys.
int SelectedRows(const Table& table) {
  auto zeros = std::count_if(table.begin(), table.end(), [](const KeyRow& r) { return r.key == "0"; });
  auto nulls = std::count_if(table.begin(), table.end(), [](const KeyRow& r) { return !r.key; });
  return static_cast<int>(zeros > 0 ? zeros : nulls);
}

class RepairRunTest : public testing::TestWithParam<kri_test::Engine> {
 protected:
  void SetUp() override {
    kri_test::OpenOtherUser(other_, GetParam());
    settings_.DataSource = GetParam().data_source;
  }

  // Creates the eleven tables with rows; tables not in rows are left empty.
  void CreateSchema(const std::map<std::string, Table>& rows) {
    kri_test::CreateIndexTables(other_, "INTEGER", ", Seq INTEGER NOT NULL");
    for (const KelvarinTable& index : kKelvarinTables) {
      const std::string table(index.table), source(index.source), key(index.key);
      auto found = rows.find(table);
      if (found == rows.end()) continue;
      int seq = 0;
      for (const KeyRow& row : found->second) {
        kri_test::Execute(other_, "INSERT INTO " + table + " (" + source + ", " + key + ", Seq) VALUES (" +
                                      Sql(row.source) + ", " + Sql(row.key) + ", " + std::to_string(++seq) + ")");
      }
    }
  }

  Table Contents(const KelvarinTable& index) {
    Table table;
    for (const Row& row : kri_test::Query(other_, std::string("SELECT ") + index.source + ", " + index.key +
                                                      " FROM " + index.table + " ORDER BY Seq")) {
      table.push_back({row[0], row[1]});
    }
    return table;
  }
  std::map<std::string, Table> AllContents() {
    std::map<std::string, Table> all;
    for (const KelvarinTable& index : kKelvarinTables) all[index.table] = Contents(index);
    return all;
  }

  odbc::Connection other_;
  ConnectionSettings settings_;
};

// What each table holds before the first run, after it, and after a second.
struct Expectation {
  Table before, after_first, after_second;
};

std::map<std::string, Expectation> BrokenDatabase() {
  std::map<std::string, Expectation> expected = {
      // Zero keys and null keys: the first run repairs the zeros only.
      {"tblDocument",
       {{{S("1"), S("0")}, {S("2"), kNull}, {S("3"), S("0")}, {S("4"), S("44")}},
        {{S("1"), S("1")}, {S("2"), kNull}, {S("3"), S("3")}, {S("4"), S("44")}},
        {{S("1"), S("1")}, {S("2"), S("2")}, {S("3"), S("3")}, {S("4"), S("44")}}}},
      // The key takes DossierId; a null source writes null; repeated rows.
      {"tblDossierDbRelation",
       {{{S("5"), S("0")}, {S("5"), S("0")}, {kNull, S("0")}, {S("6"), kNull}, {S("7"), S("1")}},
        {{S("5"), S("5")}, {S("5"), S("5")}, {kNull, kNull}, {S("6"), kNull}, {S("7"), S("1")}},
        {{S("5"), S("5")}, {S("5"), S("5")}, {kNull, kNull}, {S("6"), S("6")}, {S("7"), S("1")}}}},
      // Only null keys: repaired by the first run.
      {"tbldossierReference",
       {{{S("1"), kNull}, {S("2"), kNull}, {S("3"), S("7")}},
        {{S("1"), S("1")}, {S("2"), S("2")}, {S("3"), S("7")}},
        {{S("1"), S("1")}, {S("2"), S("2")}, {S("3"), S("7")}}}},
      // A source of 0 writes 0 again, and keeps the null keys unselected.
      {"tblDossierRefTabs",
       {{{S("0"), S("0")}, {S("1"), kNull}, {S("2"), S("0")}},
        {{S("0"), S("0")}, {S("1"), kNull}, {S("2"), S("2")}},
        {{S("0"), S("0")}, {S("1"), kNull}, {S("2"), S("2")}}}},
      {"tblTreeItem",
       {{{S("8"), S("0")}, {S("9"), kNull}}, {{S("8"), S("8")}, {S("9"), kNull}}, {{S("8"), S("8")}, {S("9"), S("9")}}}},
  };
  // The other tables: a zero key each, and for some a null key behind it.
  for (const char* table : {"tblDossierRelations", "tbldossierTypes", "tblscreenSettings"}) {
    expected[table] = {{{S("11"), S("0")}, {S("12"), S("5")}},
                       {{S("11"), S("11")}, {S("12"), S("5")}},
                       {{S("11"), S("11")}, {S("12"), S("5")}}};
  }
  for (const char* table : {"tblDossierTabs", "tblScreens", "tblTree"}) {
    expected[table] = {{{S("21"), kNull}, {S("22"), S("0")}},
                       {{S("21"), kNull}, {S("22"), S("22")}},
                       {{S("21"), S("21")}, {S("22"), S("22")}}};
  }
  return expected;
}

TEST_P(RepairRunTest, RepairsZeroKeysFirstAndNullKeysOnALaterRun) {
  std::map<std::string, Expectation> expected = BrokenDatabase();
  std::map<std::string, Table> before;
  for (auto& [table, e] : expected) before[table] = e.before;
  CreateSchema(before);

  RecordingView first;
  RunRepair(settings_, first);
  for (auto& [table, e] : expected) EXPECT_EQ(Contents(IndexOf(table)), e.after_first) << table;

  // The view saw each table in list order, with a range of its selected rows.
  std::vector<std::string> calls;
  for (const KelvarinTable& index : kKelvarinTables) {
    for (const char* call : {"Show", "Reset", "Pump"}) {
      calls.push_back(call == std::string("Show") ? "Show " + std::string(index.table) : call);
    }
    auto found = expected.find(index.table);
    const int rows = found == expected.end() ? 0 : SelectedRows(found->second.before);
    if (rows > 0) calls.push_back("Range " + std::to_string(rows));
    for (int i = 0; i < rows; ++i) calls.push_back("Advance");
  }
  for (const char* call : {"Show Alles afgehandeld", "Reset", "Pump"}) calls.push_back(call);
  EXPECT_EQ(first.calls, calls);

  RecordingView second;
  RunRepair(settings_, second);
  for (auto& [table, e] : expected) EXPECT_EQ(Contents(IndexOf(table)), e.after_second) << table;
  EXPECT_EQ(second.calls.back(), "Pump");
  EXPECT_EQ(second.calls[second.calls.size() - 3], "Show Alles afgehandeld");
}

TEST_P(RepairRunTest, DatabaseWithoutBrokenKeysIsLeftAsItIs) {
  std::map<std::string, Table> rows;
  for (const KelvarinTable& index : kKelvarinTables) rows[index.table] = {{S("3"), S("3")}, {S("4"), S("40")}};
  CreateSchema(rows);
  RecordingView view;
  RunRepair(settings_, view);
  EXPECT_EQ(AllContents(), rows);
  EXPECT_EQ(std::count(view.calls.begin(), view.calls.end(), "Advance"), 0);
  EXPECT_EQ(view.calls.size(), 3 * (kKelvarinTables.size() + 1));
  EXPECT_EQ(view.calls[view.calls.size() - 3], "Show Alles afgehandeld");
}

// The fifth table fails on its third row (a constraint refuses the write):
// the rows before stay saved, and the tables after are not touched.
TEST_P(RepairRunTest, ErrorInTheFifthTableKeepsWhatWasSavedAndTouchesNothingAfter) {
  std::map<std::string, Table> rows;
  for (const KelvarinTable& index : kKelvarinTables) {
    rows[index.table] = {{S("1"), S("0")}, {S("2"), S("0")}, {S("3"), S("0")}, {S("4"), S("0")}};
  }
  CreateSchema(rows);
  kri_test::DropTable(other_, "tblDossierRelations");
  kri_test::Execute(other_, "CREATE TABLE tblDossierRelations (Id INTEGER NOT NULL PRIMARY KEY, RelId INTEGER "
                            "CHECK (RelId <> 3), Seq INTEGER NOT NULL)");
  for (int id = 1; id <= 4; ++id) {
    kri_test::Execute(other_, "INSERT INTO tblDossierRelations VALUES (" + std::to_string(id) + ", 0, " + std::to_string(id) + ")");
  }

  RecordingView view;
  try {
    RunRepair(settings_, view);
    FAIL() << "the run went on past the failing table";
  } catch (const odbc::Error& e) {
    EXPECT_NE(std::string(e.what()).find("tblDossierRelations"), std::string::npos) << e.what();
    EXPECT_EQ(e.sqlstate().size(), 5u) << e.what();
    EXPECT_EQ(e.kind(), odbc::Error::Kind::kConstraint) << e.what();
  }
  for (std::size_t i = 0; i < kKelvarinTables.size(); ++i) {
    const KelvarinTable& index = kKelvarinTables[i];
    const Table repaired{{S("1"), S("1")}, {S("2"), S("2")}, {S("3"), S("3")}, {S("4"), S("4")}};
    const Table partly{{S("1"), S("1")}, {S("2"), S("2")}, {S("3"), S("0")}, {S("4"), S("0")}};
    EXPECT_EQ(Contents(index), i < 4 ? repaired : i == 4 ? partly : rows[index.table]) << index.table;
  }
  EXPECT_EQ(std::count(view.calls.begin(), view.calls.end(), "Show Alles afgehandeld"), 0);
  EXPECT_EQ(view.calls.back(), "Advance") << "the error left the run as the third row was written";
}

struct InexactCase {
  const char* what;
  const char* engines;  // where the engine would store another value than the source's
  const char* source_type;
  const char* key_type;
  const char* good_source;  // a first row, repaired exactly
  const char* bad_source;   // the second row, whose value the key cannot hold
  const char* says;         // part of the error: what the key would have held
  friend void PrintTo(const InexactCase& c, std::ostream* out) { *out << c.what; }
};

// Where the key column would hold another value than its source's (a
// server rounds a decimal to the key's scale, SQLite converts by the key's
// declared type), the run stops at that row with an error that names it:
// the rows before stay repaired, that row keeps its broken key, and the
// tables after are not touched.
TEST_P(RepairRunTest, AKeyThatWouldNotHoldItsSourceExactlyStopsTheRunAtThatRow) {
  const InexactCase cases[] = {
      {"DecimalRoundedToTheKeysScale", "postgresql mariadb", "NUMERIC(6,3)", "DECIMAL(5,2)", "1.230", "1.234", "1.23"},
      {"DecimalRoundedPastTheKeysPrecision", "postgresql mariadb", "NUMERIC(6,3)", "DECIMAL(5,2)", "12.5", "999.995",
       "1000.00"},
      {"DecimalIntoAnIntegerKey", "postgresql mariadb", "NUMERIC(4,1)", "INTEGER", "2.0", "2.5", "2.5"},
      {"IntegerIntoARealKeyBeyondItsPrecision", "sqlite", "INTEGER", "REAL", "9007199254740992", "9007199254740993",
       "9007199254740992"},
      {"TextWithLeadingZerosIntoAnIntegerKey", "sqlite", "TEXT", "INTEGER", "'12'", "'007'", "integer 7"},
      {"TextWithBlanksIntoAnIntegerKey", "sqlite", "TEXT", "INTEGER", "'12'", "' 12 '", "integer 12"},
      {"TextOfARealIntoAnIntegerKey", "sqlite", "TEXT", "INTEGER", "'-5'", "'12.0000000000000001'", "integer 12"},
      {"TextBeyond64BitsIntoAnIntegerKey", "sqlite", "TEXT", "INTEGER", "'9223372036854775807'",
       "'9223372036854775808'", "real 9.2233720368547758e+18"},
  };
  for (const InexactCase& c : cases) {
    if ((std::string(c.engines) + " ").find(GetParam().name + " ") == std::string::npos) continue;
    SCOPED_TRACE(c.what);
    CreateSchema({{"tblScreens", {{S("1"), S("0")}}}});
    kri_test::DropTable(other_, "tblDossierDbRelation");
    kri_test::Execute(other_, std::string("CREATE TABLE tblDossierDbRelation (DossierId ") + c.source_type +
                                  ", DbRelId " + c.key_type + ", Seq INTEGER NOT NULL)");
    kri_test::Execute(other_, std::string("INSERT INTO tblDossierDbRelation VALUES (") + c.good_source + ", 0, 1), (" +
                                  c.bad_source + ", 0, 2)");

    RecordingView view;
    try {
      RunRepair(settings_, view);
      ADD_FAILURE() << "the run went on past the row";
    } catch (const odbc::Error& e) {
      const std::string text = e.what();
      EXPECT_EQ(e.kind(), odbc::Error::Kind::kInexactValue) << text;
      EXPECT_NE(text.find("tblDossierDbRelation"), std::string::npos) << text;
      EXPECT_NE(text.find(c.says), std::string::npos) << text;
    }
    EXPECT_EQ(kri_test::QueryValue(other_, "SELECT COUNT(*) FROM tblDossierDbRelation WHERE Seq = 1 AND DbRelId = "
                                           "DossierId"),
              S("1"))
        << "the row before is repaired";
    EXPECT_EQ(kri_test::QueryValue(other_, "SELECT COUNT(*) FROM tblDossierDbRelation WHERE Seq = 2 AND DbRelId = 0"),
              S("1"))
        << "the row keeps its broken key";
    EXPECT_EQ(kri_test::QueryValue(other_, "SELECT ScreenId FROM tblScreens"), S("0")) << "a later table was touched";
    EXPECT_EQ(std::count(view.calls.begin(), view.calls.end(), "Show Alles afgehandeld"), 0);
  }
}

TEST_P(RepairRunTest, FailedOpenShowsNothing) {
  for (const char* source : {"KriNoSuchSource", GetParam().name == "postgresql" ? "KriPgDown" : GetParam().name == "mariadb" ? "KriMariaDown" : "KriNoSuchSource"}) {
    SCOPED_TRACE(source);
    settings_.DataSource = source;
    RecordingView view;
    EXPECT_THROW(RunRepair(settings_, view), odbc::Error);
    EXPECT_TRUE(view.calls.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, RepairRunTest, testing::ValuesIn(kri_test::TestDataSources()),
                         [](const auto& info) { return kri_test::EngineTestName(info.param); });

}  // namespace
