#ifndef KRI_ODBC_DETAIL_ROW_IDENTITY_H_
#define KRI_ODBC_DETAIL_ROW_IDENTITY_H_

// How the rows of a selection are told apart when they are written back.

#include <string>
#include <vector>

#include "detail/connection_state.h"
#include "detail/select_statement.h"

namespace odbc::detail {

struct RowIdentity {
  enum class Kind {
    kPrimaryKey,  // the table's primary key columns
    kRowId,       // SQLite's rowid
    kTupleId,     // PostgreSQL's ctid: it changes with every update of the row
    kAllValues,   // no identity: the selected values themselves, one row at a time
  };
  Kind kind = Kind::kAllValues;
  // Columns to add to the select list, as SQL text.
  std::vector<std::string> added_columns;
  // For each identity column: its index in the result set and how a WHERE
  // names it.
  std::vector<std::size_t> result_columns;
  std::vector<std::string> where_names;
};

// Looks up the identity for the rows of statement's table, as the engine
// resolves that table's name: the primary key of exactly that table, else
// the engine's row id. Throws Error when the rows cannot be told apart on
// this engine.
RowIdentity FindRowIdentity(const ConnectionState& connection, const SelectStatement& statement,
                            const Context& context);

// name quoted for the connection's database, inner quotes doubled.
std::string QuoteIdentifier(const ConnectionState& connection, const std::string& name);

}  // namespace odbc::detail

#endif  // KRI_ODBC_DETAIL_ROW_IDENTITY_H_
