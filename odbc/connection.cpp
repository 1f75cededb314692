#include "odbc/connection.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "detail/connection_impl.h"
#include "detail/connection_string.h"
#include "detail/database_identity.h"
#include "detail/diagnostics.h"
#include "detail/driver_probe.h"
#include "detail/read_transaction.h"
#include "detail/text_transfer.h"
#include "detail/texts.h"
#include "detail/utf16.h"

namespace odbc {

namespace {

using detail::ConnectionState;
namespace texts = detail::texts;

// The data source name as it may be shown. A text holding '=' or ';' is a
// connection string rather than a name, and may hold a password: withhold it.
std::string ShownDataSource(std::string_view connection_string) {
  if (connection_string.find_first_of("=;") != std::string_view::npos) {
    return language::Say(texts::kConnectionStringWithheld);
  }
  // Piece by piece: GCC 12 warns of an overlapping copy in the inlined
  // concatenation (MinGW builds).
  std::string shown(1, '"');
  shown += connection_string;
  shown += '"';
  return shown;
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

// The same error, of another kind, its text led by why; at_connect as given.
[[noreturn]] void Rethrow(const Error& e, Error::Kind kind, const std::string& why, bool at_connect) {
  Error::Details details{e.operation(), e.table(), e.statement(), e.sqlstate(), e.native_code(),
                         why + e.driver_message(), kind, at_connect, e.driver()};
  throw Error(std::move(details));
}

// How the bounds reach the server, decided before the first statement (the
// driver probe's): none may outlive the layer's own statement or
// transaction, since a pooler in front of the server hands the server's
// session on to other clients with whatever was set on it.
//
// psqlODBC carries out ODBC's statement timeout by a session SET
// statement_timeout, and a session SET of lock_timeout would stay as well:
// both are set LOCAL instead, at the begin of the transaction in which each
// selection is read and each row written. lock_timeout also bounds the
// description psqlODBC fetches before a statement, which waits on the
// table's lock like the statement would. Where the server has no
// lock_timeout (PostgreSQL before 9.3), statement_timeout alone bounds every
// wait, lock waits included (ProveBoundedTransaction finds which).
void ChooseBounds(ConnectionState& connection) {
  const std::string ms = std::to_string(connection.statement_timeout_seconds * 1000);
  connection.query_timeout_attribute = connection.engine != ConnectionState::Engine::kPostgreSql;
  connection.begin_bounded.clear();
  if (connection.engine == ConnectionState::Engine::kPostgreSql) {
    connection.begin_bounded = connection.read_only ? "BEGIN READ ONLY" : "BEGIN";
    if (connection.lock_timeout_local) connection.begin_bounded += ";SET LOCAL lock_timeout = " + ms;
    connection.begin_bounded += ";SET LOCAL statement_timeout = " + ms;
  }
  connection.statement_bounds.clear();
  connection.statement_bounds_results = 0;
}

// Whether the server keeps SET LOCAL in the implicit transaction of a text
// of several statements (PostgreSQL 15 does; a server that only warns and
// sets nothing there keeps the row's own bounded transaction), so that a
// row's write may carry its bounds in its own text. The
// probe's value is one no server default spells so; nothing outlives it.
void ChooseStatementBounds(ConnectionState& connection, const detail::Context& context) {
  if (connection.begin_bounded.empty() || connection.read_only) return;
  const std::string probe = "SET LOCAL statement_timeout = 1234567;SHOW statement_timeout";
  detail::Context c = context;
  c.statement = probe;
  detail::Handle statement = detail::NewStatement(connection, c);
  std::string shown;
  if (detail::Succeeded(detail::ExecuteDirect(connection, statement, probe)) &&
      detail::Succeeded(SQLMoreResults(statement.get())) && detail::Succeeded(SQLFetch(statement.get()))) {
    detail::FetchText(statement, 1, connection.driver.wide_text, &shown, c);
  } else {
    detail::ReadDiagnostics(SQL_HANDLE_STMT, statement.get());
  }
  if (shown != "1234567ms") return;
  const std::string ms = std::to_string(connection.statement_timeout_seconds * 1000);
  connection.statement_bounds = connection.lock_timeout_local ? "SET LOCAL lock_timeout = " + ms + ";" : "";
  connection.statement_bounds += "SET LOCAL statement_timeout = " + ms + ";";
  connection.statement_bounds_results = connection.lock_timeout_local ? 2 : 1;
}

// What the server says of its read-only state (on, off) in the layer's
// bounded transaction, which is then rolled back; empty where the engine
// needs none.
std::string ReadOnlyStateInBoundedTransaction(const ConnectionState& connection, const detail::Context& context) {
  if (connection.begin_bounded.empty()) return {};
  detail::ReadTransaction transaction(connection, {connection.begin_bounded}, context,
                                      language::Say(texts::kBoundsTransaction));
  return QueryText(connection, "SHOW transaction_read_only", context);
}

// Whether the layer's bounded transaction begins, and what the server says of
// its read-only state (on, off), after which it is rolled back. A pooler that
// refuses transactions (pgbouncer in statement pooling closes the
// connection), or an engine that refuses SET LOCAL, is reported as such
// before anything is done: without the transaction no wait would have an end.
// A server that refuses only lock_timeout (none before PostgreSQL 9.3) is
// asked again with statement_timeout alone.
[[noreturn]] void RefuseBoundedTransaction(const ConnectionState& connection, const Error& e) {
  if (e.kind() == Error::Kind::kServerUnreachable) {
    Rethrow(e, Error::Kind::kPoolerRefusesTransactions,
            language::Say(texts::kPoolerEndedConnection), true);
  }
  // An engine that speaks PostgreSQL's protocol without its SET LOCAL: no
  // advice of a kind the refusal's SQLSTATE would give, which is about
  // something else.
  Rethrow(e, e.kind() == Error::Kind::kTimeout ? e.kind() : Error::Kind::kOther,
          language::Say(texts::kSetLocalRefused, {connection.driver.dbms_name, connection.driver.dbms_version}),
          false);
}

std::string ProveBoundedTransaction(ConnectionState& connection, const detail::Context& context) {
  if (connection.begin_bounded.empty()) return {};
  std::optional<Error> first;
  try {
    return ReadOnlyStateInBoundedTransaction(connection, context);
  } catch (const Error& e) {
    // Only a refusal: a timeout or a lost connection is no answer of what the
    // server has.
    if (e.kind() == Error::Kind::kServerUnreachable || e.kind() == Error::Kind::kTimeout ||
        !connection.lock_timeout_local) {
      RefuseBoundedTransaction(connection, e);
    }
    first = e;
  }
  connection.lock_timeout_local = false;
  ChooseBounds(connection);
  try {
    return ReadOnlyStateInBoundedTransaction(connection, context);
  } catch (const Error& e) {
    // Refused both ways: the first refusal is the one to report, as sent.
    connection.lock_timeout_local = true;
    ChooseBounds(connection);
    RefuseBoundedTransaction(connection, e.kind() == Error::Kind::kServerUnreachable ? e : *first);
  }
}

// What each engine needs so that no statement waits longer than the
// statement timeout and no value is stored other than as written, each
// carried by the statement or the layer's own transaction (ChooseBounds).
//
// MariaDB's driver ignores the statement timeout altogether, and InnoDB and
// the server bound lock waits at 50 s (row locks) and a day (metadata locks,
// as LOCK TABLES and backup tools take them): max_statement_time bounds every
// statement, the lock waits are bounded with it. A write carries them by SET
// STATEMENT for itself alone. A query cannot (the driver then hands over no
// result): the session's max_statement_time and lock_wait_timeout bound it,
// set for the span of each read of the layer and put back as the session had
// them after (SessionBounds; a query takes no row locks). Without
// a strict sql_mode the server stores a value out of a column's range as the
// nearest one it can hold, with nothing but a server warning, which its
// driver never reports: strict mode, added to whatever modes the server or
// the data source set, makes that an error, for each write.
// Whether table names are compared by case depends on lower_case_table_names.
void SetUpSession(ConnectionState& connection, const detail::Context& context) {
  const long seconds = connection.statement_timeout_seconds;
  switch (connection.engine) {
    case ConnectionState::Engine::kMySql: {
      const std::string s = std::to_string(seconds);
      std::string mode = QueryText(connection, "SELECT @@SESSION.sql_mode", context);
      if (!mode.empty()) mode += ",";
      mode += "STRICT_ALL_TABLES";
      connection.statement_settings = "sql_mode = '" + mode + "', max_statement_time = " + s +
                                      ", lock_wait_timeout = " + s + ", innodb_lock_wait_timeout = " + s;
      connection.statement_prefix = "SET STATEMENT " + connection.statement_settings + " FOR ";
      connection.session_bounds_set =
          "SET SESSION max_statement_time = " + s + ", SESSION lock_wait_timeout = " + s;
      connection.session_bounds_reset =
          "SET SESSION max_statement_time = " + QueryText(connection, "SELECT @@SESSION.max_statement_time", context) +
          ", SESSION lock_wait_timeout = " + QueryText(connection, "SELECT @@SESSION.lock_wait_timeout", context);
      connection.table_names_fold_case = QueryText(connection, "SELECT @@lower_case_table_names", context) != "0";
      break;
    }
    case ConnectionState::Engine::kPostgreSql:
      connection.database_read_only = ProveBoundedTransaction(connection, context) == "on";
      ChooseStatementBounds(connection, context);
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
  if (!IsOpen()) {
    detail::ThrowOwn({language::Say(texts::kDriverOfConnection), "", "", ""}, language::Say(texts::kConnectionNotOpen));
  }
  const detail::DriverProfile& d = impl_->state.driver;
  return {d.driver_name, d.driver_version, d.dbms_name, d.dbms_version};
}

const Connection::DatabaseIdentity& Connection::Database() {
  if (!IsOpen()) {
    detail::ThrowOwn({language::Say(texts::kIdentityOfDatabase), "", "", ""}, language::Say(texts::kConnectionNotOpen));
  }
  if (!impl_->database) {
    detail::SessionBounds bounds(impl_->state, {language::Say(texts::kIdentityOfDatabase), "", "", ""});
    impl_->database = detail::FindDatabaseIdentity(impl_->state);
  }
  return *impl_->database;
}

void Connection::Open(std::string_view connection_string, std::string_view user_id, std::string_view password,
                      int options) {
  const std::string shown = ShownDataSource(connection_string);
  detail::Context context{user_id.empty() ? language::Say(texts::kConnectTo, {shown})
                                          : language::Say(texts::kConnectToAsUser, {shown, user_id}),
                          "", "", std::string(password), detail::Context::Phase::kConnect};
  if (IsOpen()) detail::ThrowOwn(context, language::Say(texts::kConnectionAlreadyOpen), Error::Kind::kConnect);
  if (!detail::IsDataSourceName(connection_string)) {
    detail::ThrowOwn(context, language::Say(texts::kNotADataSourceName), Error::Kind::kDataSourceNotFound);
  }
  if (options != kConnectUnspecified) {
    detail::ThrowOwn(context, language::Say(texts::kOnlySynchronousOpen, {std::to_string(options)}),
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

  // The engine, for the bounds of the probe's statements already.
  state->engine = EngineOf(detail::InfoText(state->dbc, SQL_DBMS_NAME));
  ChooseBounds(*state);
  state->driver = detail::ProbeDriver(*state, context);
  state->dbms_name = state->driver.dbms_name;
  state->engine = EngineOf(state->dbms_name);
  ChooseBounds(*state);
  // Where the driver moves integers as text or the engine is none the layer
  // knows, every write is read back: nothing else then vouches for it.
  state->verify_writes = !state->driver.bigint || !state->driver.bigint_compares ||
                         state->engine == ConnectionState::Engine::kOther;
  context.driver = state->driver.Description();
  state->identifier_quote = detail::InfoText(state->dbc, SQL_IDENTIFIER_QUOTE_CHAR);
  if (state->identifier_quote == " ") state->identifier_quote.clear();
  // The connection is open: a statement refused from here on is the
  // statement's failure, not the connect's.
  detail::Context setup = context;
  setup.operation = language::Say(texts::kSetup, {shown});
  setup.phase = detail::Context::Phase::kStatement;
  SetUpSession(*state, setup);
  impl_ = std::move(impl);
}

namespace {

// The engine's own read-only mode, for drivers that keep no access mode
// (none of SQLite's, psqlODBC's and MariaDB's does), for each of the
// layer's transactions and statements rather than for the session, which a
// pooler may hand on to other clients: the server then refuses every write.
// Each is proven on the server; one the server does not take leaves the
// connection as it was.
bool MakeReadOnly(ConnectionState& connection, const detail::Context& context) {
  try {
    switch (connection.engine) {
      case ConnectionState::Engine::kPostgreSql:
        // Every statement of the layer that touches a table runs in its
        // bounded transaction, now begun READ ONLY.
        connection.read_only = true;
        ChooseBounds(connection);
        if (ProveBoundedTransaction(connection, context) == "on") return true;
        connection.read_only = false;
        ChooseBounds(connection);
        ChooseStatementBounds(connection, context);
        return false;
      case ConnectionState::Engine::kMySql: {
        // Each write read-only on its own, by the same SET STATEMENT that
        // carries its bounds: the server refuses it (25006).
        // The server takes the setting for a statement (DO returns nothing).
        RunSetup(connection, "SET STATEMENT tx_read_only = 1 FOR DO 0", context);
        connection.statement_settings += ", tx_read_only = 1";
        connection.statement_prefix = "SET STATEMENT " + connection.statement_settings + " FOR ";
        return connection.read_only = true;
      }
      case ConnectionState::Engine::kSqlite:
        // The connection is the program's own and ends with it.
        RunSetup(connection, "PRAGMA query_only = 1", context);
        return connection.read_only = QueryText(connection, "PRAGMA query_only", context) == "1";
      case ConnectionState::Engine::kOther:
        return false;
    }
  } catch (const Error&) {
    // Not this engine's way after all: the connection stays read-write.
  }
  return false;
}

}  // namespace

bool Connection::RequestReadOnly() {
  detail::Context context{language::Say(texts::kReadOnlyMode), "", "", ""};
  if (!IsOpen()) detail::ThrowOwn(context, language::Say(texts::kConnectionNotOpen));
  ConnectionState& state = impl_->state;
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
  // The driver's mode is its promise; the server's is asked for as well.
  const bool server = MakeReadOnly(state, context);
  return server || mode == SQL_MODE_READ_ONLY;
}

void Connection::Close() {
  detail::Context context{language::Say(texts::kCloseConnection), "", "", ""};
  if (!IsOpen()) detail::ThrowOwn(context, language::Say(texts::kConnectionNotOpen));
  ConnectionState& state = impl_->state;
  context.driver = state.driver.Description();
  detail::Check(SQLDisconnect(state.dbc.get()), state.dbc, context);
  impl_.reset();
}

}  // namespace odbc
