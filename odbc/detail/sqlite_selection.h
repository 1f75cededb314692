#ifndef KRI_ODBC_DETAIL_SQLITE_SELECTION_H_
#define KRI_ODBC_DETAIL_SQLITE_SELECTION_H_

// How a selection is read on SQLite, whose columns hold values of any kind:
// the columns that hold only integers in every selected row are learnt
// first, and read as integers; the others through quote(). Both reads run
// in one read transaction (read_transaction.h), so that what was learnt
// holds for the rows read.

#include <string>
#include <vector>

#include "detail/connection_state.h"
#include "detail/select_statement.h"

namespace odbc::detail {

// For each of columns (SQL text: the select list's names, then the identity
// columns added), whether every row statement (whose text is text) selects
// holds an integer or null in it: by one scan that stops at the first row
// holding anything else, and only then by one aggregate over the same FROM
// and WHERE. Every false where the driver cannot move 64-bit integers (they
// are then read through quote() as text).
std::vector<bool> IntegerColumns(const ConnectionState& connection, const std::string& text,
                                 const SelectStatement& statement, const std::vector<std::string>& columns,
                                 const Context& context);

}  // namespace odbc::detail

#endif  // KRI_ODBC_DETAIL_SQLITE_SELECTION_H_
