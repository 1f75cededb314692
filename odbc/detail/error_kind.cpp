#include "detail/error_kind.h"

#include <initializer_list>
#include <string_view>

namespace odbc::detail {
namespace {

bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

bool AnyOf(std::string_view value, std::initializer_list<std::string_view> values) {
  for (std::string_view candidate : values) {
    if (value == candidate) return true;
  }
  return false;
}

bool AnyOf(long value, std::initializer_list<long> values) {
  for (long candidate : values) {
    if (value == candidate) return true;
  }
  return false;
}

// MariaDB's client and server error numbers, as its driver reports them.
constexpr long kMariaAccessDeniedToDatabase = 1044;
constexpr long kMariaAccessDenied = 1045;
constexpr long kMariaTableReadOnly = 1036;
constexpr long kMariaCommandDenied = 1142;
constexpr long kMariaReadOnlyServer = 1290;
constexpr long kMariaReadOnlyTransaction = 1792;
constexpr long kMariaUnknownColumn = 1054;
constexpr long kMariaNoSuchTable = 1146;
constexpr long kMariaLockWaitTimeout = 1205;
constexpr long kMariaAccessDeniedNoPassword = 1698;
constexpr long kMariaStatementTimeout = 1969;
constexpr long kMariaCannotConnectLocal = 2002;
constexpr long kMariaCannotConnect = 2003;
constexpr long kMariaUnknownHost = 2005;
constexpr long kMariaServerGone = 2006;
constexpr long kMariaConnectionLost = 2013;
// psqlODBC's native code for a connect it refused before reaching the server
// (a malformed connection string or libpq option).
constexpr long kPsqlConnectionStringError = 202;
// SQLite's result codes, which its driver reports as the native code.
constexpr long kSqliteBusy = 5;
constexpr long kSqliteLocked = 6;
constexpr long kSqliteReadOnly = 8;
constexpr long kSqliteConstraint = 19;
constexpr long kSqliteCannotOpen = 14;

}  // namespace

Error::Kind KindOf(Context::Phase phase, const Diagnostics& diagnostics) {
  using Kind = Error::Kind;
  const std::string& state = diagnostics.sqlstate;
  const long native = diagnostics.native_code;
  const std::string_view message = diagnostics.message;
  if (phase == Context::Phase::kConnect) {
    if (state == "IM002") return Kind::kDataSourceNotFound;
    // Windows' driver manager: "architecture mismatch between the Driver and Application".
    if (state == "IM014") return Kind::kDriverBitness;
    if (AnyOf(state, {"IM003", "IM004", "IM005", "IM010"}) || Contains(message, "Can't open lib")) {
      return Kind::kDriverNotFound;
    }
    if (state.rfind("28", 0) == 0 ||
        AnyOf(native, {kMariaAccessDenied, kMariaAccessDeniedToDatabase, kMariaAccessDeniedNoPassword}) ||
        Contains(message, "authentication failed") || Contains(message, "password authentication") ||
        Contains(message, "no pg_hba.conf entry")) {
      return Kind::kLoginRejected;
    }
    if ((state == "HY000" && native == kSqliteCannotOpen) ||
        (Contains(message, "database \"") && Contains(message, "does not exist"))) {
      return Kind::kDatabaseNotFound;
    }
    // psqlODBC reports every failed connect as 08001, also those where the
    // server was never asked (a connection string it cannot parse).
    if (state == "08001" && native == kPsqlConnectionStringError) return Kind::kConnect;
    if (AnyOf(state, {"08001", "08S01", "HYT00", "HYT01"}) ||
        AnyOf(native, {kMariaCannotConnectLocal, kMariaCannotConnect, kMariaUnknownHost, kMariaServerGone,
                       kMariaConnectionLost})) {
      return Kind::kServerUnreachable;
    }
    return Kind::kConnect;
  }
  // A pooler that refuses transactions says why before it ends the connection.
  if (Contains(message, "statement pooling")) return Kind::kPoolerRefusesTransactions;
  // The database or the account refuses writes: PostgreSQL's read-only
  // transaction (25006) or missing privilege (42501), MariaDB's read_only
  // server, read-only transaction or table and denied command, SQLite's
  // read-only file.
  if (AnyOf(state, {"25006", "42501"}) ||
      AnyOf(native, {kMariaTableReadOnly, kMariaCommandDenied, kMariaReadOnlyServer, kMariaReadOnlyTransaction}) ||
      (state == "HY000" && native == kSqliteReadOnly) || Contains(message, "readonly database")) {
    return Kind::kReadOnly;
  }
  if (AnyOf(state, {"42S02", "42P01", "42S22", "42703"}) || AnyOf(native, {kMariaNoSuchTable, kMariaUnknownColumn}) ||
      Contains(message, "no such table") || Contains(message, "no such column")) {
    return Kind::kNotFound;
  }
  if (AnyOf(state, {"HYT00", "HYT01", "57014", "55P03"}) || AnyOf(native, {kMariaLockWaitTimeout, kMariaStatementTimeout}) ||
      (state == "HY000" && AnyOf(native, {kSqliteBusy, kSqliteLocked})) || Contains(message, "database is locked")) {
    return Kind::kTimeout;
  }
  // psqlODBC reports a session the server ended between statements as
  // HY000 "The connection has been lost".
  if (AnyOf(state, {"08S01", "08003", "08006", "57P01", "57P02", "57P03"}) ||
      AnyOf(native, {kMariaServerGone, kMariaConnectionLost}) || Contains(message, "connection has been lost")) {
    return Kind::kServerUnreachable;
  }
  if (state.rfind("22", 0) == 0 || state.rfind("23", 0) == 0 || (state == "HY000" && native == kSqliteConstraint)) {
    return Kind::kConstraint;
  }
  return Kind::kOther;
}

}  // namespace odbc::detail
