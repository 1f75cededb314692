#include "odbc/connection.h"

#include <algorithm>
#include <cctype>

#include "detail/connection_state.h"
#include "detail/utf16.h"

namespace odbc {
namespace detail {

const ConnectionState& StateOf(const Connection& connection) {
  if (!connection.state_) ThrowOwn({"Use of the connection", "", "", ""}, "the connection is not open");
  return *connection.state_;
}

Handle NewStatement(const ConnectionState& connection, const Context& context) {
  Handle statement = Allocate(SQL_HANDLE_STMT, connection.dbc.get(), context);
  Check(SQLSetStmtAttr(statement.get(), SQL_ATTR_QUERY_TIMEOUT,
                       reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(connection.statement_timeout_seconds)), 0),
        statement, context);
  return statement;
}

SQLRETURN ExecuteDirect(const Handle& statement, const std::string& text) {
  WideString wide = Utf16FromUtf8(text);
  return SQLExecDirectW(statement.get(), Chars(wide), Length(wide));
}

void Prepare(const Handle& statement, const std::string& text, const Context& context) {
  WideString wide = Utf16FromUtf8(text);
  Check(SQLPrepareW(statement.get(), Chars(wide), Length(wide)), statement, context);
}

}  // namespace detail

namespace {

using detail::ConnectionState;

// The data source name as it may be shown. A text holding '=' or ';' is a
// connection string rather than a name, and may hold a password: withhold it.
std::string ShownDataSource(std::string_view connection_string) {
  if (connection_string.find_first_of("=;") != std::string_view::npos) return "(connection string withheld)";
  return std::string("\"") + std::string(connection_string) + "\"";
}

std::string InfoText(const detail::Handle& dbc, SQLUSMALLINT item) {
  SQLWCHAR buffer[256] = {};
  SQLSMALLINT bytes = 0;
  if (!detail::Succeeded(SQLGetInfoW(dbc.get(), item, buffer, sizeof buffer, &bytes))) return {};
  const std::size_t length = std::min<std::size_t>(static_cast<std::size_t>(bytes) / sizeof(SQLWCHAR), 255);
  return detail::Utf8FromUtf16(buffer, length);
}

ConnectionState::Engine EngineOf(std::string name) {
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
  if (name.find("sqlite") != std::string::npos) return ConnectionState::Engine::kSqlite;
  if (name.find("postgres") != std::string::npos) return ConnectionState::Engine::kPostgreSql;
  if (name.find("mysql") != std::string::npos || name.find("mariadb") != std::string::npos) {
    return ConnectionState::Engine::kMySql;
  }
  return ConnectionState::Engine::kOther;
}

// Session settings that bound what the statement timeout does not reach on
// MariaDB: its driver does not apply it to lock waits, which InnoDB bounds at
// 50 s by default (row locks) and the server at a day (metadata locks, as
// LOCK TABLES and backup tools take them).
void BoundWaits(const ConnectionState& connection, const detail::Context& context) {
  if (connection.engine != ConnectionState::Engine::kMySql) return;
  const std::string seconds = std::to_string(connection.statement_timeout_seconds);
  const std::string sql =
      "SET SESSION innodb_lock_wait_timeout = " + seconds + ", SESSION lock_wait_timeout = " + seconds;
  detail::Context c = context;
  c.statement = sql;
  detail::Handle statement = detail::NewStatement(connection, c);
  detail::Check(detail::ExecuteDirect(statement, sql), statement, c);
}

}  // namespace

Connection::Connection() = default;
Connection::~Connection() = default;

bool Connection::IsOpen() const { return static_cast<bool>(state_); }

void Connection::Open(std::string_view connection_string, std::string_view user_id, std::string_view password,
                      int options) {
  detail::Context context{"Connect to data source " + ShownDataSource(connection_string), "", "",
                          std::string(password), detail::Context::Phase::kConnect};
  if (!user_id.empty()) context.operation += std::string(" as user \"") + std::string(user_id) + "\"";
  if (IsOpen()) detail::ThrowOwn(context, "the connection is already open", Error::Kind::kConnect);
  if (options != kConnectUnspecified) {
    detail::ThrowOwn(context,
                     "only a synchronous open (options -1) is supported, not options " + std::to_string(options),
                     Error::Kind::kConnect);
  }

  auto state = std::make_unique<ConnectionState>();
  state->statement_timeout_seconds = timeouts_.statement_seconds;
  state->dbc = detail::Allocate(SQL_HANDLE_DBC, detail::Environment(), context);
  SQLSetConnectAttr(state->dbc.get(), SQL_ATTR_LOGIN_TIMEOUT,
                    reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(timeouts_.login_seconds)), 0);
  // Explicit lengths, and an empty text as a null text of length 0: that is
  // how the driver manager hands an empty narrow text to a Unicode driver,
  // and MariaDB's SQLConnectW takes a non-null empty text as an explicit
  // empty user instead of the one stored with the data source.
  detail::WideString dsn = detail::Utf16FromUtf8(connection_string);
  detail::WideString user = detail::Utf16FromUtf8(user_id);
  detail::WideString secret = detail::Utf16FromUtf8(password);
  auto text = [](detail::WideString& t) { return t.empty() ? nullptr : detail::Chars(t); };
  SQLRETURN rc = SQLConnectW(state->dbc.get(), detail::Chars(dsn), detail::ShortLength(dsn), text(user),
                             detail::ShortLength(user), text(secret), detail::ShortLength(secret));
  std::fill(secret.begin(), secret.end(), SQLWCHAR{0});
  // The diagnostics live on the handle: read them before it goes.
  if (!detail::Succeeded(rc)) detail::ThrowFromHandle(SQL_HANDLE_DBC, state->dbc.get(), context);
  detail::Check(SQLSetConnectAttr(state->dbc.get(), SQL_ATTR_AUTOCOMMIT,
                                  reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(SQL_AUTOCOMMIT_ON)), 0),
                state->dbc, context);

  state->dbms_name = InfoText(state->dbc, SQL_DBMS_NAME);
  state->engine = EngineOf(state->dbms_name);
  state->identifier_quote = InfoText(state->dbc, SQL_IDENTIFIER_QUOTE_CHAR);
  if (state->identifier_quote == " ") state->identifier_quote.clear();
  BoundWaits(*state, context);
  state_ = std::move(state);
}

void Connection::Close() {
  detail::Context context{"Close of the connection", "", "", ""};
  if (!IsOpen()) detail::ThrowOwn(context, "the connection is not open");
  detail::Check(SQLDisconnect(state_->dbc.get()), state_->dbc, context);
  state_.reset();
}

}  // namespace odbc
