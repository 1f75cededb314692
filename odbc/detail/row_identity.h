#ifndef KRI_ODBC_DETAIL_ROW_IDENTITY_H_
#define KRI_ODBC_DETAIL_ROW_IDENTITY_H_

// How the rows of a selection are told apart when they are written back.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "detail/connection_state.h"
#include "detail/select_statement.h"

namespace odbc::detail {

struct RowIdentity {
  enum class Kind {
    kPrimaryKey,  // the table's primary key columns
    kUniqueKey,   // the columns of a unique index that hold no null
    kRowId,       // SQLite's rowid, or the driver's best row id
    kTupleId,     // PostgreSQL's ctid: it changes with every update of the row
    kAllValues,   // no identity: the selected values themselves, one row at a time
  };
  Kind kind = Kind::kAllValues;
  // What proves that a row found by this identity is the row it was when
  // read (and as written), where the identity alone cannot: a locator
  // another row may take after the table is rewritten, or values other rows
  // may hold.
  enum class Proof {
    kNone,     // nothing: a bare row id on an engine the layer knows no way for
    kKey,      // the identity is the table's key: it proves the row by itself
    kVersion,  // PostgreSQL: the tuple's xmin, the transaction that wrote it
    kDigest,   // every column of the row: the selected ones, and the others in one text
  };
  Proof proof = Proof::kNone;
  // kVersion and kDigest: the added column that holds the version or the
  // other columns' text (its index in the result set), and how a WHERE
  // names it; without one (kDigest of a table with no other column), none.
  bool has_proof_column = false;
  std::size_t proof_column = 0;
  std::string proof_where;
  // Columns to add to the select list, as SQL text.
  std::vector<std::string> added_columns;
  // For each identity column: its index in the result set and how a WHERE
  // names it.
  std::vector<std::size_t> result_columns;
  std::vector<std::string> where_names;
};

// Looks up the identity for the rows of statement's table, as the engine
// resolves that table's name: the primary key of exactly that table, else
// the engine's row id. On an engine the layer has no knowledge of: a unique
// index of columns that hold no null, else the driver's best row id
// (SQLSpecialColumns), else the selected values themselves. Catalog
// functions the driver lacks or cannot answer are passed over.
RowIdentity FindRowIdentity(const ConnectionState& connection, const SelectStatement& statement,
                            const Context& context);

// One row of SQLStatistics' answer for the table asked for (rows of another
// table left out already): NON_UNIQUE, INDEX_NAME, TYPE, ORDINAL_POSITION
// and COLUMN_NAME, a number that did not read as one being nothing.
struct StatisticsRow {
  std::optional<long> non_unique;
  std::string index;
  std::optional<long> type;
  long position = 0;
  std::string column;
};
// The columns, in index order, of the first (by name) unique index whose
// every column is one of not_null (SQLColumns' columns that never hold
// null): a unique index lets several rows hold null, and tells no row from
// another there. Nothing where no index is so.
std::vector<std::string> ChooseUniqueIndex(const std::vector<StatisticsRow>& rows,
                                           const std::vector<std::string>& not_null);

// The identity of kind made of columns (as the catalog names them): a
// column the statement selects (by SameColumnName) is used where it stands
// and named as the statement writes it; any other is added to the select
// list, quoted for the connection.
RowIdentity IdentityOfColumns(const ConnectionState& connection, const SelectStatement& statement,
                              RowIdentity::Kind kind, const std::vector<std::string>& columns);

// The engine's type name of each column of statement's table, as the
// catalog (SQLColumns' TYPE_NAME) gives it: {column, type name}. Empty where
// the driver has no SQLColumns or cannot answer.
std::vector<std::pair<std::string, std::string>> CatalogTypeNames(const ConnectionState& connection,
                                                                  const SelectStatement& statement,
                                                                  const Context& context);

// A schema-qualified or plain table name as the catalog functions take it:
// each part without its quotes and, where the engine folds unquoted names
// (PostgreSQL, to lower case), folded as the engine folds it.
//
// MariaDB with lower_case_table_names 1 stores every table and database
// name in lower case, quoted or not, and its driver's catalog functions
// compare the name given byte for byte (TABLE_NAME = BINARY 'tblDocument'):
// they are given it folded so. With 2 the names are stored as created and
// compared in lower case: FindRowIdentity then also asks by the name as
// written. as_written leaves out that folding.
struct CatalogName {
  std::string schema;
  std::string table;
};
CatalogName CatalogNameOf(const ConnectionState& connection, std::string_view written, bool as_written = false);

// name quoted for the connection's database, inner quotes doubled.
std::string QuoteIdentifier(const ConnectionState& connection, const std::string& name);

}  // namespace odbc::detail

#endif  // KRI_ODBC_DETAIL_ROW_IDENTITY_H_
