#ifndef KRI_ODBC_DETAIL_SQLITE_SELECTION_H_
#define KRI_ODBC_DETAIL_SQLITE_SELECTION_H_

// How a selection is read on SQLite, whose columns hold values of any kind:
// the columns that hold only integers in every selected row are learnt
// first, and read as integers; the others through quote(). Both reads run
// in one read transaction, so that what was learnt holds for the rows read.

#include <string>
#include <vector>

#include "detail/connection_state.h"
#include "detail/select_statement.h"

namespace odbc::detail {

// Autocommit off from construction to End: the statements in between read
// one snapshot of the database (the driver begins the transaction with the
// first of them). End commits and turns autocommit on again, or throws; a
// guard destroyed without End rolls back and turns it on as well as it can.
class ReadTransaction {
 public:
  ReadTransaction(const ConnectionState& connection, const Context& context);
  ~ReadTransaction();
  ReadTransaction(const ReadTransaction&) = delete;
  ReadTransaction& operator=(const ReadTransaction&) = delete;
  void End();

 private:
  const ConnectionState& connection_;
  Context context_;
  bool open_ = true;
};

// For each of columns (SQL text: the select list's names, then the identity
// columns added), whether every row statement selects holds an integer or
// null in it, by one aggregate over the same FROM and WHERE. Every false
// where the driver cannot move 64-bit integers (they are then read through
// quote() as text).
std::vector<bool> IntegerColumns(const ConnectionState& connection, const std::string& text,
                                 const SelectStatement& statement, const std::vector<std::string>& columns,
                                 const Context& context);

}  // namespace odbc::detail

#endif  // KRI_ODBC_DETAIL_SQLITE_SELECTION_H_
