#include "odbc/connection.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "detail/connection_state.h"
#include "detail/driver_probe.h"
#include "detail/select_statement.h"
#include "detail/text_transfer.h"
#include "detail/utf16.h"

// The driver manager's configuration, through odbcinst (unixODBC) or
// odbccp32 (Windows); after the ODBC headers, which bring what it needs.
#include <odbcinst.h>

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

// One entry of a section of odbc.ini or odbcinst.ini as the driver manager
// reads it (unixODBC: the user's and the system's file; Windows: the
// registry), or nothing when the section has no such entry. An entry that is
// there but empty is an empty text, as psqlODBC takes it.
std::optional<std::string> ConfigurationEntry(std::string_view section, const char* key, const char* file) {
  // A default no entry can read as, which tells "no entry" from "empty".
  static constexpr char kAbsent[] = "\x01kri-absent\x01";
#ifdef _WIN32
  // The wide call, so that a name beyond the code page is read as it is.
  WideString wide_section = Utf16FromUtf8(section), wide_key = Utf16FromUtf8(key), wide_file = Utf16FromUtf8(file);
  WideString absent = Utf16FromUtf8(kAbsent);
  SQLWCHAR buffer[1024] = {};
  const int length = SQLGetPrivateProfileStringW(wide_section.c_str(), wide_key.c_str(), absent.c_str(), buffer,
                                                 static_cast<int>(sizeof buffer / sizeof buffer[0]), wide_file.c_str());
  std::string value = Utf8FromUtf16(buffer, static_cast<std::size_t>(std::clamp(length, 0, 1023)));
#else
  const std::string narrow_section(section);
  char buffer[1024] = {};
  const int length = SQLGetPrivateProfileString(narrow_section.c_str(), key, kAbsent, buffer,
                                                static_cast<int>(sizeof buffer), file);
  std::string value(buffer, static_cast<std::size_t>(std::clamp(length, 0, 1023)));
#endif
  if (value == kAbsent) return std::nullopt;
  return value;
}

// Whether the data source's driver may be psqlODBC: its Driver entry, or the
// library that the driver of that name has in odbcinst.ini, names it. When
// the driver cannot be told (no Driver entry to read, as under wine, whose
// odbccp32 reads the registry while unixODBC holds the data sources), it may
// be: psqlODBC's keys then go along, and any other driver ignores them, as
// it does the other drivers' keys here.
bool MayBePostgreSql(std::string_view data_source) {
  const auto names_it = [](const std::string& text) {
    const std::string lower = detail::Lowered(text);
    return lower.find("postgres") != std::string::npos || lower.find("psql") != std::string::npos;
  };
  const std::optional<std::string> driver = ConfigurationEntry(data_source, "Driver", "odbc.ini");
  if (!driver || driver->empty()) return true;
  if (names_it(*driver)) return true;
  const std::optional<std::string> library = ConfigurationEntry(*driver, "Driver", "odbcinst.ini");
  return library && names_it(*library);
}

// psqlODBC: libpq's TCP bounds, for a network that stops carrying packets
// (psqlODBC has no read timeout, and the statement timeout is the server's,
// which a partitioned server cannot send back): the connection breaks at
// most bound seconds after the server last answered. The TCP user timeout
// bounds data sent and not acknowledged; the keepalive probes, which the
// server's machine answers while a statement of up to the statement timeout
// runs, bound the wait for an answer to a statement already acknowledged
// (with the user timeout set, Linux ends the connection after it, at a
// probe; elsewhere the probes' count does, at idle + interval * count).
// keepalives=1 is libpq's default and stays out: psqlODBC refuses a pqopt
// key that differs from one it sets itself, and it sets keepalives=0 for a
// data source that turns keepalives off. For the same reason a data source
// with psqlODBC's own KeepaliveTime or KeepaliveInterval keeps its
// keepalives, and only the user timeout is added.
std::string PostgreSqlTcpBounds(std::string_view data_source, long bound) {
  std::string options = "tcp_user_timeout=" + std::to_string(bound * 1000);
  if (!ConfigurationEntry(data_source, "KeepaliveTime", "odbc.ini") &&
      !ConfigurationEntry(data_source, "KeepaliveInterval", "odbc.ini")) {
    const long interval = std::max(1L, bound / 7), idle = 2 * interval;
    const long count = std::max(1L, (bound - idle) / interval);
    options += " keepalives_idle=" + std::to_string(idle) + " keepalives_interval=" + std::to_string(interval) +
               " keepalives_count=" + std::to_string(count);
  }
  return options;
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
  // PostgreSQL: a network that stops carrying packets ends the connection
  // a little past the statement timeout, as MariaDB's read timeout does. A
  // pqopt entry of the data source (also an empty one) is the operator's,
  // and holds: one in the connection string would replace it whole.
  if (MayBePostgreSql(data_source) && !ConfigurationEntry(data_source, "pqopt", "odbc.ini")) {
    text += ";pqopt=" + ConnectionStringValue(PostgreSqlTcpBounds(data_source, statement + 5));
  }
  return text;
}

DriverText ForDriver(const ConnectionState& connection, std::string_view utf8) {
  return ToDriver(utf8, connection.driver.four_byte_wide);
}

SQLRETURN ExecuteDirect(const ConnectionState& connection, const Handle& statement, const std::string& text) {
  DriverText wide = ForDriver(connection, text);
  return SQLExecDirectW(statement.get(), wide.data(), wide.characters);
}

void Prepare(const ConnectionState& connection, const Handle& statement, const std::string& text,
             const Context& context) {
  DriverText wide = ForDriver(connection, text);
  Check(SQLPrepareW(statement.get(), wide.data(), wide.characters), statement, context);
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

bool Connection::IsOpen() const { return static_cast<bool>(state_); }

Connection::DriverInfo Connection::Driver() const {
  if (!state_) detail::ThrowOwn({"Driver of the connection", "", "", ""}, "the connection is not open");
  const detail::DriverProfile& d = state_->driver;
  return {d.driver_name, d.driver_version, d.dbms_name, d.dbms_version};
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
