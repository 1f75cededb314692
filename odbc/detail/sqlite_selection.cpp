#include "detail/sqlite_selection.h"

#include "detail/text_transfer.h"

namespace odbc::detail {

std::vector<bool> IntegerColumns(const ConnectionState& connection, const std::string& text,
                                 const SelectStatement& statement, const std::vector<std::string>& columns,
                                 const Context& context) {
  std::vector<bool> integers(columns.size(), false);
  if (!connection.driver.bigint || columns.empty()) return integers;
  Context c = context;
  // The common case first, and at a fraction of the cost of the sums below:
  // one scan that stops at the first selected row holding anything but an
  // integer or a null in any of the columns. "select 1 from T where (...)
  // and ((Id IS NOT NULL AND typeof(Id)<>'integer') or ...) limit 1": the
  // statement's own condition, so the same rows.
  std::string any = "select 1 from " + statement.table + " where ";
  if (statement.where_begin != std::string::npos) {
    any += '(';
    any.append(text, statement.where_begin, statement.order_begin - statement.where_begin);
    any += ") and ";
  }
  any += '(';
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (i != 0) any += " or ";
    any += "(" + columns[i] + " IS NOT NULL AND typeof(" + columns[i] + ")<>'integer')";
  }
  any += ") limit 1";
  {
    c.statement = any;
    Handle check = NewStatement(connection, c);
    Check(ExecuteDirect(connection, check, any), check, c);
    const SQLRETURN rc = SQLFetch(check.get());
    if (rc == SQL_NO_DATA) return std::vector<bool>(columns.size(), true);
    Check(rc, check, c);
  }
  // Some value is not: which columns hold only integers and nulls.
  // "select sum(typeof(Id) NOT IN ('integer','null')),... from T Where ...":
  // the statement's own FROM, WHERE and ORDER BY, so the same rows.
  std::string sql = text.substr(0, statement.select_list_begin);
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (i != 0) sql += ',';
    sql += "sum(typeof(" + columns[i] + ") NOT IN ('integer','null'))";
  }
  sql += text.substr(statement.select_list_end);
  c.statement = sql;
  Handle check = NewStatement(connection, c);
  Check(ExecuteDirect(connection, check, sql), check, c);
  const SQLRETURN rc = SQLFetch(check.get());
  if (rc == SQL_NO_DATA) return integers;
  Check(rc, check, c);
  for (std::size_t i = 0; i < columns.size(); ++i) {
    std::string count;
    // A sum over no rows is null: no row holds anything else either.
    const bool present = FetchBytes(check, static_cast<SQLUSMALLINT>(i + 1), SQL_C_CHAR, &count, c);
    integers[i] = !present || count == "0";
  }
  return integers;
}

}  // namespace odbc::detail
