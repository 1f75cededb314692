#include "detail/database_identity.h"

#include <optional>
#include <string>
#include <vector>

#include "detail/driver_probe.h"
#include "detail/text_transfer.h"
#include "detail/texts.h"

namespace odbc::detail {
namespace {

using Engine = ConnectionState::Engine;
using Rows = std::vector<std::vector<std::string>>;
using Identity = Connection::DatabaseIdentity;

// Asks the engine; keeps the first failure, for a known engine none of whose
// ways answers.
class Asker {
 public:
  explicit Asker(const ConnectionState& connection) : connection_(connection) {}

  // The rows (each column as text, "" for null) sql gives, at most
  // max_rows; nothing where the engine does not take it.
  std::optional<Rows> Ask(const std::string& sql, SQLUSMALLINT columns, std::size_t max_rows = 1) {
    const Context context{language::Say(texts::kIdentityOfDatabase), "", sql, ""};
    try {
      Handle statement = NewStatement(connection_, context);
      Check(ExecuteDirect(connection_, statement, sql), statement, context);
      Rows rows;
      while (rows.size() < max_rows) {
        const SQLRETURN rc = SQLFetch(statement.get());
        if (rc == SQL_NO_DATA) break;
        Check(rc, statement, context);
        std::vector<std::string> row(columns);
        for (SQLUSMALLINT c = 0; c < columns; ++c) {
          if (!FetchText(statement, static_cast<SQLUSMALLINT>(c + 1), connection_.driver.wide_text, &row[c],
                         context)) {
            row[c].clear();
          }
        }
        rows.push_back(std::move(row));
      }
      return rows;
    } catch (const Error& e) {
      if (!first_error) first_error = e;
      return std::nullopt;
    }
  }

  std::optional<Error> first_error;

 private:
  const ConnectionState& connection_;
};

// SQLite: the main database's file, as the engine opened it (a full path).
// An in-memory or temporary database has none, and no identity.
std::optional<Identity> Sqlite(Asker& asker) {
  const auto rows = asker.Ask("PRAGMA database_list", 3, 64);
  if (!rows) return std::nullopt;
  for (const auto& row : *rows) {
    if (row[1] == "main" && !row[2].empty()) return Identity{{"file", row[2]}};
  }
  return std::nullopt;
}

// PostgreSQL: the cluster's system identifier (made by initdb, kept by
// every copy of its files, so the database's oid and name go with it); on
// a server that keeps its control data from this user, its address and port.
std::optional<Identity> PostgreSql(Asker& asker) {
  const auto rows = asker.Ask(
      "SELECT CAST(s.system_identifier AS text), current_database(), CAST(d.oid AS text) "
      "FROM pg_control_system() s, pg_database d WHERE d.datname = current_database()",
      3);
  if (rows && rows->size() == 1 && !(*rows)[0][0].empty()) {
    const auto& row = (*rows)[0];
    return Identity{{"system identifier", row[0]}, {"database", row[1]}, {"oid", row[2]}};
  }
  const auto by_address = asker.Ask(
      "SELECT CAST(inet_server_addr() AS text), CAST(inet_server_port() AS text), current_database(), "
      "CAST(oid AS text) FROM pg_database WHERE datname = current_database()",
      4);
  if (!by_address || by_address->size() != 1 || (*by_address)[0][2].empty()) return std::nullopt;
  const auto& row = (*by_address)[0];
  return Identity{{"address", row[0]}, {"port", row[1]}, {"database", row[2]}, {"oid", row[3]}};
}

// MySQL: the server's UUID; MariaDB has none, and is told by its host, its
// port and its data folder. With the database in use.
std::optional<Identity> MySql(Asker& asker) {
  if (const auto rows = asker.Ask("SELECT @@server_uuid, DATABASE()", 2);
      rows && rows->size() == 1 && !(*rows)[0][0].empty()) {
    return Identity{{"server uuid", (*rows)[0][0]}, {"database", (*rows)[0][1]}};
  }
  const auto rows = asker.Ask("SELECT @@hostname, CAST(@@port AS CHAR), @@datadir, DATABASE()", 4);
  if (!rows || rows->size() != 1 || (*rows)[0][0].empty()) return std::nullopt;
  const auto& row = (*rows)[0];
  return Identity{{"host", row[0]}, {"port", row[1]}, {"data folder", row[2]}, {"database", row[3]}};
}

}  // namespace

Identity FindDatabaseIdentity(const ConnectionState& connection) {
  using Way = std::optional<Identity> (*)(Asker&);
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
  Asker asker(connection);
  for (Way way : ways) {
    if (auto identity = way(asker)) return *identity;
  }
  // An engine the layer knows answers its own way: where none answered, the
  // connection failed, and that is said, not passed over for less.
  if (connection.engine != Engine::kOther && asker.first_error) throw *asker.first_error;
  const std::string server = InfoText(connection.dbc, SQL_SERVER_NAME);
  const std::string database = InfoText(connection.dbc, SQL_DATABASE_NAME);
  if (server.empty() && database.empty()) return {};
  return {{"server name", server}, {"database name", database}, {"dbms", connection.driver.dbms_name}};
}

}  // namespace odbc::detail
