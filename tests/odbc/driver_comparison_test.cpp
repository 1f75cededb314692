// How the layer binds parameters so that each driver finds the row it
// writes, and what it says when a write matches no row: on the three real
// drivers, with a second connection as another user.

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "database.h"
#include "detail/connection_state.h"
#include "odbc/error.h"
#include "odbc/recordset.h"

namespace {

using kri_test::Execute;
using kri_test::OpenSelection;
using kri_test::QueryValue;
using kri_test::S;

class DriverComparisonTest : public testing::TestWithParam<kri_test::Engine> {
 protected:
  void SetUp() override {
    kri_test::OpenTestDatabase(db_, GetParam());
    kri_test::OpenTestDatabase(other_, GetParam());
  }
  void TearDown() override { kri_test::DropTable(other_, "tblCompare"); }

  const std::string& engine() const { return GetParam().name; }

  odbc::Connection db_;
  odbc::Connection other_;
};

// Each of the three drivers compares a 64-bit SQL_C_SBIGINT parameter
// exactly: the probe keeps the binding the writes are fastest with.
TEST_P(DriverComparisonTest, TheProbeFindsThatSqlCSbigintComparesExactly) {
  const odbc::detail::DriverProfile& driver = odbc::detail::StateOf(db_).driver;
  EXPECT_TRUE(driver.bigint);
  EXPECT_TRUE(driver.bigint_compares) << driver.Description();
  EXPECT_EQ(driver.digits_type, SQL_BIGINT);
}

// The DBMS version is the server's own spelling ("15.20", where psqlODBC
// tells "15.0.20").
TEST_P(DriverComparisonTest, TheDbmsVersionIsAsTheServerSpellsIt) {
  const std::string query = engine() == "postgresql" ? "SHOW server_version"
                            : engine() == "mariadb"  ? "SELECT VERSION()"
                                                     : "SELECT sqlite_version()";
  const std::string answer = QueryValue(other_, query).value_or("");
  const std::string version = db_.Driver().dbms_version;
  ASSERT_FALSE(version.empty());
  EXPECT_EQ(answer.substr(0, version.size()), version) << answer;
  EXPECT_TRUE(answer.size() == version.size() || !std::isdigit(static_cast<unsigned char>(answer[version.size()])))
      << version << " is not all of " << answer;
}

// A write that matches no row although nobody changed the row is not taken
// for another user's change: a text holding a NUL byte, which the SQLite
// and MariaDB drivers read only up to that byte, so that the row is not
// found by it. Where the driver does find it (PostgreSQL's bytea), the row
// is written exactly.
TEST_P(DriverComparisonTest, ARowTheDriverDoesNotFindByItsValuesIsNoConflict) {
  const std::string text = engine() == "mariadb" ? "VARCHAR(20)" : engine() == "postgresql" ? "BYTEA" : "TEXT";
  kri_test::DropTable(other_, "tblCompare");
  Execute(other_, "CREATE TABLE tblCompare (Id INTEGER NOT NULL PRIMARY KEY, Src " + text + ", K " + text + ")");
  const std::string literal = engine() == "mariadb"      ? "CONCAT('a', CHAR(0), 'b')"
                              : engine() == "postgresql" ? "decode('610062', 'hex')"
                                                         : "'a' || char(0) || 'b'";
  Execute(other_, "INSERT INTO tblCompare (Id, Src, K) VALUES (1, " + literal + ", NULL)");
  odbc::Recordset records;
  OpenSelection(records, "select Id,Src,K from tblCompare Where K IS NULL  ", db_);
  ASSERT_EQ(records.RecordCount(), 1);
  records.Fields().Item("K").SetValue(records.Fields().Item("Src"));
  try {
    records.Update();
    EXPECT_EQ(QueryValue(other_, "SELECT COUNT(*) FROM tblCompare WHERE K = Src"), S("1"));
  } catch (const odbc::Error& e) {
    EXPECT_EQ(e.kind(), odbc::Error::Kind::kRowNotMatched) << e.what();
    const std::string what = e.what();
    EXPECT_NE(what.find("did not find the row by the values it was given"), std::string::npos) << what;
    EXPECT_NE(what.find("SQL_C_"), std::string::npos) << "names no parameter types: " << what;
    EXPECT_NE(what.find("driver "), std::string::npos) << "names no driver: " << what;
    EXPECT_EQ(e.row(), "Id = 1");
    EXPECT_EQ(QueryValue(other_, "SELECT COUNT(*) FROM tblCompare WHERE K IS NULL"), S("1")) << "the row was written";
  }
}

// Another user's change between the read and the write is still a conflict,
// on every engine, whichever column it changed, and so is a row deleted.
TEST_P(DriverComparisonTest, AnotherUsersChangeIsStillAConflict) {
  const char* const changes[] = {
      "UPDATE tblCompare SET Src = 6 WHERE Id = 1",
      "UPDATE tblCompare SET K = 9 WHERE Id = 1",
      "DELETE FROM tblCompare WHERE Id = 1",
  };
  for (const char* change : changes) {
    SCOPED_TRACE(change);
    kri_test::DropTable(other_, "tblCompare");
    Execute(other_, "CREATE TABLE tblCompare (Id BIGINT NOT NULL PRIMARY KEY, Src BIGINT, K BIGINT)");
    Execute(other_, "INSERT INTO tblCompare (Id, Src, K) VALUES (1, 9007199254740993, 0)");
    odbc::Recordset records;
    OpenSelection(records, "select Id,Src,K from tblCompare Where K = 0  ", db_);
    Execute(other_, change);
    records.Fields().Item("K").SetValue(records.Fields().Item("Src"));
    try {
      records.Update();
      ADD_FAILURE() << "Update overwrote another user's change";
    } catch (const odbc::Error& e) {
      EXPECT_EQ(e.kind(), odbc::Error::Kind::kConflict) << e.what();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, DriverComparisonTest, testing::ValuesIn(kri_test::TestEngines()),
                         [](const auto& info) { return kri_test::EngineTestName(info.param); });

}  // namespace
