#include "odbc/connection.h"

#include <algorithm>
#include <cctype>

#include "detail/connection_state.h"
#include "detail/driver_probe.h"
#include "detail/text_transfer.h"
#include "detail/utf16.h"

namespace odbc {
namespace detail {

const ConnectionState& StateOf(const Connection& connection) {
  if (!connection.state_) ThrowOwn({"Use of the connection", "", "", ""}, "the connection is not open");
  return *connection.state_;
}

Handle NewStatement(const ConnectionState& connection, const Context& context) {
  Handle statement = Allocate(SQL_HANDLE_STMT, connection.dbc.get(), context);
  SQLRETURN rc = SQLSetStmtAttr(statement.get(), SQL_ATTR_QUERY_TIMEOUT,
                                reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(connection.statement_timeout_seconds)),
                                0);
  // A driver without statement timeouts (HYC00) cannot be bounded this
  // way; README says which waits then have no end of the layer's making.
  if (!Succeeded(rc) && ReadDiagnostics(SQL_HANDLE_STMT, statement.get()).sqlstate != "HYC00") {
    Check(rc, statement, context);
  }
  return statement;
}

namespace {

// A connection-string value as it stands where it needs no quoting, else in
// braces with a closing brace inside doubled. (Drivers differ in where they
// take braces: psqlODBC keeps them in a user name. The program passes no
// credentials, so this matters only for callers that do.)
std::string ConnectionStringValue(std::string_view value) {
  const bool plain = value.find_first_of(";{}=") == std::string_view::npos && value.front() != ' ' &&
                     value.back() != ' ';
  if (plain) return std::string(value);
  std::string braced = "{";
  for (char c : value) {
    braced += c;
    if (c == '}') braced += '}';
  }
  return braced + "}";
}

}  // namespace

bool IsDataSourceName(std::string_view name) {
  // The characters ODBC reserves in data source names; they would also end or
  // change a connection string.
  return !name.empty() && name.find_first_of("[]{}(),;?*=!@\\") == std::string_view::npos;
}

std::string BoundedConnectionString(std::string_view data_source, std::string_view user_id, std::string_view password,
                                    const Connection::Timeouts& timeouts) {
  std::string text = "DSN=" + std::string(data_source) + ";";
  // Left out when empty, so that the driver takes those stored with the data source.
  if (!user_id.empty()) text += "UID=" + ConnectionStringValue(user_id) + ";";
  if (!password.empty()) text += "PWD=" + ConnectionStringValue(password) + ";";
  const long login = timeouts.login_seconds, statement = timeouts.statement_seconds;
  // MariaDB: the login bound (its driver ignores the login timeout), and a
  // bound on a server that stops answering, a little past the statement
  // timeout that the server itself applies first.
  text += "CONN_TIMEOUT=" + std::to_string(login) + ";READ_TIMEOUT=" + std::to_string(statement + 5) +
          ";WRITE_TIMEOUT=" + std::to_string(statement + 5) + ";";
  // SQLite: the busy timeout, in milliseconds; its driver tries a write a
  // second time after one timeout, and waits for ever when it is 0. No
  // empty database made for a mistyped file name. And a selection's rows
  // read one at a time: without StepAPI the driver first reads them all into
  // memory as text, about 170 bytes a row more at the peak.
  text += "Timeout=" + std::to_string(statement * 1000 / 2) + ";NoCreat=1;StepAPI=1";
  return text;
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

ConnectionState::Engine EngineOf(std::string name) {
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
  if (name.find("sqlite") != std::string::npos) return ConnectionState::Engine::kSqlite;
  if (name.find("postgres") != std::string::npos) return ConnectionState::Engine::kPostgreSql;
  if (name.find("mysql") != std::string::npos || name.find("mariadb") != std::string::npos) {
    return ConnectionState::Engine::kMySql;
  }
  return ConnectionState::Engine::kOther;
}

// One statement of the session's setup, checked like any other.
void RunSetup(const ConnectionState& connection, const std::string& sql, const detail::Context& context) {
  detail::Context c = context;
  c.statement = sql;
  detail::Handle statement = detail::NewStatement(connection, c);
  detail::Check(detail::ExecuteDirect(statement, sql), statement, c);
}

// A single value the server reports for a query, as text.
std::string QueryText(const ConnectionState& connection, const std::string& sql, const detail::Context& context) {
  detail::Context c = context;
  c.statement = sql;
  detail::Handle statement = detail::NewStatement(connection, c);
  detail::Check(detail::ExecuteDirect(statement, sql), statement, c);
  SQLRETURN rc = SQLFetch(statement.get());
  if (rc == SQL_NO_DATA) return {};
  detail::Check(rc, statement, c);
  std::string text;
  detail::FetchText(statement, 1, connection.driver.wide_text, &text, c);
  return text;
}

// What each engine needs so that no statement waits longer than the
// statement timeout and no value is stored other than as written.
//
// MariaDB's driver ignores the statement timeout altogether, and InnoDB and
// the server bound lock waits at 50 s (row locks) and a day (metadata locks,
// as LOCK TABLES and backup tools take them): max_statement_time bounds every
// statement, the lock waits are bounded with it. Without a strict sql_mode
// the server stores a value out of a column's range as the nearest one it
// can hold, with nothing but a server warning, which its driver never
// reports: strict mode, added to whatever modes the server or the data
// source set, makes that an error. Whether table names are compared by case
// depends on lower_case_table_names.
//
// psqlODBC applies the statement timeout to each statement's execution, but
// not to the description it fetches before that, which waits on the table's
// lock like the statement would: lock_timeout bounds that wait.
void SetUpSession(ConnectionState& connection, const detail::Context& context) {
  const long seconds = connection.statement_timeout_seconds;
  switch (connection.engine) {
    case ConnectionState::Engine::kMySql: {
      const std::string s = std::to_string(seconds);
      RunSetup(connection,
               "SET SESSION sql_mode = CONCAT(@@sql_mode, ',STRICT_ALL_TABLES'), SESSION max_statement_time = " + s +
                   ", SESSION lock_wait_timeout = " + s + ", SESSION innodb_lock_wait_timeout = " + s,
               context);
      connection.table_names_fold_case = QueryText(connection, "SELECT @@lower_case_table_names", context) != "0";
      break;
    }
    case ConnectionState::Engine::kPostgreSql:
      RunSetup(connection, "SET lock_timeout = " + std::to_string(seconds * 1000), context);
      break;
    case ConnectionState::Engine::kSqlite:
    case ConnectionState::Engine::kOther:
      break;
  }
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
  if (!detail::IsDataSourceName(connection_string)) {
    detail::ThrowOwn(context, "that is not the name of an ODBC data source", Error::Kind::kDataSourceNotFound);
  }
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
  std::string narrow = detail::BoundedConnectionString(connection_string, user_id, password, timeouts_);
  detail::WideString text = detail::Utf16FromUtf8(narrow);
  std::fill(narrow.begin(), narrow.end(), '\0');
  SQLSMALLINT ignored = 0;
  SQLRETURN rc = SQLDriverConnectW(state->dbc.get(), nullptr, detail::Chars(text), detail::ShortLength(text), nullptr,
                                   0, &ignored, SQL_DRIVER_NOPROMPT);
  std::fill(text.begin(), text.end(), SQLWCHAR{0});  // both may hold the password
  // The diagnostics live on the handle: read them before it goes.
  if (!detail::Succeeded(rc)) detail::ThrowFromHandle(SQL_HANDLE_DBC, state->dbc.get(), context);
  detail::Check(SQLSetConnectAttr(state->dbc.get(), SQL_ATTR_AUTOCOMMIT,
                                  reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(SQL_AUTOCOMMIT_ON)), 0),
                state->dbc, context);

  state->driver = detail::ProbeDriver(*state);
  state->dbms_name = state->driver.dbms_name;
  state->engine = EngineOf(state->dbms_name);
  // Where the driver moves integers as text or the engine is none the layer
  // knows, every write is read back: nothing else then vouches for it.
  state->verify_writes = !state->driver.bigint || state->engine == ConnectionState::Engine::kOther;
  context.driver = state->driver.Description();
  state->identifier_quote = detail::InfoText(state->dbc, SQL_IDENTIFIER_QUOTE_CHAR);
  if (state->identifier_quote == " ") state->identifier_quote.clear();
  SetUpSession(*state, context);
  state_ = std::move(state);
}

void Connection::Close() {
  detail::Context context{"Close of the connection", "", "", ""};
  if (!IsOpen()) detail::ThrowOwn(context, "the connection is not open");
  context.driver = state_->driver.Description();
  detail::Check(SQLDisconnect(state_->dbc.get()), state_->dbc, context);
  state_.reset();
}

}  // namespace odbc
