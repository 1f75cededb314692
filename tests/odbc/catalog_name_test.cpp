// A table's name as the catalog functions are given it: folded as the
// engine stores names.

#include <gtest/gtest.h>

#include <string>

#include "detail/connection_state.h"
#include "detail/row_identity.h"

namespace {

using Engine = odbc::detail::ConnectionState::Engine;

TEST(CatalogNameTest, IsFoldedAsTheEngineStoresNames) {
  struct Case {
    Engine engine;
    SQLUSMALLINT identifier_case;  // as the driver told it; 0: not told
    bool server_folds;             // MariaDB's lower_case_table_names other than 0
    const char* written;
    const char* schema;
    const char* table;
    const char* table_as_written;  // where the server folds: the name as written, asked as well
  };
  const Case cases[] = {
      {Engine::kPostgreSql, 0, false, "tblDocument", "", "tbldocument", "tbldocument"},
      {Engine::kPostgreSql, 0, false, "\"tblDocument\"", "", "tblDocument", "tblDocument"},
      {Engine::kPostgreSql, 0, false, "Public.tblDocument", "public", "tbldocument", "tbldocument"},
      {Engine::kOther, SQL_IC_UPPER, false, "tblDocument", "", "TBLDOCUMENT", "TBLDOCUMENT"},
      {Engine::kMySql, SQL_IC_MIXED, false, "tblDocument", "", "tblDocument", "tblDocument"},
      {Engine::kMySql, SQL_IC_MIXED, false, "`tblDocument`", "", "tblDocument", "tblDocument"},
      // lower_case_table_names 1: every name in lower case, quoted or not.
      {Engine::kMySql, SQL_IC_MIXED, true, "tblDocument", "", "tbldocument", "tblDocument"},
      {Engine::kMySql, SQL_IC_MIXED, true, "`tblDocument`", "", "tbldocument", "tblDocument"},
      {Engine::kMySql, SQL_IC_MIXED, true, "Kelvarin.tblDocument", "kelvarin", "tbldocument", "tblDocument"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    odbc::detail::ConnectionState connection;
    connection.engine = c.engine;
    connection.driver.identifier_case = c.identifier_case;
    connection.table_names_fold_case = c.server_folds;
    const odbc::detail::CatalogName name = odbc::detail::CatalogNameOf(connection, c.written);
    EXPECT_EQ(name.schema, c.schema);
    EXPECT_EQ(name.table, c.table);
    EXPECT_EQ(odbc::detail::CatalogNameOf(connection, c.written, true).table, c.table_as_written);
  }
}

}  // namespace
