#include "detail/database_identity.h"

#include <optional>
#include <string>
#include <vector>

#include "detail/driver_probe.h"
#include "detail/text_transfer.h"

namespace odbc::detail {
namespace {

using Engine = ConnectionState::Engine;
using Rows = std::vector<std::vector<std::string>>;

// The rows (each column as text, "" for null) sql gives, at most max_rows;
// nothing where the engine does not take it.
std::optional<Rows> Ask(const ConnectionState& connection, const std::string& sql, SQLUSMALLINT columns,
                        std::size_t max_rows = 1) {
  const Context context{"Identity of the database", "", sql, ""};
  try {
    Handle statement = NewStatement(connection, context);
    if (!Succeeded(ExecuteDirect(connection, statement, sql))) return std::nullopt;
    Rows rows;
    while (rows.size() < max_rows) {
      const SQLRETURN rc = SQLFetch(statement.get());
      if (rc == SQL_NO_DATA) break;
      if (!Succeeded(rc)) return std::nullopt;
      std::vector<std::string> row(columns);
      for (SQLUSMALLINT c = 0; c < columns; ++c) {
        if (!FetchText(statement, static_cast<SQLUSMALLINT>(c + 1), connection.driver.wide_text, &row[c], context)) {
          row[c].clear();
        }
      }
      rows.push_back(std::move(row));
    }
    return rows;
  } catch (const Error&) {
    return std::nullopt;
  }
}

// SQLite: the main database's file, as the engine opened it (a full path).
// An in-memory or temporary database has none, and no identity.
std::optional<Connection::DatabaseIdentity> Sqlite(const ConnectionState& connection) {
  const auto rows = Ask(connection, "PRAGMA database_list", 3, 64);
  if (!rows) return std::nullopt;
  for (const auto& row : *rows) {
    if (row[1] == "main" && !row[2].empty()) return Connection::DatabaseIdentity{{"file", row[2]}};
  }
  return std::nullopt;
}

// PostgreSQL: the cluster's system identifier (made by initdb, kept by
// every copy of its files, so the database's oid and name go with it).
std::optional<Connection::DatabaseIdentity> PostgreSql(const ConnectionState& connection) {
  const auto rows = Ask(connection,
                        "SELECT CAST(s.system_identifier AS text), current_database(), CAST(d.oid AS text) "
                        "FROM pg_control_system() s, pg_database d WHERE d.datname = current_database()",
                        3);
  if (!rows || rows->size() != 1 || (*rows)[0][0].empty()) return std::nullopt;
  const auto& row = (*rows)[0];
  return Connection::DatabaseIdentity{{"system identifier", row[0]}, {"database", row[1]}, {"oid", row[2]}};
}

// MySQL: the server's UUID; MariaDB has none, and is told by its host, its
// port and its data folder. With the database in use.
std::optional<Connection::DatabaseIdentity> MySql(const ConnectionState& connection) {
  if (const auto rows = Ask(connection, "SELECT @@server_uuid, DATABASE()", 2);
      rows && rows->size() == 1 && !(*rows)[0][0].empty()) {
    return Connection::DatabaseIdentity{{"server uuid", (*rows)[0][0]}, {"database", (*rows)[0][1]}};
  }
  const auto rows = Ask(connection, "SELECT @@hostname, CAST(@@port AS CHAR), @@datadir, DATABASE()", 4);
  if (!rows || rows->size() != 1 || (*rows)[0][0].empty()) return std::nullopt;
  const auto& row = (*rows)[0];
  return Connection::DatabaseIdentity{{"host", row[0]}, {"port", row[1]}, {"data folder", row[2]}, {"database", row[3]}};
}

}  // namespace

Connection::DatabaseIdentity FindDatabaseIdentity(const ConnectionState& connection) {
  using Way = std::optional<Connection::DatabaseIdentity> (*)(const ConnectionState&);
  std::vector<Way> ways;
  switch (connection.engine) {
    case Engine::kSqlite:
      ways = {Sqlite, PostgreSql, MySql};
      break;
    case Engine::kPostgreSql:
      ways = {PostgreSql, Sqlite, MySql};
      break;
    case Engine::kMySql:
      ways = {MySql, PostgreSql, Sqlite};
      break;
    case Engine::kOther:
      ways = {PostgreSql, MySql, Sqlite};
      break;
  }
  for (Way way : ways) {
    if (auto identity = way(connection)) return *identity;
  }
  Connection::DatabaseIdentity identity;
  const std::string server = InfoText(connection.dbc, SQL_SERVER_NAME);
  const std::string database = InfoText(connection.dbc, SQL_DATABASE_NAME);
  if (server.empty() && database.empty()) return identity;
  return {{"server name", server}, {"database name", database}, {"dbms", connection.driver.dbms_name}};
}

}  // namespace odbc::detail
