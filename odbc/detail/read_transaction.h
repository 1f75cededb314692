#ifndef KRI_ODBC_DETAIL_READ_TRANSACTION_H_
#define KRI_ODBC_DETAIL_READ_TRANSACTION_H_

// One snapshot of the database for the statements that read a selection,
// where it takes more than one statement (SQLite: what the columns hold, then
// the rows; MariaDB: the rows in chunks). The writes after it each run in
// autocommit again.

#include <string>
#include <vector>

#include "detail/connection_state.h"

namespace odbc::detail {

// A transaction from construction to End, begun by the engine's own
// statements (begin), so that the statements in between read one snapshot
// of the database. Begun in SQL rather than by turning the driver's
// autocommit off: SQLite's driver reads a selection row by row only while
// it knows of no transaction (else whole, as text, first), and with
// autocommit left on nothing after End can stay in a transaction. End
// commits, or throws; a guard destroyed without End rolls back.
class ReadTransaction {
 public:
  ReadTransaction(const ConnectionState& connection, const std::vector<std::string>& begin, const Context& context);
  ~ReadTransaction();
  ReadTransaction(const ReadTransaction&) = delete;
  ReadTransaction& operator=(const ReadTransaction&) = delete;
  void End();

 private:
  const ConnectionState& connection_;
  Context context_;
  bool open_ = true;
};

}  // namespace odbc::detail

#endif  // KRI_ODBC_DETAIL_READ_TRANSACTION_H_
