// Whole repair runs through drivers that lack what the tuned ones have: the
// test driver (tests/test_driver) forwards to the SQLite driver and takes
// away what its data source's profile says (W entry points, SQL_C_WCHAR,
// 2-byte wide characters, SQL_C_SBIGINT, catalog functions, honest column
// descriptions, readable diagnostics, SQLGetData beyond ODBC's base rules
// and blocks of rows). Each run either repairs every row
// exactly, 64-bit values, negatives, zeros and null sources included, or
// refuses before writing anything. And with a fault profile every ODBC
// call of a run fails in its turn: each failure is reported, and no row
// ever holds a wrong value.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "database.h"
#include "detail/connection_state.h"
#include "detail/row_identity.h"
#include "detail/select_statement.h"
#include "key_rows.h"
#include "odbc/error.h"
#include "recording_view.h"
#include "repair/index_list.h"
#include "repair/repair_run.h"

namespace {

using kri_test::Cell;
using kri_test::KeyRow;
using kri_test::KeyTables;
using kri_test::S;
using kri_test::Sql;
using Tables = KeyTables;

bool HaveTestDriver() {
  kri_test::LoadServersEnvironment();
  const char* shim = std::getenv("KRI_TEST_SHIM");
  return shim != nullptr && std::string(shim) == "1";
}

const Cell kNull;

// The seed: 64-bit sources beyond 2^31 and 2^53, both ends of the range,
// negatives, a source of 0, null sources, zero keys and null keys.
Tables Seed() {
  return {
      {"tblDocument", {{S("2147483653"), S("0")}, {S("9007199254740993"), S("0")}, {S("-7"), kNull}}},
      {"tblDossierDbRelation",
       {{S("9223372036854775807"), S("0")}, {kNull, S("0")}, {S("-9223372036854775808"), S("0")}, {S("5"), kNull}}},
      {"tbldossierReference", {{S("3"), kNull}, {S("-4"), kNull}}},
      {"tblDossierRefTabs", {{S("0"), S("0")}, {S("8"), S("8")}}},
      {"tblDossierRelations", {{S("4294967296"), S("0")}}},
      {"tblDossierTabs", {{S("-2147483649"), kNull}}},
      {"tbldossierTypes", {{S("1"), S("0")}, {S("2"), S("0")}}},
      {"tblScreens", {{S("11"), S("0")}}},
      {"tblscreenSettings", {{S("12"), kNull}, {S("13"), S("0")}}},
      {"tblTree", {{S("14"), S("0")}}},
      {"tblTreeItem", {{S("15"), kNull}, {S("16"), kNull}}},
  };
}

// The seed as one run leaves it.
Tables Repaired(Tables tables) {
  for (auto& entry : tables) entry.second = kri_test::RepairedOnce(entry.second);
  return tables;
}

void WriteSeed(odbc::Connection& direct, const Tables& tables, const std::string& type) {
  kri_test::WriteKeyTables(direct, tables, type);
}

Tables Contents(odbc::Connection& direct, const Tables& like) {
  Tables tables;
  for (const auto& entry : like) tables[entry.first] = kri_test::KeyTableContents(direct, entry.first);
  return tables;
}

std::string Describe(const Tables& tables) {
  std::string text;
  for (const auto& [name, rows] : tables) {
    text += name + ":";
    for (const KeyRow& row : rows) text += " (" + Sql(row.source) + ", " + Sql(row.key) + ")";
    text += "\n";
  }
  return text;
}

struct Profile {
  const char* data_source;
  // The columns' declared type. The SQLite driver describes INTEGER as a
  // 32-bit SQL_INTEGER; on an engine the program has no code for, the
  // layer takes that at its word and would refuse 64-bit values.
  const char* type = "INTEGER";
  friend void PrintTo(const Profile& p, std::ostream* out) { *out << p.data_source; }
};

class DriverProfileTest : public testing::TestWithParam<Profile> {
 protected:
  void SetUp() override {
    if (!HaveTestDriver()) GTEST_SKIP() << kri_test::NoTestDriverReason();
    // The same database through the plain SQLite driver, as another user.
    direct_.Open(std::string(GetParam().data_source) + "Direct", "", "");
  }
  odbc::Connection direct_;
};

TEST_P(DriverProfileTest, RepairsEveryRowExactlyOrRefusesBeforeWriting) {
  const Tables seed = Seed();
  WriteSeed(direct_, seed, GetParam().type);
  RecordingView view;
  try {
    RunRepair(ConnectionSettings{GetParam().data_source, "", ""}, view);
  } catch (const odbc::Error& e) {
    EXPECT_EQ(Contents(direct_, seed), seed) << "a refusing run wrote rows: " << e.what();
    ADD_FAILURE() << "refused: " << e.what();
    return;
  }
  EXPECT_EQ(Contents(direct_, seed), Repaired(seed)) << Describe(Contents(direct_, seed));
  EXPECT_EQ(view.calls[view.calls.size() - 3], "Show Alles afgehandeld");
}

TEST_P(DriverProfileTest, AMissingTableIsReportedAsMissing) {
  WriteSeed(direct_, Seed(), GetParam().type);
  kri_test::DropTable(direct_, "tblTreeItem");
  RecordingView view;
  try {
    RunRepair(ConnectionSettings{GetParam().data_source, "", ""}, view);
    ADD_FAILURE() << "the run went past a missing table";
  } catch (const odbc::Error& e) {
    EXPECT_EQ(e.kind(), odbc::Error::Kind::kNotFound) << e.what();
    EXPECT_NE(std::string(e.what()).find("tblTreeItem"), std::string::npos) << e.what();
    EXPECT_FALSE(e.driver().empty()) << "names no driver: " << e.what();
  }
}

// The probe proves how a driver compares integers, not just that they
// round-trip: where digits bound as SQL_BIGINT match no integer
// (bigint_as_text), the next type that compares exactly is kept.
TEST(IntegerComparisonProbeTest, KeepsTheFirstBindingThatComparesExactly) {
  if (!HaveTestDriver()) GTEST_SKIP() << kri_test::NoTestDriverReason();
  struct Case {
    const char* data_source;
    bool bigint_compares;
    SQLSMALLINT digits_type;
  };
  const Case cases[] = {
      {"KriShimPlain", true, SQL_BIGINT},
      {"KriShimNoBigint", false, SQL_BIGINT},
      {"KriShimBigintIgnored", false, SQL_BIGINT},
      {"KriShimBigintAsText", false, SQL_DECIMAL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data_source);
    odbc::Connection connection;
    connection.Open(c.data_source, "", "");
    const odbc::detail::DriverProfile& driver = odbc::detail::StateOf(connection).driver;
    EXPECT_EQ(driver.bigint_compares, c.bigint_compares);
    EXPECT_EQ(driver.digits_type, c.digits_type);
  }
}

// Through the driver that compares digits bound as SQL_BIGINT as text, a
// row another user changed after the read is still that user's change, and
// a row nobody changed is written exactly.
TEST(IntegerComparisonProbeTest, ThroughADriverThatComparesAsTextAConflictIsStillOne) {
  if (!HaveTestDriver()) GTEST_SKIP() << kri_test::NoTestDriverReason();
  odbc::Connection direct, shim;
  direct.Open("KriShimBigintAsTextDirect", "", "");
  shim.Open("KriShimBigintAsText", "", "");
  kri_test::DropTable(direct, "tblConflict");
  kri_test::Execute(direct, "CREATE TABLE tblConflict (Id INTEGER NOT NULL PRIMARY KEY, Src INTEGER, K INTEGER)");
  kri_test::Execute(direct, "INSERT INTO tblConflict VALUES (1, 9007199254740993, 0), (2, 5, 0)");
  odbc::Recordset records;
  kri_test::OpenSelection(records, "select Id,Src,K from tblConflict Where K = 0 ORDER BY Id", shim);
  kri_test::Execute(direct, "UPDATE tblConflict SET Src = 6 WHERE Id = 1");
  records.Fields().Item("K").SetValue(records.Fields().Item("Src"));
  try {
    records.Update();
    ADD_FAILURE() << "Update overwrote another user's change";
  } catch (const odbc::Error& e) {
    EXPECT_EQ(e.kind(), odbc::Error::Kind::kConflict) << e.what();
  }
  records.CancelUpdate();
  records.MoveNext();
  records.Fields().Item("K").SetValue(records.Fields().Item("Src"));
  records.Update();
  records.Close();
  EXPECT_EQ(kri_test::QueryValue(direct, "SELECT group_concat(quote(K), ',') FROM (SELECT K FROM tblConflict ORDER BY Id)"),
            S("0,5"));
  kri_test::DropTable(direct, "tblConflict");
}

// On an engine the program has no code for, rows are told apart by what
// standard ODBC offers, in this order: the primary key, a unique index whose
// columns hold no null (one that allows null does not tell rows apart), the
// driver's best row id, and last the values read. (The generic profile has
// no SQLPrimaryKeys: the SQLite driver's reports a unique index as the key.)
TEST(GenericEngineTest, RowsAreToldApartByUniqueIndexThenBestRowId) {
  if (!HaveTestDriver()) GTEST_SKIP() << kri_test::NoTestDriverReason();
  odbc::Connection direct, generic;
  direct.Open("KriShimGenericDirect", "", "");
  generic.Open("KriShimGeneric", "", "");
  struct Case {
    const char* create;
    odbc::detail::RowIdentity::Kind kind;
    const char* names;
    const char* update;  // the UPDATE a row is written with
  };
  const Case cases[] = {
      {"CREATE TABLE tblIdentity (Id BIGINT NOT NULL PRIMARY KEY, K BIGINT)",
       odbc::detail::RowIdentity::Kind::kUniqueKey, "Id", "UPDATE tblIdentity SET K=? WHERE Id = ? AND K = ?"},
      {"CREATE TABLE tblIdentity (Id BIGINT, U BIGINT NOT NULL UNIQUE, K BIGINT)",
       odbc::detail::RowIdentity::Kind::kUniqueKey, "\"U\"",
       "UPDATE tblIdentity SET K=? WHERE \"U\" = ? AND Id = ? AND K = ?"},
      // A unique index that allows null is passed over; the SQLite driver
      // then names its column as the best row id.
      {"CREATE TABLE tblIdentity (Id BIGINT, U BIGINT UNIQUE, K BIGINT)", odbc::detail::RowIdentity::Kind::kRowId,
       "\"U\"", "UPDATE tblIdentity SET K=? WHERE \"U\" = ? AND Id = ? AND K = ?"},
      {"CREATE TABLE tblIdentity (Id BIGINT, K BIGINT)", odbc::detail::RowIdentity::Kind::kRowId, "\"_ROWID_\"",
       "UPDATE tblIdentity SET K=? WHERE \"_ROWID_\" = ? AND Id = ? AND K = ?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.create);
    kri_test::DropTable(direct, "tblIdentity");
    kri_test::Execute(direct, c.create);
    const bool with_u = std::string(c.create).find(" U ") != std::string::npos;
    kri_test::Execute(direct, with_u ? "INSERT INTO tblIdentity VALUES (1, 9007199254740993, 0), (2, -5, 0)"
                                     : "INSERT INTO tblIdentity VALUES (1, 0), (2, 0)");
    std::string why;
    auto statement = odbc::detail::SelectStatement::Parse("select Id,K from tblIdentity Where K = 0  ", &why);
    const odbc::detail::RowIdentity identity =
        odbc::detail::FindRowIdentity(odbc::detail::StateOf(generic), *statement, {"Test", "", "", ""});
    EXPECT_EQ(identity.kind, c.kind);
    std::string names;
    for (const std::string& name : identity.where_names) names += (names.empty() ? "" : ",") + name;
    EXPECT_EQ(names, c.names);

    // A write that another user's change made fail shows the UPDATE.
    {
      odbc::Recordset records;
      kri_test::OpenSelection(records, "select Id,K from tblIdentity Where K = 0  ", generic);
      kri_test::Execute(direct, "UPDATE tblIdentity SET K = 7 WHERE Id = 1");
      records.Fields().Item("K").SetValue(records.Fields().Item("Id"));
      try {
        records.Update();
        ADD_FAILURE() << "Update overwrote another user's change";
      } catch (const odbc::Error& e) {
        EXPECT_EQ(e.statement(), c.update) << e.what();
      }
      kri_test::Execute(direct, "UPDATE tblIdentity SET K = 0 WHERE Id = 1");
    }

    // And the walk writes through it, every written row read back.
    odbc::Recordset records;
    kri_test::OpenSelection(records, "select Id,K from tblIdentity Where K = 0  ", generic);
    EXPECT_EQ(kri_test::RepairAll(records, "K", "Id"), 2);
    records.Close();
    EXPECT_EQ(kri_test::QueryValue(direct, "SELECT COUNT(*) FROM tblIdentity WHERE K = Id"), S("2"));
  }
  kri_test::DropTable(direct, "tblIdentity");
}

// A driver that keeps ODBC's base rules for SQLGetData alone (no
// SQL_GD_ANY_COLUMN or ANY_ORDER: SQLGetData of a column at or before the
// last bound one, or before the last one read, fails with 07009) and takes
// one row a fetch: the integer and real columns after a text column are
// read after it, in order, the ones before it bound; where every column is
// bound, the block of rows asked for is one row. Every value arrives as it
// is, nulls, 64-bit extremes and reals included, and the walk writes
// through it (each row read back: a DBMS the layer has no code for).
TEST(FetchRulesTest, ADriverWithOnlyTheBaseRulesForSqlGetDataReadsEveryValueAsItIs) {
  if (!HaveTestDriver()) GTEST_SKIP() << kri_test::NoTestDriverReason();
  odbc::Connection direct, strict;
  direct.Open("KriShimGetDataInOrderDirect", "", "");
  strict.Open("KriShimGetDataInOrder", "", "");
  kri_test::DropTable(direct, "tblFetch");
  kri_test::Execute(direct,
                    "CREATE TABLE tblFetch (Id BIGINT NOT NULL PRIMARY KEY, Title VARCHAR(20), Big BIGINT, Ratio DOUBLE, "
                    "K BIGINT)");
  kri_test::Execute(direct, "INSERT INTO tblFetch VALUES (1, 'a', 9007199254740993, 0.1, 0), (2, NULL, NULL, NULL, 0), "
                            "(3, 'c', -9223372036854775808, -2.5, 0), (4, 'd', 9223372036854775807, 1e300, 0)");
  const odbc::Value null;
  const std::vector<std::vector<odbc::Value>> rows = {
      {odbc::Value::FromText("a"), odbc::Value(std::int64_t{9007199254740993}), odbc::Value(0.1)},
      {null, null, null},
      {odbc::Value::FromText("c"), odbc::Value(std::numeric_limits<std::int64_t>::min()), odbc::Value(-2.5)},
      {odbc::Value::FromText("d"), odbc::Value(std::numeric_limits<std::int64_t>::max()), odbc::Value(1e300)},
  };
  const char* const selections[] = {
      "select Title,Big,Ratio,K from tblFetch Where K = 0 ORDER BY Id",  // nothing bound
      "select Big,Title,Ratio,K from tblFetch Where K = 0 ORDER BY Id",  // Big bound
      "select Big,Ratio,K from tblFetch Where K = 0 ORDER BY Id",        // all bound
  };
  for (const char* selection : selections) {
    SCOPED_TRACE(selection);
    odbc::Recordset records;
    kri_test::OpenSelection(records, selection, strict);
    ASSERT_EQ(records.RecordCount(), 4);
    const bool title = std::string(selection).find("Title") != std::string::npos;
    for (std::size_t row = 0; !records.Eof(); ++row) {
      SCOPED_TRACE("row " + std::to_string(row + 1));
      if (title) {
        EXPECT_EQ(records.Fields().Item("Title").Value(), rows[row][0]);
      }
      EXPECT_EQ(records.Fields().Item("Big").Value(), rows[row][1]);
      EXPECT_EQ(records.Fields().Item("Ratio").Value(), rows[row][2]);
      records.Fields().Item("K").SetValue(records.Fields().Item("Big"));
      records.MoveNext();
    }
    records.Close();
    EXPECT_EQ(kri_test::QueryValue(direct, "SELECT COUNT(*) FROM tblFetch WHERE K IS Big"), S("4"));
    kri_test::Execute(direct, "UPDATE tblFetch SET K = 0");
  }
  kri_test::DropTable(direct, "tblFetch");
}

// A row that the driver fails (row_error: the 300th of a result, 22003)
// fails the Open with the driver's error, whether it comes in a block of
// rows (every column bound; only its row status tells) or alone (beside a
// text column read with SQLGetData).
TEST(FetchRulesTest, ARowTheDriverFailsFailsTheOpenInABlockOrAlone) {
  if (!HaveTestDriver()) GTEST_SKIP() << kri_test::NoTestDriverReason();
  odbc::Connection direct, failing;
  direct.Open("KriShimRowErrorDirect", "", "");
  failing.Open("KriShimRowError", "", "");
  kri_test::DropTable(direct, "tblFetch");
  kri_test::Execute(direct, "CREATE TABLE tblFetch (Id INTEGER PRIMARY KEY, Title TEXT, K INTEGER)");
  kri_test::Execute(direct, "INSERT INTO tblFetch WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n "
                            "WHERE x < 600) SELECT x, 't', 0 FROM n");
  struct Case {
    const char* selection;
    const char* says;
  };
  const Case cases[] = {
      {"select Id,K from tblFetch Where K = 0  ", "(at row 300)"},
      {"select Id,Title,K from tblFetch Where K = 0  ", "in row 300 of the result"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selection);
    odbc::Recordset records;
    try {
      kri_test::OpenSelection(records, c.selection, failing);
      ADD_FAILURE() << "opened with " << records.RecordCount() << " rows";
    } catch (const odbc::Error& e) {
      EXPECT_EQ(e.sqlstate(), "22003") << e.what();
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
    EXPECT_FALSE(records.IsOpen());
  }
  kri_test::DropTable(direct, "tblFetch");
}

INSTANTIATE_TEST_SUITE_P(Profiles, DriverProfileTest,
                         testing::Values(Profile{"KriShimPlain"}, Profile{"KriShimAnsi"}, Profile{"KriShimNoWchar"},
                                         Profile{"KriShimWide4"}, Profile{"KriShimNoBigint"},
                                         Profile{"KriShimBigintIgnored"}, Profile{"KriShimNoCatalog"},
                                         Profile{"KriShimBigintAsInteger"}, Profile{"KriShimCodepage"},
                                         Profile{"KriShimCodepageAnsi"}, Profile{"KriShimBadSqlstate"},
                                         Profile{"KriShimGeneric", "BIGINT"},
                                         Profile{"KriShimGetDataInOrder", "BIGINT"},
                                         Profile{"KriShimBigintAsText"}),
                         [](const auto& info) { return std::string(info.param.data_source).substr(7); });

}  // namespace
