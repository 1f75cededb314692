#include "detail/row_identity.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "detail/utf16.h"

namespace odbc::detail {
namespace {

using Engine = ConnectionState::Engine;

std::string Lowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

bool IsQuoted(std::string_view name) { return name.find_first_of("\"`[") != std::string_view::npos; }

// A schema-qualified or plain table name as the catalog functions take it:
// each part without its quotes and, where the engine folds unquoted names
// (PostgreSQL, to lower case), folded as the engine folds it.
struct CatalogName {
  std::string schema;
  std::string table;
};

CatalogName CatalogNameOf(const ConnectionState& connection, std::string_view written) {
  auto part = [&](std::string_view text) {
    std::string name(WithoutEnclosingQuotes(text));
    if (connection.engine == Engine::kPostgreSql && !IsQuoted(text)) name = Lowered(name);
    return name;
  };
  CatalogName name;
  // A dot inside quotes belongs to the name; the names here have none.
  if (auto dot = written.rfind('.'); dot != std::string_view::npos) {
    name.schema = part(written.substr(0, dot));
    written = written.substr(dot + 1);
  }
  name.table = part(written);
  return name;
}

std::string TextColumn(const Handle& statement, SQLUSMALLINT number, const Context& context) {
  SQLWCHAR text[256] = {};
  SQLLEN bytes = 0;
  Check(SQLGetData(statement.get(), number, SQL_C_WCHAR, text, sizeof text, &bytes), statement, context);
  if (bytes == SQL_NULL_DATA) return {};
  return Utf8FromUtf16(text, std::min<std::size_t>(static_cast<std::size_t>(bytes) / sizeof(SQLWCHAR), 255));
}

// The primary key columns of exactly that table, in key order, as the
// catalog names them. Rows the catalog gives for a table of another name
// (one that differs only in letter case, on an engine where case matters)
// are not taken.
std::vector<std::string> PrimaryKeyColumns(const ConnectionState& connection, const CatalogName& name,
                                           const Context& context) {
  Handle statement = NewStatement(connection, context);
  WideString schema = Utf16FromUtf8(name.schema), table = Utf16FromUtf8(name.table);
  Check(SQLPrimaryKeysW(statement.get(), nullptr, 0, name.schema.empty() ? nullptr : Chars(schema),
                        ShortLength(schema), Chars(table), ShortLength(table)),
        statement, context);
  std::vector<std::pair<SQLSMALLINT, std::string>> keys;
  for (;;) {
    SQLRETURN rc = SQLFetch(statement.get());
    if (rc == SQL_NO_DATA) break;
    Check(rc, statement, context);
    const std::string key_table = TextColumn(statement, 3, context);
    const std::string column = TextColumn(statement, 4, context);
    SQLSMALLINT sequence = 0;
    SQLLEN sequence_length = 0;
    Check(SQLGetData(statement.get(), 5, SQL_C_SSHORT, &sequence, 0, &sequence_length), statement, context);
    const bool exact_case = connection.engine == Engine::kMySql && !connection.table_names_fold_case;
    const bool same_table = exact_case ? key_table == name.table : Lowered(key_table) == Lowered(name.table);
    if (same_table) keys.emplace_back(sequence, column);
  }
  std::sort(keys.begin(), keys.end());
  std::vector<std::string> columns;
  for (auto& key : keys) columns.push_back(std::move(key.second));
  return columns;
}

}  // namespace

std::string QuoteIdentifier(const ConnectionState& connection, const std::string& name) {
  const std::string& quote = connection.identifier_quote;
  if (quote.empty()) return name;
  std::string quoted = quote;
  for (char c : name) {
    quoted += c;
    if (quote.size() == 1 && c == quote[0]) quoted += c;
  }
  return quoted + quote;
}

RowIdentity FindRowIdentity(const ConnectionState& connection, const SelectStatement& statement,
                            const Context& context) {
  std::vector<std::string> keys = PrimaryKeyColumns(connection, CatalogNameOf(connection, statement.table), context);

  RowIdentity identity;
  const std::size_t visible = statement.columns.size();
  auto add = [&](std::string select_text, std::string where_name) {
    identity.result_columns.push_back(visible + identity.added_columns.size());
    identity.added_columns.push_back(std::move(select_text));
    identity.where_names.push_back(std::move(where_name));
  };

  if (!keys.empty()) {
    identity.kind = RowIdentity::Kind::kPrimaryKey;
    for (const std::string& key : keys) {
      auto selected = std::find_if(statement.columns.begin(), statement.columns.end(),
                                   [&](const std::string& column) { return SameColumnName(column, key); });
      if (selected != statement.columns.end()) {
        identity.result_columns.push_back(static_cast<std::size_t>(selected - statement.columns.begin()));
        identity.where_names.push_back(*selected);
      } else {
        std::string quoted = QuoteIdentifier(connection, key);
        add(quoted, quoted);
      }
    }
    return identity;
  }
  switch (connection.engine) {
    case Engine::kSqlite:
      identity.kind = RowIdentity::Kind::kRowId;
      add("rowid", "rowid");
      return identity;
    case Engine::kPostgreSql:
      identity.kind = RowIdentity::Kind::kTupleId;
      add("ctid", "ctid");
      return identity;
    case Engine::kMySql:
      identity.kind = RowIdentity::Kind::kAllValues;
      return identity;
    case Engine::kOther:
      break;
  }
  ThrowOwn(context, "the table has no primary key and " +
                        (connection.dbms_name.empty() ? std::string("the database") : connection.dbms_name) +
                        " offers no row id, so its rows cannot be told apart for writing");
}

}  // namespace odbc::detail
