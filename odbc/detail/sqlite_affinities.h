#ifndef KRI_ODBC_DETAIL_SQLITE_AFFINITIES_H_
#define KRI_ODBC_DETAIL_SQLITE_AFFINITIES_H_

// SQLite: the affinity of a selection's columns, learnt from the declared
// types of their table (pragma_table_info), for ConvertForColumn
// (exact_conversion.h).

#include <string>

#include "detail/column_store.h"
#include "detail/connection_state.h"

namespace odbc::detail {

// Sets the affinity of each of store's columns that table declares, read
// from the table's declared types. A column it cannot learn keeps kUnknown,
// which ConvertForColumn takes for the widest conversions.
void LearnAffinities(const ConnectionState& connection, const std::string& table, ColumnStore& store,
                     const Context& context);

// The query of table's declared types: table as written in a selection
// ("tblDocument", "main.\"tbl Document\""), its name and schema passed to
// pragma_table_info as text literals, without their quotes.
std::string TableInfoQuery(const std::string& table);

}  // namespace odbc::detail

#endif  // KRI_ODBC_DETAIL_SQLITE_AFFINITIES_H_
