#include "detail/connection_state.h"

#include "detail/connection_impl.h"
#include "detail/diagnostics.h"
#include "detail/write_statement.h"
#include "detail/texts.h"

namespace odbc::detail {

const ConnectionState& StateOf(const Connection& connection) {
  const Connection::Impl* impl = Connection::Impl::Of(connection);
  if (impl == nullptr) {
    ThrowOwn({language::Say(texts::kUseConnection), "", "", ""}, language::Say(texts::kConnectionNotOpen));
  }
  return impl->state;
}

namespace {

// The statement prefix is for writes only: MariaDB's driver hands over no
// result of a query after SET STATEMENT ... FOR.
DriverText WithPrefix(const ConnectionState& connection, const std::string& text) {
  if (connection.statement_prefix.empty() || !IsWrite(text)) return ForDriver(connection, text);
  return ForDriver(connection, connection.statement_prefix + text);
}

}  // namespace

Handle NewStatement(const ConnectionState& connection, const Context& context) {
  Handle statement = Allocate(SQL_HANDLE_STMT, connection.dbc.get(), context);
  if (!connection.query_timeout_attribute) return statement;
  SQLRETURN rc = SQLSetStmtAttr(statement.get(), SQL_ATTR_QUERY_TIMEOUT,
                                reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(connection.statement_timeout_seconds)),
                                0);
  // A driver without statement timeouts (HYC00) cannot be bounded this
  // way; README says which waits then have no end of the layer's making.
  if (!Succeeded(rc) && ReadDiagnostics(SQL_HANDLE_STMT, statement.get()).sqlstate != "HYC00") {
    Check(rc, statement, context);
  }
  return statement;
}

DriverText ForDriver(const ConnectionState& connection, std::string_view utf8) {
  return ToDriver(utf8, connection.driver.four_byte_wide);
}

SQLRETURN ExecuteDirect(const ConnectionState& connection, const Handle& statement, const std::string& text) {
  DriverText wide = WithPrefix(connection, text);
  return SQLExecDirectW(statement.get(), wide.data(), wide.characters);
}

void Prepare(const ConnectionState& connection, const Handle& statement, const std::string& text,
             const Context& context) {
  DriverText wide = WithPrefix(connection, text);
  Check(SQLPrepareW(statement.get(), wide.data(), wide.characters), statement, context);
}

}  // namespace odbc::detail
