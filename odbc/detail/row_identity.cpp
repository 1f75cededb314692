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
// With required, a driver that fails the function it said it has throws.
template <typename Call, typename OnRow>
void ForEachCatalogRow(const ConnectionState& connection, const CatalogName& name, const Context& context, Call call,
                       OnRow on_row, bool required = false) {
  Handle statement = NewStatement(connection, context);
  DriverText schema = ForDriver(connection, name.schema), table = ForDriver(connection, name.table);
  SQLWCHAR* schema_text = name.schema.empty() ? nullptr : schema.data();
  const SQLRETURN rc = call(statement.get(), schema_text, schema.short_length(), table.data(), table.short_length());
  if (required) Check(rc, statement, context);
  if (!Succeeded(rc)) return;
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

// The table's columns with their SQL data types, as the catalog names them;
// a driver that has SQLColumns and fails it throws: a row's proof is not
// given up unsaid.
std::vector<std::pair<std::string, long>> AllColumns(const ConnectionState& connection, const CatalogName& name,
                                                     const Context& context) {
  if (!connection.driver.columns) return {};
  std::vector<std::pair<std::string, long>> columns;
  ForEachCatalogRow(
      connection, name, context,
      [](SQLHSTMT statement, SQLWCHAR* schema, SQLSMALLINT schema_length, SQLWCHAR* table, SQLSMALLINT table_length) {
        return SQLColumnsW(statement, nullptr, 0, schema, schema_length, table, table_length, nullptr, 0);
      },
      [&](const Handle& statement) {
        const std::string table = TextColumn(connection, statement, 3, context);
        const std::string column = TextColumn(connection, statement, 4, context);
        const long type = NumberColumn(connection, statement, 5, context).value_or(0);
        if (SameTable(connection, table, name)) columns.emplace_back(column, type);
      },
      true);
  return columns;
}

// One text of every column of the table the statement does not select, that
// differs wherever one of them differs, as SQL: SQLite's quote() of each
// (it spells every value as what it is), MariaDB's hex of each (its bytes,
// or a number's digits: no collation then takes two texts alike). Empty
// where there is no other column, or no such text on that engine.
std::string OtherColumnsText(const ConnectionState& connection, const SelectStatement& statement,
                             const CatalogName& name, const Context& context, bool* known) {
  *known = connection.engine == Engine::kSqlite || connection.engine == Engine::kMySql;
  if (!*known) return {};
  const auto columns = AllColumns(connection, name, context);
  if (columns.empty()) {
    *known = false;  // the catalog told nothing: no proof
    return {};
  }
  std::string text;
  for (const auto& [column, type] : columns) {
    const bool selected = std::any_of(statement.columns.begin(), statement.columns.end(),
                                      [&](const std::string& c) { return SameColumnName(c, column); });
    if (selected) continue;
    // Appended piece by piece (GCC 12 warns of an overlapping copy in the
    // MinGW build's inlined concatenation).
    const std::string quoted = QuoteIdentifier(connection, column);
    if (connection.engine == Engine::kSqlite) {
      if (!text.empty()) text.append("||','||");
      text.append("quote(").append(quoted).append(")");
    } else {
      const bool inexact_number = type == SQL_DECIMAL || type == SQL_NUMERIC || type == SQL_FLOAT ||
                                  type == SQL_REAL || type == SQL_DOUBLE;
      if (!text.empty()) text.append(",");
      text.append("IFNULL(HEX(");
      if (inexact_number) {
        text.append("CAST(").append(quoted).append(" AS CHAR)");
      } else {
        text.append(quoted);
      }
      text.append("),'N')");
    }
  }
  if (connection.engine == Engine::kMySql && !text.empty()) text = std::string("CONCAT_WS(',',").append(text).append(")");
  return text;
}

// Whether the table has PostgreSQL's tuple ids (ctid, and xmin for the
// row's version): a view has none, nor has every engine that speaks
// PostgreSQL's protocol. Asked of the table itself, in the transaction of
// the selection's read, behind a savepoint: a refusal would else end that
// transaction, and its bounds with it. Only a refusal of the statement
// (SQLSTATE class 42: no such column, a syntax the engine lacks) means
// none; any other failure (a timeout, a lost connection) is the read's.
bool HasTupleIds(const ConnectionState& connection, const SelectStatement& statement, const Context& context) {
  auto run = [&](const std::string& sql) {
    Context c = context;
    c.statement = sql;
    Handle h = NewStatement(connection, c);
    const SQLRETURN rc = ExecuteDirect(connection, h, sql);
    if (rc != SQL_NO_DATA) Check(rc, h, c);
  };
  run("SAVEPOINT kri_tuple_ids");
  try {
    run("SELECT ctid, CAST(xmin AS text) FROM " + statement.table + " WHERE 1 = 0");
  } catch (const Error& e) {
    if (!e.sqlstate().starts_with("42")) throw;
    run("ROLLBACK TO SAVEPOINT kri_tuple_ids");
    run("RELEASE SAVEPOINT kri_tuple_ids");
    return false;
  }
  run("RELEASE SAVEPOINT kri_tuple_ids");
  return true;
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

  // A key proves the row by itself.
  auto by_key = [&](RowIdentity::Kind kind, const std::vector<std::string>& columns) {
    RowIdentity identity = IdentityOfColumns(connection, statement, kind, columns);
    identity.proof = RowIdentity::Proof::kKey;
    return identity;
  };
  if (!keys.empty()) return by_key(RowIdentity::Kind::kPrimaryKey, keys);

  RowIdentity identity;
  const std::size_t visible = statement.columns.size();
  // The engine's own row id, added to the select list.
  auto add = [&](std::string select_text, std::string where_name) {
    identity.result_columns.push_back(visible + identity.added_columns.size());
    identity.added_columns.push_back(std::move(select_text));
    identity.where_names.push_back(std::move(where_name));
  };
  // The proof beside a locator or values: an added column that is no part
  // of the identity's WHERE names.
  auto add_proof = [&](RowIdentity::Proof proof, std::string select_text) {
    identity.proof = proof;
    if (select_text.empty()) return;
    identity.has_proof_column = true;
    identity.proof_column = visible + identity.added_columns.size();
    identity.proof_where = select_text;
    identity.added_columns.push_back(std::move(select_text));
  };
  auto add_digest = [&] {
    bool known = false;
    std::string others = OtherColumnsText(connection, statement, name, context, &known);
    if (known) add_proof(RowIdentity::Proof::kDigest, std::move(others));
  };

  switch (connection.engine) {
    case Engine::kSqlite:
      identity.kind = RowIdentity::Kind::kRowId;
      add("rowid", "rowid");
      add_digest();
      return identity;
    case Engine::kPostgreSql:
      if (HasTupleIds(connection, statement, context)) {
        identity.kind = RowIdentity::Kind::kTupleId;
        add("ctid", "ctid");
        add_proof(RowIdentity::Proof::kVersion, "CAST(xmin AS text)");
        return identity;
      }
      // A view, or an engine that speaks PostgreSQL's protocol without its
      // tuple ids: the values themselves, with nothing that proves the row.
      identity.kind = RowIdentity::Kind::kAllValues;
      return identity;
    case Engine::kMySql:
      identity.kind = RowIdentity::Kind::kAllValues;
      add_digest();
      return identity;
    case Engine::kOther:
      break;
  }
  // An engine the layer has no knowledge of: what standard ODBC tells.
  if (std::vector<std::string> unique = UniqueIndexColumns(connection, name, context); !unique.empty()) {
    return by_key(RowIdentity::Kind::kUniqueKey, unique);
  }
  if (std::vector<std::string> best = BestRowIdColumns(connection, name, context); !best.empty()) {
    return IdentityOfColumns(connection, statement, RowIdentity::Kind::kRowId, best);
  }
  identity.kind = RowIdentity::Kind::kAllValues;
  return identity;
}

}  // namespace odbc::detail
