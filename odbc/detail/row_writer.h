#ifndef KRI_ODBC_DETAIL_ROW_WRITER_H_
#define KRI_ODBC_DETAIL_ROW_WRITER_H_

// Writes one changed row of a selection back to its table with optimistic
// locking.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "detail/column_store.h"
#include "detail/connection_state.h"
#include "detail/parameter_type.h"
#include "detail/row_identity.h"
#include "detail/select_statement.h"
#include "detail/utf16.h"

namespace odbc::detail {

// One parameter of a prepared write: the buffer the statement reads, and
// how it was last bound, so that a row whose value keeps the same binding
// only refills the buffer.
struct Parameter {
  SQLSMALLINT c_type = SQL_C_CHAR;
  SQLSMALLINT sql_type = SQL_VARCHAR;
  SQLULEN size = 0;
  SQLSMALLINT digits = 0;
  std::int64_t integer = 0;
  double real = 0;
  std::string bytes;
  WideString wide;
  SQLLEN indicator = 0;
  // As passed to SQLBindParameter last; c_type 0 until first bound.
  struct Binding {
    SQLSMALLINT c_type = 0, sql_type = 0, digits = 0;
    SQLULEN size = 0;
    SQLPOINTER data = nullptr;
    SQLLEN length = 0;
    bool operator==(const Binding&) const = default;
  } binding;
};

class RowWriter {
 public:
  RowWriter(const ConnectionState& connection, const SelectStatement& statement, const RowIdentity& identity);

  // Writes the pending values (one slot per selected column, empty where
  // unchanged) of row, whose values as read are in store, by one UPDATE that
  // matches the row's identity and every value it was read with. On success
  // store holds the row's new values. Throws Error if the row was changed or
  // deleted by someone else since it was read, and on any failure of the
  // driver. Returns false where no row matched because the row held the
  // values written already (another session wrote them meanwhile, or
  // MariaDB, which counts a write of the values a row holds as no change):
  // nothing was written then.
  //
  // In the steady state of a walk (the same shape of write, values of the
  // same kinds) it allocates nothing: the statement, its parameters and
  // their bindings are kept from row to row.
  bool Write(std::size_t row, const std::vector<std::optional<Value>>& pending, ColumnStore& store,
             const Context& context);

 private:
  struct Prepared {
    Handle statement;
    std::string text;
    std::vector<Parameter> parameters;  // bound to statement; never resized once made
    Context context;                    // for its errors; made once, not for every row
    // What the driver told of each parameter's type (SQLDescribeParam).
    std::vector<std::optional<DescribedParameter>> described;
  };
  Prepared& PreparedFor(std::size_t row, const std::vector<std::optional<Value>>& pending, const ColumnStore& store,
                        const Context& context);
  std::string WhereIdentity() const;
  bool IsIdentityColumn(std::size_t column) const;
  [[noreturn]] void ThrowNoRowMatched(std::size_t row, const ColumnStore& store, const Prepared& prepared,
                                      const Context& context);
  // Reads the row again (by its identity; without one, by the values it
  // would hold with pending set): with compare, whether it holds exactly
  // those values, else whether it was found. *now, if given, receives the
  // values it holds now.
  bool ReadRow(std::size_t row, const std::vector<std::optional<Value>>& pending, const ColumnStore& store,
               const Context& context, bool compare, std::vector<Value>* now);
  // *now, if given, receives the values the row holds now.
  bool RowHoldsValues(std::size_t row, const std::vector<std::optional<Value>>& pending, const ColumnStore& store,
                      const Context& context, std::vector<Value>* now = nullptr);

  const ConnectionState& connection_;
  const SelectStatement& statement_;
  const RowIdentity& identity_;
  // One prepared UPDATE for each shape (which columns are set, which are
  // compared with IS NULL); a selection rarely needs more than one or two.
  std::map<std::string, Prepared, std::less<>> prepared_;
  std::string shape_;  // kept, so that working out a row's shape allocates nothing
  // The last row's shape and its statement: the rows of a walk nearly all
  // share one, which is then found without a look-up.
  std::string last_shape_;
  Prepared* last_ = nullptr;
  // For each selected column, whether it is one of the identity's.
  std::vector<bool> identity_column_;
  std::string returned_;  // the row id an UPDATE ... RETURNING gave back
  std::string returned_version_;  // and the row's version (PostgreSQL's xmin)
};

}  // namespace odbc::detail

#endif  // KRI_ODBC_DETAIL_ROW_WRITER_H_
