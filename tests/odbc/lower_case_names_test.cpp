// MariaDB with lower_case_table_names 1 (a server of this test's own,
// started so by scripts/servers.sh) stores table names in lower case: the
// table's primary key is still found, and rows are told apart by it.

#include <gtest/gtest.h>

#include <string>

#include "database.h"
#include "detail/connection_state.h"
#include "detail/row_identity.h"
#include "detail/select_statement.h"
#include "odbc/recordset.h"

namespace {

using kri_test::Execute;
using kri_test::QueryValue;
using kri_test::S;

TEST(LowerCaseTableNamesTest, MariadbFindsThePrimaryKeyOfATableStoredInLowerCase) {
  const auto engines = kri_test::TestEngines();
  const auto maria = std::find_if(engines.begin(), engines.end(), [](const auto& e) { return e.name == "mariadb"; });
  if (maria == engines.end()) GTEST_SKIP() << "MariaDB is not among the test engines";
  odbc::Connection db, other;
  kri_test::OpenTestDatabase(db, *maria);
  kri_test::OpenTestDatabase(other, *maria);
  // Without this setting the server could keep the name as written, and the look-ups below would
  // pass without meeting a folded name.
  ASSERT_EQ(QueryValue(other, "SELECT @@lower_case_table_names"), S("1")) << "not the server of this test's own";
  kri_test::DropTable(other, "tblLowerCase");
  Execute(other, "CREATE TABLE tblLowerCase (Id BIGINT NOT NULL PRIMARY KEY, Src BIGINT, K BIGINT)");
  // 9007199254740993 is 2^53+1, which a double rounds to 2^53, so a key that went through one
  // would show in the last count. Both rows start with K = 0, so the selection takes both and K
  // cannot tell them apart.
  Execute(other, "INSERT INTO tblLowerCase VALUES (1, 9007199254740993, 0), (2, -5, 0)");
  // BINARY compares byte for byte, so the count of 1 proves that the stored name is the folded
  // one, not merely one equal to it without regard to case.
  ASSERT_EQ(QueryValue(other, "SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_NAME = BINARY 'tbllowercase'"),
            S("1"));

  for (const char* written : {"tblLowerCase", "TBLLOWERCASE", "`tblLowerCase`"}) {
    SCOPED_TRACE(written);
    const std::string selection = std::string("select Src,K from ") + written + " Where K = 0  ";
    std::string why;
    auto statement = odbc::detail::SelectStatement::Parse(selection, &why);
    ASSERT_TRUE(statement) << why;
    const odbc::detail::RowIdentity identity =
        odbc::detail::FindRowIdentity(odbc::detail::StateOf(db), *statement, {"Test", "", "", ""});
    EXPECT_EQ(identity.kind, odbc::detail::RowIdentity::Kind::kPrimaryKey);
    // The key is Id alone, although the selection reads only Src and K: the identity has to come
    // from the table's key, not from the selected columns.
    ASSERT_EQ(identity.where_names.size(), 1u);
  }

  odbc::Recordset records;
  kri_test::OpenSelection(records, "select Src,K from tblLowerCase Where K = 0  ", db);
  EXPECT_EQ(records.IdentityIsValues(), false);
  EXPECT_EQ(kri_test::RepairAll(records, "K", "Src"), 2);
  records.Close();
  // Read over the second connection, so it counts what the repair really left in the table.
  EXPECT_EQ(QueryValue(other, "SELECT COUNT(*) FROM tblLowerCase WHERE K = Src"), S("2"));
  kri_test::DropTable(other, "tblLowerCase");
}

}  // namespace
