#include "odbc/connection.h"

#include <algorithm>
#include <cctype>

#include "detail/connection_impl.h"
#include "detail/connection_string.h"
#include "detail/database_identity.h"
#include "detail/driver_probe.h"
#include "detail/text_transfer.h"
#include "detail/utf16.h"

namespace odbc {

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
  detail::Check(detail::ExecuteDirect(connection, statement, sql), statement, c);
}

// A single value the server reports for a query, as text.
std::string QueryText(const ConnectionState& connection, const std::string& sql, const detail::Context& context) {
  detail::Context c = context;
  c.statement = sql;
  detail::Handle statement = detail::NewStatement(connection, c);
  detail::Check(detail::ExecuteDirect(connection, statement, sql), statement, c);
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

bool Connection::IsOpen() const { return static_cast<bool>(impl_); }

Connection::DriverInfo Connection::Driver() const {
  if (!IsOpen()) detail::ThrowOwn({"Driver of the connection", "", "", ""}, "the connection is not open");
  const detail::DriverProfile& d = impl_->state.driver;
  return {d.driver_name, d.driver_version, d.dbms_name, d.dbms_version};
}

const Connection::DatabaseIdentity& Connection::Database() {
  if (!IsOpen()) detail::ThrowOwn({"Identity of the database", "", "", ""}, "the connection is not open");
  if (!impl_->database) impl_->database = detail::FindDatabaseIdentity(impl_->state);
  return *impl_->database;
}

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

  auto impl = std::make_unique<Impl>();
  ConnectionState* state = &impl->state;
  state->statement_timeout_seconds = timeouts_.statement_seconds;
  state->dbc = detail::Allocate(SQL_HANDLE_DBC, detail::Environment(), context);
  SQLSetConnectAttr(state->dbc.get(), SQL_ATTR_LOGIN_TIMEOUT,
                    reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(timeouts_.login_seconds)), 0);
  std::string narrow = detail::BoundedConnectionString(connection_string, user_id, password,
                                                       {timeouts_.login_seconds, timeouts_.statement_seconds});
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

  state->driver = detail::ProbeDriver(*state, context);
  state->dbms_name = state->driver.dbms_name;
  state->engine = EngineOf(state->dbms_name);
  // Where the driver moves integers as text or the engine is none the layer
  // knows, every write is read back: nothing else then vouches for it.
  state->verify_writes = !state->driver.bigint || state->engine == ConnectionState::Engine::kOther;
  context.driver = state->driver.Description();
  state->identifier_quote = detail::InfoText(state->dbc, SQL_IDENTIFIER_QUOTE_CHAR);
  if (state->identifier_quote == " ") state->identifier_quote.clear();
  SetUpSession(*state, context);
  impl_ = std::move(impl);
}

namespace {

// The engine's own read-only session, for drivers that keep no access mode
// (none of SQLite's, psqlODBC's and MariaDB's does): the server then refuses
// every write of the session. Each is read back; a statement the server
// does not take leaves the session as it was.
bool MakeSessionReadOnly(const ConnectionState& connection, const detail::Context& context) {
  struct Way {
    const char* set;
    const char* ask;
    const char* answer;
  };
  Way way{};
  switch (connection.engine) {
    case ConnectionState::Engine::kPostgreSql:
      // In autocommit every statement is a transaction of its own, so the
      // default applies to each.
      way = {"SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY", "SHOW default_transaction_read_only", "on"};
      break;
    case ConnectionState::Engine::kMySql:
      way = {"SET SESSION TRANSACTION READ ONLY", "SELECT @@session.tx_read_only", "1"};
      break;
    case ConnectionState::Engine::kSqlite:
      way = {"PRAGMA query_only = 1", "PRAGMA query_only", "1"};
      break;
    case ConnectionState::Engine::kOther:
      return false;
  }
  try {
    RunSetup(connection, way.set, context);
    return QueryText(connection, way.ask, context) == way.answer;
  } catch (const Error&) {
    // Not this engine's way after all: the session stays read-write.
    return false;
  }
}

}  // namespace

bool Connection::RequestReadOnly() {
  detail::Context context{"Read-only mode of the connection", "", "", ""};
  if (!IsOpen()) detail::ThrowOwn(context, "the connection is not open");
  const ConnectionState& state = impl_->state;
  SQLHDBC dbc = state.dbc.get();
  const SQLRETURN rc = SQLSetConnectAttr(dbc, SQL_ATTR_ACCESS_MODE,
                                         reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(SQL_MODE_READ_ONLY)), 0);
  // A refusal (HYC00, or 01S02 with the mode left as it was) only means the
  // driver has no such mode; its diagnostics are read so that none is left.
  if (rc != SQL_SUCCESS) detail::ReadDiagnostics(SQL_HANDLE_DBC, dbc);
  SQLUINTEGER mode = SQL_MODE_READ_WRITE;
  if (detail::Succeeded(rc) && !detail::Succeeded(SQLGetConnectAttr(dbc, SQL_ATTR_ACCESS_MODE, &mode, sizeof mode,
                                                                     nullptr))) {
    detail::ReadDiagnostics(SQL_HANDLE_DBC, dbc);
    mode = SQL_MODE_READ_WRITE;
  }
  // The driver's mode is its promise; the session's is the server's, so it
  // is asked for as well.
  const bool session = MakeSessionReadOnly(state, context);
  return session || mode == SQL_MODE_READ_ONLY;
}

void Connection::Close() {
  detail::Context context{"Close of the connection", "", "", ""};
  if (!IsOpen()) detail::ThrowOwn(context, "the connection is not open");
  ConnectionState& state = impl_->state;
  context.driver = state.driver.Description();
  detail::Check(SQLDisconnect(state.dbc.get()), state.dbc, context);
  impl_.reset();
}

}  // namespace odbc
