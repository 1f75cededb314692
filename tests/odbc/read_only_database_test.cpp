// A database, or an account, that may not be written to: a SQLite file the
// driver opens read-only, a PostgreSQL user whose every transaction is
// read-only (default_transaction_read_only, as on a standby), and users of
// PostgreSQL and MariaDB who may only SELECT. A check reads it as any other;
// a write is refused before any row is changed, as a refusal of writing,
// with the advice that says so.

#include <gtest/gtest.h>

#include <string>

#include "database.h"
#include "odbc/error.h"
#include "odbc/recordset.h"
#include "shared/error_kinds.h"

namespace {

using kri_test::Execute;

struct ReadOnlyCase {
  const char* name;
  const char* engine;
  const char* owner;      // the data source that makes the table
  const char* read_only;  // the data source that may not write it
};

void PrintTo(const ReadOnlyCase& c, std::ostream* out) { *out << c.name; }

class ReadOnlyDatabaseTest : public testing::TestWithParam<ReadOnlyCase> {
 protected:
  void SetUp() override {
    bool present = false;
    for (const kri_test::Engine& engine : kri_test::TestEngines()) present |= engine.name == GetParam().engine;
    if (!present) GTEST_SKIP() << "no " << GetParam().engine;
    kri_test::OpenTestDatabase(owner_, {GetParam().engine, GetParam().owner});
    kri_test::DropTable(owner_, "tblReadOnly");
    Execute(owner_, "CREATE TABLE tblReadOnly (Id INTEGER NOT NULL PRIMARY KEY, DocId INTEGER)");
    Execute(owner_, "INSERT INTO tblReadOnly (Id, DocId) VALUES (1, 0), (2, 0), (3, 0)");
  }
  void TearDown() override {
    if (owner_.IsOpen()) kri_test::DropTable(owner_, "tblReadOnly");
  }
  odbc::Connection owner_;
};

TEST_P(ReadOnlyDatabaseTest, IsReadByACheckAndRefusedBeforeARowIsWritten) {
  const char* selection = "select Id,DocId from tblReadOnly Where DocId = 0  ";
  {
    odbc::Connection check;
    check.Open(GetParam().read_only, "", "");
    check.RequestReadOnly();
    odbc::Recordset records;
    kri_test::OpenSelection(records, selection, check);
    EXPECT_EQ(records.RecordCount(), 3);
  }
  odbc::Connection run;
  run.Open(GetParam().read_only, "", "");
  odbc::Recordset records;
  kri_test::OpenSelection(records, selection, run);
  ASSERT_EQ(records.RecordCount(), 3);
  try {
    kri_test::RepairAll(records, "DocId", "Id");
    FAIL() << "the write went through";
  } catch (const odbc::Error& e) {
    EXPECT_EQ(e.kind(), odbc::Error::Kind::kReadOnly) << ui::KindName(e.kind()) << ": " << e.what();
    EXPECT_NE(ui::KindAdvice(e.kind(), false, false).find("is read-only"), std::string::npos);
  }
  EXPECT_EQ(kri_test::QueryValue(owner_, "SELECT COUNT(*) FROM tblReadOnly WHERE DocId = 0"), kri_test::S("3"));
}

INSTANTIATE_TEST_SUITE_P(
    ReadOnly, ReadOnlyDatabaseTest,
    testing::Values(ReadOnlyCase{"SqliteFileOpenedReadOnly", "sqlite", "KriSqlite", "KriSqliteReadOnly"},
                    ReadOnlyCase{"PostgresqlReadOnlyTransactions", "postgresql", "KriPg", "KriPgReadOnlyDefault"},
                    ReadOnlyCase{"PostgresqlUserWhoMayOnlyRead", "postgresql", "KriPg", "KriPgReadOnly"},
                    ReadOnlyCase{"MariadbUserWhoMayOnlyRead", "mariadb", "KriMaria", "KriMariaReadOnly"}),
    [](const testing::TestParamInfo<ReadOnlyCase>& info) { return std::string(info.param.name); });

}  // namespace
