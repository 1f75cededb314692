#include "detail/row_identity.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "detail/text_transfer.h"
#include "detail/utf16.h"

namespace odbc::detail {
namespace {

using Engine = ConnectionState::Engine;

bool IsQuoted(std::string_view name) { return name.find_first_of("\"`[") != std::string_view::npos; }

}  // namespace

CatalogName CatalogNameOf(const ConnectionState& connection, std::string_view written, bool as_written) {
  // As the driver says the engine stores unquoted names (SQL_IDENTIFIER_CASE);
  // PostgreSQL folds them to lower case, also where its driver did not say.
  const SQLUSMALLINT folding = connection.driver.identifier_case != 0 ? connection.driver.identifier_case
                               : connection.engine == Engine::kPostgreSql ? SQL_IC_LOWER
                                                                           : SQL_IC_MIXED;
  const bool server_folds = !as_written && connection.engine == Engine::kMySql && connection.table_names_fold_case;
  auto part = [&](std::string_view text) {
    std::string name(WithoutEnclosingQuotes(text));
    if (server_folds) return Lowered(name);
    if (IsQuoted(text)) return name;
    if (folding == SQL_IC_LOWER) name = Lowered(name);
    if (folding == SQL_IC_UPPER) {
      std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::toupper(c); });
    }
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

namespace {

std::string TextColumn(const ConnectionState& connection, const Handle& statement, SQLUSMALLINT number,
                       const Context& context) {
  std::string text;
  FetchText(statement, number, connection.driver.wide_text, &text, context);
  return text;
}

std::optional<long> NumberColumn(const ConnectionState& connection, const Handle& statement, SQLUSMALLINT number,
                                 const Context& context) {
  // As text: some drivers write 8 bytes for any integer C type.
  const std::string text = TextColumn(connection, statement, number, context);
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || end != text.c_str() + text.size()) return std::nullopt;
  return value;
}

// Whether the catalog's table name is the table asked for, as the engine
// compares table names.
bool SameTable(const ConnectionState& connection, const std::string& catalog_table, const CatalogName& name) {
  const bool exact_case = connection.engine == Engine::kMySql && !connection.table_names_fold_case;
  return exact_case ? catalog_table == name.table : Lowered(catalog_table) == Lowered(name.table);
}

// Runs one catalog function for the table on a statement of its own, and
// on_row for each row of its result. A driver that cannot answer tells
// nothing: the caller then tries the next way of telling rows apart.
template <typename Call, typename OnRow>
void ForEachCatalogRow(const ConnectionState& connection, const CatalogName& name, const Context& context, Call call,
                       OnRow on_row) {
  Handle statement = NewStatement(connection, context);
  DriverText schema = ForDriver(connection, name.schema), table = ForDriver(connection, name.table);
  SQLWCHAR* schema_text = name.schema.empty() ? nullptr : schema.data();
  if (!Succeeded(call(statement.get(), schema_text, schema.short_length(), table.data(), table.short_length()))) return;
  for (;;) {
    SQLRETURN rc = SQLFetch(statement.get());
    if (rc == SQL_NO_DATA) return;
    Check(rc, statement, context);
    on_row(statement);
  }
}

// The primary key columns of exactly that table, in key order, as the
// catalog names them. Rows the catalog gives for a table of another name
// (one that differs only in letter case, on an engine where case matters)
// are not taken.
std::vector<std::string> PrimaryKeyColumns(const ConnectionState& connection, const CatalogName& name,
                                           const Context& context) {
  if (!connection.driver.primary_keys) return {};
  std::vector<std::pair<long, std::string>> keys;
  ForEachCatalogRow(
      connection, name, context,
      [](SQLHSTMT statement, SQLWCHAR* schema, SQLSMALLINT schema_length, SQLWCHAR* table, SQLSMALLINT table_length) {
        return SQLPrimaryKeysW(statement, nullptr, 0, schema, schema_length, table, table_length);
      },
      [&](const Handle& statement) {
        const std::string key_table = TextColumn(connection, statement, 3, context);
        const std::string column = TextColumn(connection, statement, 4, context);
        const long sequence = NumberColumn(connection, statement, 5, context).value_or(0);
        if (SameTable(connection, key_table, name)) keys.emplace_back(sequence, column);
      });
  std::sort(keys.begin(), keys.end());
  std::vector<std::string> columns;
  for (auto& key : keys) columns.push_back(std::move(key.second));
  return columns;
}

// The columns of the table that never hold null, as the catalog says.
std::vector<std::string> NotNullColumns(const ConnectionState& connection, const CatalogName& name,
                                        const Context& context) {
  if (!connection.driver.columns) return {};
  std::vector<std::string> columns;
  ForEachCatalogRow(
      connection, name, context,
      [](SQLHSTMT statement, SQLWCHAR* schema, SQLSMALLINT schema_length, SQLWCHAR* table, SQLSMALLINT table_length) {
        return SQLColumnsW(statement, nullptr, 0, schema, schema_length, table, table_length, nullptr, 0);
      },
      [&](const Handle& statement) {
        if (!SameTable(connection, TextColumn(connection, statement, 3, context), name)) return;
        const std::string column = TextColumn(connection, statement, 4, context);
        if (NumberColumn(connection, statement, 11, context) == SQL_NO_NULLS) columns.push_back(column);
      });
  return columns;
}

// The columns of the table's first unique index whose columns never hold
// null, in index order.
std::vector<std::string> UniqueIndexColumns(const ConnectionState& connection, const CatalogName& name,
                                            const Context& context) {
  if (!connection.driver.statistics) return {};
  std::vector<std::string> not_null = NotNullColumns(connection, name, context);
  if (not_null.empty()) return {};
  std::vector<StatisticsRow> rows;
  ForEachCatalogRow(
      connection, name, context,
      [](SQLHSTMT statement, SQLWCHAR* schema, SQLSMALLINT schema_length, SQLWCHAR* table, SQLSMALLINT table_length) {
        return SQLStatisticsW(statement, nullptr, 0, schema, schema_length, table, table_length, SQL_INDEX_UNIQUE,
                              SQL_QUICK);
      },
      [&](const Handle& statement) {
        // In column order: a driver may allow SQLGetData no other.
        StatisticsRow row;
        const std::string table = TextColumn(connection, statement, 3, context);
        row.non_unique = NumberColumn(connection, statement, 4, context);
        row.index = TextColumn(connection, statement, 6, context);
        row.type = NumberColumn(connection, statement, 7, context);
        row.position = NumberColumn(connection, statement, 8, context).value_or(0);
        row.column = TextColumn(connection, statement, 9, context);
        if (SameTable(connection, table, name)) rows.push_back(std::move(row));
      });
  return ChooseUniqueIndex(rows, not_null);
}

// The driver's best row id for the table (SQLSpecialColumns), columns or
// pseudo-columns that never hold null.
std::vector<std::string> BestRowIdColumns(const ConnectionState& connection, const CatalogName& name,
                                          const Context& context) {
  if (!connection.driver.special_columns) return {};
  std::vector<std::string> columns;
  ForEachCatalogRow(
      connection, name, context,
      [](SQLHSTMT statement, SQLWCHAR* schema, SQLSMALLINT schema_length, SQLWCHAR* table, SQLSMALLINT table_length) {
        return SQLSpecialColumnsW(statement, SQL_BEST_ROWID, nullptr, 0, schema, schema_length, table, table_length,
                                  SQL_SCOPE_CURROW, SQL_NO_NULLS);
      },
      [&](const Handle& statement) { columns.push_back(TextColumn(connection, statement, 2, context)); });
  return columns;
}

}  // namespace

std::vector<std::string> ChooseUniqueIndex(const std::vector<StatisticsRow>& rows,
                                           const std::vector<std::string>& not_null) {
  // Index name -> (position, column); an index with a column that may be
  // null is left out.
  std::map<std::string, std::vector<std::pair<long, std::string>>> indexes;
  std::set<std::string> unusable;
  for (const StatisticsRow& row : rows) {
    if (row.type == SQL_TABLE_STAT || row.non_unique != SQL_FALSE) continue;
    const bool never_null = std::any_of(not_null.begin(), not_null.end(),
                                        [&](const std::string& c) { return SameColumnName(c, row.column); });
    if (row.column.empty() || !never_null) unusable.insert(row.index);
    indexes[row.index].emplace_back(row.position, row.column);
  }
  for (auto& [index, columns] : indexes) {
    if (unusable.count(index) != 0) continue;
    std::sort(columns.begin(), columns.end());
    std::vector<std::string> names;
    for (auto& column : columns) names.push_back(std::move(column.second));
    return names;
  }
  return {};
}

std::vector<std::pair<std::string, std::string>> CatalogTypeNames(const ConnectionState& connection,
                                                                  const SelectStatement& statement,
                                                                  const Context& context) {
  std::vector<std::pair<std::string, std::string>> types;
  if (!connection.driver.columns) return types;
  const CatalogName name = CatalogNameOf(connection, statement.table);
  try {
    ForEachCatalogRow(
        connection, name, context,
        [](SQLHSTMT h, SQLWCHAR* schema, SQLSMALLINT schema_length, SQLWCHAR* table, SQLSMALLINT table_length) {
          return SQLColumnsW(h, nullptr, 0, schema, schema_length, table, table_length, nullptr, 0);
        },
        [&](const Handle& h) {
          // In column order: a driver may allow SQLGetData no other.
          const std::string table = TextColumn(connection, h, 3, context);
          const std::string column = TextColumn(connection, h, 4, context);
          const std::string type = TextColumn(connection, h, 6, context);
          if (SameTable(connection, table, name)) types.emplace_back(column, type);
        });
  } catch (const Error&) {
    types.clear();  // no answer: the columns keep what the driver described
  }
  return types;
}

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

RowIdentity IdentityOfColumns(const ConnectionState& connection, const SelectStatement& statement,
                              RowIdentity::Kind kind, const std::vector<std::string>& columns) {
  RowIdentity identity;
  identity.kind = kind;
  for (const std::string& key : columns) {
    auto selected = std::find_if(statement.columns.begin(), statement.columns.end(),
                                 [&](const std::string& column) { return SameColumnName(column, key); });
    if (selected != statement.columns.end()) {
      identity.result_columns.push_back(static_cast<std::size_t>(selected - statement.columns.begin()));
      identity.where_names.push_back(*selected);
    } else {
      std::string quoted = QuoteIdentifier(connection, key);
      identity.result_columns.push_back(statement.columns.size() + identity.added_columns.size());
      identity.added_columns.push_back(quoted);
      identity.where_names.push_back(std::move(quoted));
    }
  }
  return identity;
}

RowIdentity FindRowIdentity(const ConnectionState& connection, const SelectStatement& statement,
                            const Context& context) {
  const CatalogName name = CatalogNameOf(connection, statement.table);
  std::vector<std::string> keys = PrimaryKeyColumns(connection, name, context);
  if (keys.empty() && connection.engine == Engine::kMySql && connection.table_names_fold_case) {
    const CatalogName written = CatalogNameOf(connection, statement.table, true);
    if (written.table != name.table || written.schema != name.schema) {
      keys = PrimaryKeyColumns(connection, written, context);
    }
  }

  if (!keys.empty()) return IdentityOfColumns(connection, statement, RowIdentity::Kind::kPrimaryKey, keys);
  // The engine's own row id, added to the select list.
  auto engine_row_id = [&](RowIdentity::Kind kind, const char* column) {
    RowIdentity identity;
    identity.kind = kind;
    identity.result_columns.push_back(statement.columns.size());
    identity.added_columns.push_back(column);
    identity.where_names.push_back(column);
    return identity;
  };
  switch (connection.engine) {
    case Engine::kSqlite:
      return engine_row_id(RowIdentity::Kind::kRowId, "rowid");
    case Engine::kPostgreSql:
      return engine_row_id(RowIdentity::Kind::kTupleId, "ctid");
    case Engine::kMySql:
      return RowIdentity{};  // no identity: the selected values themselves
    case Engine::kOther:
      break;
  }
  // An engine the layer has no knowledge of: what standard ODBC tells.
  if (std::vector<std::string> unique = UniqueIndexColumns(connection, name, context); !unique.empty()) {
    return IdentityOfColumns(connection, statement, RowIdentity::Kind::kUniqueKey, unique);
  }
  if (std::vector<std::string> best = BestRowIdColumns(connection, name, context); !best.empty()) {
    return IdentityOfColumns(connection, statement, RowIdentity::Kind::kRowId, best);
  }
  return RowIdentity{};
}

}  // namespace odbc::detail
