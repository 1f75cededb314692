#ifndef KRI_ODBC_DETAIL_READ_TRANSACTION_H_
#define KRI_ODBC_DETAIL_READ_TRANSACTION_H_

// The layer's own transactions: one snapshot of the database for the
// statements that read a selection, where it takes more than one statement
// (SQLite: what the columns hold, then the rows; MariaDB: the rows in
// chunks), and, where the engine carries the wait bounds in a transaction
// (PostgreSQL's SET LOCAL), the transaction of a selection's read and of
// each row's write. The writes otherwise each run in autocommit.

#include <optional>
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
// commits, or throws; a guard destroyed without End rolls back. what names
// the transaction in its errors.
class ReadTransaction {
 public:
  ReadTransaction(const ConnectionState& connection, const std::vector<std::string>& begin, const Context& context,
                  const char* what = "a read transaction over the selection");
  ~ReadTransaction();
  ReadTransaction(const ReadTransaction&) = delete;
  ReadTransaction& operator=(const ReadTransaction&) = delete;
  void End();

 private:
  const ConnectionState& connection_;
  Context context_;
  bool open_ = true;
};

// The transaction that carries the connection's wait bounds (and its
// read-only mode), where the engine needs one for them: begun at
// construction, ended by End (a commit); nothing where the engine needs none.
class BoundedTransaction {
 public:
  BoundedTransaction(const ConnectionState& connection, const Context& context, const char* what);
  void End();

 private:
  std::optional<ReadTransaction> transaction_;
};

// The session's bounds for the layer's queries, where the engine takes them
// only so (ConnectionState::session_bounds_set): set at construction and
// put back as the session had them at destruction, so that none outlives
// the read; nothing where the engine needs none.
class SessionBounds {
 public:
  SessionBounds(const ConnectionState& connection, const Context& context);
  ~SessionBounds();
  SessionBounds(const SessionBounds&) = delete;
  SessionBounds& operator=(const SessionBounds&) = delete;

 private:
  const ConnectionState& connection_;
  Context context_;
  bool set_ = false;
};

}  // namespace odbc::detail

#endif  // KRI_ODBC_DETAIL_READ_TRANSACTION_H_
