/*
 * Decides how the rows of a selection are told apart when they are written back. The catalog is
 * asked for the table's primary key, if need be under two spellings of the name. A key column
 * already in the select list is used where it stands; a missing one is queued, quoted, as an extra
 * result column. Without a key the engine decides: a row id on SQLite or PostgreSQL, all selected
 * values on MySQL, and an error on any other.
 */
#include "odbc/row_identity.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace odbc::detail {
namespace {

// The primary key columns of table, in key order, as the catalog names them.
std::vector<std::string> PrimaryKeyColumns(const Connection& connection, std::string table, const Context& context) {
  Handle statement = Allocate(SQL_HANDLE_STMT, connection.handle(), context.operation);
  std::string schema;
  // The last dot splits the name, so a.b.c gives schema a.b and table c; without a dot the schema
  // goes in as null, not as an empty name.
  if (auto dot = table.rfind('.'); dot != std::string::npos) {
    schema = table.substr(0, dot);
    table = table.substr(dot + 1);
  }
  Check(SQLPrimaryKeys(statement.get(), nullptr, 0,
                       schema.empty() ? nullptr : reinterpret_cast<SQLCHAR*>(schema.data()),
                       static_cast<SQLSMALLINT>(schema.size()), reinterpret_cast<SQLCHAR*>(table.data()),
                       static_cast<SQLSMALLINT>(table.size())),
        statement, context);
  std::vector<std::pair<SQLSMALLINT, std::string>> keys;
  for (;;) {
    SQLRETURN rc = SQLFetch(statement.get());
    if (rc == SQL_NO_DATA) break;
    Check(rc, statement, context);
    SQLCHAR name[256] = {};
    SQLLEN name_length = 0, sequence_length = 0;
    SQLSMALLINT sequence = 0;
    // Name before sequence: ODBC lets a driver insist that columns are read in ascending order.
    Check(SQLGetData(statement.get(), 4, SQL_C_CHAR, name, sizeof name, &name_length), statement, context);
    Check(SQLGetData(statement.get(), 5, SQL_C_SSHORT, &sequence, 0, &sequence_length), statement, context);
    keys.emplace_back(sequence, reinterpret_cast<const char*>(name));
  }
  // Pairs compare by sequence first, so a composite key comes out in key order whatever order the
  // rows arrived in.
  std::sort(keys.begin(), keys.end());
  std::vector<std::string> columns;
  for (auto& key : keys) columns.push_back(std::move(key.second));
  return columns;
}

std::string Unquote(const std::string& name) {
  std::string out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    if (c == '"' || c == '`' || c == '[' || c == ']') continue;
    out += c;
  }
  return out;
}

bool IsQuoted(const std::string& name) { return name.find_first_of("\"`[") != std::string::npos; }

std::string Lowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

}  // namespace

std::string QuoteIdentifier(const Connection& connection, const std::string& name) {
  const std::string& quote = connection.identifier_quote();
  if (quote.empty()) return name;
  std::string quoted = quote;
  // A one-character quote inside the name is doubled: with " as the quote, a"b becomes "a""b".
  for (char c : name) {
    quoted += c;
    if (quote.size() == 1 && c == quote[0]) quoted += c;
  }
  return quoted + quote;
}

RowIdentity FindRowIdentity(const Connection& connection, const SelectStatement& statement, const Context& context) {
  // The catalog takes the name as the database stores it: PostgreSQL folds an
  // unquoted name to lower case, MariaDB on Linux keeps it as created.
  std::string table = Unquote(statement.table);
  std::vector<std::string> keys = PrimaryKeyColumns(connection, table, context);
  // The lower-case lookup is a second try only: a quoted name keeps its case, and one already in
  // lower case would just repeat the first query.
  if (keys.empty() && !IsQuoted(statement.table) && Lowered(table) != table) {
    keys = PrimaryKeyColumns(connection, Lowered(table), context);
  }

  RowIdentity identity;
  const std::size_t visible = statement.columns.size();
  auto add = [&](std::string select_text, std::string where_name) {
    // The index is taken before added_columns grows: with two selected columns the first addition
    // gets 2, the next 3. The additions must therefore follow the select list in this order.
    identity.result_columns.push_back(visible + identity.added_columns.size());
    identity.added_columns.push_back(std::move(select_text));
    identity.where_names.push_back(std::move(where_name));
  };

  if (!keys.empty()) {
    identity.kind = RowIdentity::Kind::kPrimaryKey;
    for (const std::string& key : keys) {
      auto selected = std::find_if(statement.columns.begin(), statement.columns.end(),
                                   [&](const std::string& column) { return SameIdentifier(column, key); });
      if (selected != statement.columns.end()) {
        identity.result_columns.push_back(static_cast<std::size_t>(selected - statement.columns.begin()));
        // Keeps the statement's own spelling; for a select list of Id,DocId and key Id, the result
        // column is 0 and nothing is added.
        identity.where_names.push_back(*selected);
      } else {
        std::string quoted = QuoteIdentifier(connection, key);
        add(quoted, quoted);
      }
    }
    return identity;
  }
  switch (connection.engine()) {
    case Connection::Engine::kSqlite:
      identity.kind = RowIdentity::Kind::kRowId;
      add("rowid", "rowid");
      return identity;
    case Connection::Engine::kPostgreSql:
      identity.kind = RowIdentity::Kind::kTupleId;
      add("ctid", "ctid");
      return identity;
    case Connection::Engine::kMySql:
      // Both result_columns and where_names stay empty here; the record set goes by the
      // statement's columns instead.
      identity.kind = RowIdentity::Kind::kAllValues;
      return identity;
    case Connection::Engine::kOther:
      break;
  }
  ThrowOwn(context, "the table has no primary key and " +
                        (connection.dbms_name().empty() ? std::string("the database") : connection.dbms_name()) +
                        " offers no row id, so its rows cannot be told apart for writing");
}

}  // namespace odbc::detail
