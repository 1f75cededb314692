#ifndef KRI_ODBC_DETAIL_CONNECTION_STATE_H_
#define KRI_ODBC_DETAIL_CONNECTION_STATE_H_

// What the layer keeps of an open connection, and the one way it makes a
// statement handle on it.

#include <string>

#include "detail/handle.h"
#include "odbc/connection.h"

namespace odbc::detail {

struct ConnectionState {
  enum class Engine { kSqlite, kPostgreSql, kMySql, kOther };

  Handle dbc;
  Engine engine = Engine::kOther;
  std::string dbms_name;         // as the driver reports it
  std::string identifier_quote;  // empty when the database has none
  long statement_timeout_seconds = Connection::kStatementTimeoutSeconds;
};

// A new statement handle with the statement timeout set. Every statement the
// layer runs, catalog look-ups included, is made here, so none waits longer.
Handle NewStatement(const ConnectionState& connection, const Context& context);

// SQLExecDirect and SQLPrepare with the text passed as UTF-16.
SQLRETURN ExecuteDirect(const Handle& statement, const std::string& text);
void Prepare(const Handle& statement, const std::string& text, const Context& context);

}  // namespace odbc::detail

#endif  // KRI_ODBC_DETAIL_CONNECTION_STATE_H_
