#include "odbc/connection.h"

#include <algorithm>
#include <cctype>

namespace odbc {
namespace {

// The data source name as it may be shown. A text holding '=' or ';' is a
// connection string rather than a name, and may hold a password: withhold it.
std::string ShownDataSource(std::string_view connection_string) {
  if (connection_string.find_first_of("=;") != std::string_view::npos) return "(connection string withheld)";
  return std::string("\"") + std::string(connection_string) + "\"";
}

std::string InfoText(const detail::Handle& dbc, SQLUSMALLINT item) {
  SQLCHAR buffer[256] = {};
  SQLSMALLINT length = 0;
  if (!detail::Succeeded(SQLGetInfo(dbc.get(), item, buffer, sizeof buffer, &length))) return {};
  return reinterpret_cast<const char*>(buffer);
}

Connection::Engine EngineOf(std::string name) {
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
  if (name.find("sqlite") != std::string::npos) return Connection::Engine::kSqlite;
  if (name.find("postgres") != std::string::npos) return Connection::Engine::kPostgreSql;
  if (name.find("mysql") != std::string::npos || name.find("mariadb") != std::string::npos) {
    return Connection::Engine::kMySql;
  }
  return Connection::Engine::kOther;
}

// MariaDB's driver does not apply the statement timeout to a wait for a row
// lock, which InnoDB bounds at 50 s by default: bound it at the same time as
// every other statement. Best effort: a server that refuses keeps its own.
void BoundLockWaits(const detail::Handle& dbc) {
  SQLHSTMT statement = SQL_NULL_HSTMT;
  if (!detail::Succeeded(SQLAllocHandle(SQL_HANDLE_STMT, dbc.get(), &statement))) return;
  std::string sql = std::string("SET SESSION innodb_lock_wait_timeout = ") + std::to_string(Connection::kStatementTimeoutSeconds);
  SQLExecDirect(statement, reinterpret_cast<SQLCHAR*>(sql.data()), static_cast<SQLINTEGER>(sql.size()));
  SQLFreeHandle(SQL_HANDLE_STMT, statement);
}

}  // namespace

void Connection::Open(std::string_view connection_string, std::string_view user_id, std::string_view password,
                      int options) {
  detail::Context context{"Connect to data source " + ShownDataSource(connection_string), "", "",
                          std::string(password)};
  if (!user_id.empty()) context.operation += std::string(" as user \"") + std::string(user_id) + "\"";
  if (IsOpen()) detail::ThrowOwn(context, "the connection is already open");
  if (options != kConnectUnspecified) {
    detail::ThrowOwn(context, "only a synchronous open (options -1) is supported, not options " +
                                  std::to_string(options));
  }

  detail::Handle dbc = detail::Allocate(SQL_HANDLE_DBC, detail::Environment(), context.operation);
  SQLSetConnectAttr(dbc.get(), SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(kLoginTimeoutSeconds), 0);
  // Explicit lengths: an empty text passed as SQL_NTS can reach a driver as
  // "no value" rather than as an empty text.
  std::string dsn(connection_string), user(user_id), secret(password);
  SQLRETURN rc = SQLConnect(dbc.get(), reinterpret_cast<SQLCHAR*>(dsn.data()), static_cast<SQLSMALLINT>(dsn.size()),
                            reinterpret_cast<SQLCHAR*>(user.data()), static_cast<SQLSMALLINT>(user.size()),
                            reinterpret_cast<SQLCHAR*>(secret.data()), static_cast<SQLSMALLINT>(secret.size()));
  std::fill(secret.begin(), secret.end(), '\0');
  if (!detail::Succeeded(rc)) {
    // Read the diagnostics before the handle goes: they live on it.
    detail::ThrowFromHandle(SQL_HANDLE_DBC, dbc.get(), context);
  }
  detail::Check(SQLSetConnectAttr(dbc.get(), SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0),
                dbc, context);

  dbms_name_ = InfoText(dbc, SQL_DBMS_NAME);
  engine_ = EngineOf(dbms_name_);
  identifier_quote_ = InfoText(dbc, SQL_IDENTIFIER_QUOTE_CHAR);
  if (identifier_quote_ == " ") identifier_quote_.clear();
  if (engine_ == Engine::kMySql) BoundLockWaits(dbc);
  dbc_ = std::move(dbc);
}

void Connection::Close() {
  detail::Context context{"Close of the connection", "", "", ""};
  if (!IsOpen()) detail::ThrowOwn(context, "the connection is not open");
  detail::Check(SQLDisconnect(dbc_.get()), dbc_, context);
  dbc_.Reset();
}

}  // namespace odbc
