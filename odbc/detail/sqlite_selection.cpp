#include "detail/sqlite_selection.h"

#include "detail/text_transfer.h"

namespace odbc::detail {
namespace {

void SetAutocommit(const ConnectionState& connection, SQLULEN mode, const Context& context) {
  Check(SQLSetConnectAttr(connection.dbc.get(), SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(mode), 0),
        connection.dbc, context);
}

}  // namespace

ReadTransaction::ReadTransaction(const ConnectionState& connection, const Context& context)
    : connection_(connection), context_(context) {
  context_.operation += ": a read transaction over the selection";
  SetAutocommit(connection_, SQL_AUTOCOMMIT_OFF, context_);
}

ReadTransaction::~ReadTransaction() {
  if (!open_) return;
  SQLEndTran(SQL_HANDLE_DBC, connection_.dbc.get(), SQL_ROLLBACK);
  SQLSetConnectAttr(connection_.dbc.get(), SQL_ATTR_AUTOCOMMIT,
                    reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(SQL_AUTOCOMMIT_ON)), 0);
}

void ReadTransaction::End() {
  // It only read: a commit ends it like a rollback would. Should either call
  // fail, the destructor tries both again.
  Check(SQLEndTran(SQL_HANDLE_DBC, connection_.dbc.get(), SQL_COMMIT), connection_.dbc, context_);
  SetAutocommit(connection_, SQL_AUTOCOMMIT_ON, context_);
  open_ = false;
}

std::vector<bool> IntegerColumns(const ConnectionState& connection, const std::string& text,
                                 const SelectStatement& statement, const std::vector<std::string>& columns,
                                 const Context& context) {
  std::vector<bool> integers(columns.size(), false);
  if (!connection.driver.bigint || columns.empty()) return integers;
  // "select sum(typeof(Id) NOT IN ('integer','null')),... from T Where ...":
  // the statement's own FROM, WHERE and ORDER BY, so the same rows.
  std::string sql = text.substr(0, statement.select_list_begin);
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (i != 0) sql += ',';
    sql += "sum(typeof(" + columns[i] + ") NOT IN ('integer','null'))";
  }
  sql += text.substr(statement.select_list_end);
  Context c = context;
  c.statement = sql;
  Handle check = NewStatement(connection, c);
  Check(ExecuteDirect(connection, check, sql), check, c);
  const SQLRETURN rc = SQLFetch(check.get());
  if (rc == SQL_NO_DATA) return integers;
  Check(rc, check, c);
  for (std::size_t i = 0; i < columns.size(); ++i) {
    std::string count;
    // A sum over no rows is null: no row holds anything else either.
    const bool present = FetchBytes(check, static_cast<SQLUSMALLINT>(i + 1), SQL_C_CHAR, &count, c);
    integers[i] = !present || count == "0";
  }
  return integers;
}

}  // namespace odbc::detail
