/*
 * Asks SQLite for the declared column types of a table and turns them into affinities on a
 * selection's columns. LearnAffinities runs the query built by TableInfoQuery, reads the whole
 * answer into a store of its own, then matches it to the selection by column name.
 */
#include "detail/sqlite_affinities.h"

#include <string_view>

#include "detail/exact_conversion.h"
#include "detail/select_statement.h"

namespace odbc::detail {

std::string TableInfoQuery(const std::string& table) {
  std::string_view written = table, schema;
  if (auto dot = written.rfind('.'); dot != std::string_view::npos) {
    schema = WithoutEnclosingQuotes(written.substr(0, dot));
    written = written.substr(dot + 1);
  }
  auto literal = [](std::string_view text) {
    std::string quoted = "'";
    // Doubling each apostrophe keeps it inside the literal: it's becomes 'it''s'.
    for (char c : text) quoted += c == '\'' ? std::string("''") : std::string(1, c);
    return quoted + "'";
  };
  std::string sql = "SELECT name, type FROM pragma_table_info(";
  sql += literal(WithoutEnclosingQuotes(written));
  if (!schema.empty()) {
    sql += ',';
    sql += literal(schema);
  }
  sql += ")";
  return sql;
}

void LearnAffinities(const ConnectionState& connection, const std::string& table, ColumnStore& store,
                     const Context& context) {
  const std::string sql = TableInfoQuery(table);
  // A copy that carries this query's text, so the caller's context keeps its own statement.
  Context c = context;
  c.statement = sql;
  Handle statement = NewStatement(connection, c);
  // A SQLite too old for pragma functions tells nothing: every column then
  // keeps the widest conversions, and refuses more.
  if (!Succeeded(ExecuteDirect(connection, statement, sql))) return;
  // Kept apart from the caller's store, which therefore stays untouched if reading fails halfway.
  ColumnStore declared;
  try {
    declared.Describe(statement, c, false, connection.driver);
    declared.FetchAll(statement, c);
  } catch (const Error&) {
    return;  // as little as no answer: the statements after it fail if the connection is gone
  }
  for (std::size_t row = 0; row < declared.row_count(); ++row) {
    const Value name = declared.Get(row, 0), type = declared.Get(row, 1);
    if (!name.IsText()) continue;
    // Goes on after a match, because a selection may list the same column twice.
    for (std::size_t column = 0; column < store.column_count(); ++column) {
      if (SameColumnName(store.description(column).name, name.AsText())) {
        store.SetAffinity(column, AffinityOf(type.IsText() ? type.AsText() : std::string()));
      }
    }
  }
}

}  // namespace odbc::detail
