// An engine that speaks PostgreSQL's protocol without being PostgreSQL:
// HSQLDB's server through psqlODBC (scripts/servers.sh), which calls itself
// "PostgreSQL 8.3.1" and has no SET LOCAL. The layer bounds every wait on
// PostgreSQL by SET LOCAL in its own transactions: where the engine refuses
// that, it is refused once connected, before anything is read or written,
// with a report that names what failed and the engine as it calls itself,
// never as a failed connect, and with no advice that would be about
// something else.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "database.h"
#include "odbc/recordset.h"
#include "odbc/error.h"
#include "shared/error_kinds.h"

namespace {

TEST(PgProtocolEngineTest, AnEngineWithoutSetLocalIsRefusedOnceConnectedNamingWhatFailed) {
  bool postgresql = false;
  for (const kri_test::Engine& engine : kri_test::TestEngines()) postgresql |= engine.name == "postgresql";
  if (!postgresql) GTEST_SKIP() << "no PostgreSQL driver";
  odbc::Connection connection;
  try {
    connection.Open("KriHsqldb", "", "");
    FAIL() << "the connection opened without its bounded transaction";
  } catch (const odbc::Error& e) {
    const std::string text = e.what();
    if (text.find("kri-test-absent") != std::string::npos) GTEST_SKIP() << "HSQLDB is not installed: " << text;
    EXPECT_FALSE(e.at_connect()) << text;
    EXPECT_EQ(e.kind(), odbc::Error::Kind::kOther) << ui::KindName(e.kind()) << ": " << text;
    EXPECT_EQ(ui::KindAdvice(e.kind(), false, false), "");
    EXPECT_NE(text.find("SET LOCAL"), std::string::npos) << text;
    EXPECT_NE(text.find("calls itself PostgreSQL 8.3"), std::string::npos) << text;
    EXPECT_NE(text.find("nothing was done"), std::string::npos) << text;
  }
  EXPECT_FALSE(connection.IsOpen());
}

// ctid is used where the table has it, not because the server calls itself
// PostgreSQL: a view over a table without a key has none, and its rows are
// told apart by their values, written exactly. The refused look-up leaves
// the read's transaction, and its bounds, as they were.
TEST(PgProtocolEngineTest, AViewWithoutTupleIdsIsRepairedByTheValuesItHolds) {
  const auto engines = kri_test::TestEngines();
  const auto pg = std::find_if(engines.begin(), engines.end(), [](const auto& e) { return e.name == "postgresql"; });
  if (pg == engines.end()) GTEST_SKIP() << "no PostgreSQL driver";
  odbc::Connection db, other;
  kri_test::OpenTestDatabase(db, *pg);
  kri_test::OpenTestDatabase(other, *pg);
  kri_test::Execute(other, "DROP VIEW IF EXISTS vNoTupleIds");
  kri_test::DropTable(other, "tblNoTupleIds");
  kri_test::Execute(other, "CREATE TABLE tblNoTupleIds (Src BIGINT, K BIGINT)");
  kri_test::Execute(other, "INSERT INTO tblNoTupleIds VALUES (9007199254740993, 0), (-5, 0), (7, 1)");
  kri_test::Execute(other, "CREATE VIEW vNoTupleIds AS SELECT Src, K FROM tblNoTupleIds");

  struct Case {
    const char* selection;
    bool values;
  };
  for (const Case& c : {Case{"select Src,K from tblNoTupleIds Where K = 0", false},
                        Case{"select Src,K from vNoTupleIds Where K = 0", true}}) {
    SCOPED_TRACE(c.selection);
    kri_test::Execute(other, "UPDATE tblNoTupleIds SET K = 0 WHERE K <> 1");
    odbc::Recordset records;
    kri_test::OpenSelection(records, c.selection, db);
    EXPECT_EQ(records.IdentityIsValues(), c.values);
    if (!c.values) {
      EXPECT_EQ(records.IdentityColumns().at(0), "ctid");
    }
    EXPECT_EQ(kri_test::RepairAll(records, "K", "Src"), 2);
    records.Close();
    EXPECT_EQ(kri_test::QueryValue(other, "SELECT COUNT(*) FROM tblNoTupleIds WHERE K = Src"), kri_test::S("2"));
    EXPECT_EQ(kri_test::QueryValue(other, "SELECT COUNT(*) FROM tblNoTupleIds WHERE K = 1 AND Src = 7"),
              kri_test::S("1"));
  }
  kri_test::Execute(other, "DROP VIEW vNoTupleIds");
  kri_test::DropTable(other, "tblNoTupleIds");
}

}  // namespace
