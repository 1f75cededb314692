#ifndef KRI_ODBC_DETAIL_DATABASE_IDENTITY_H_
#define KRI_ODBC_DETAIL_DATABASE_IDENTITY_H_

// What tells the database a connection reaches apart from every other one
// (odbc::Connection::Database).

#include "detail/connection_state.h"
#include "odbc/connection.h"

namespace odbc::detail {

// Asks the engine, each way in turn until one answers: first the way of the
// engine the DBMS's name suggests, then the others, then what the driver
// tells (SQL_SERVER_NAME, SQL_DATABASE_NAME and the DBMS). A way the engine
// does not take is no answer, never the connection's failure.
Connection::DatabaseIdentity FindDatabaseIdentity(const ConnectionState& connection);

}  // namespace odbc::detail

#endif  // KRI_ODBC_DETAIL_DATABASE_IDENTITY_H_
