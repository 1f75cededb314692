#include "detail/handle.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>
#include <utility>

#ifndef _WIN32
#include <langinfo.h>

#include <clocale>
#include <cstring>
#endif

#include "detail/utf16.h"

namespace odbc::detail {

Handle& Handle::operator=(Handle&& other) noexcept {
  if (this != &other) {
    Reset();
    type_ = other.type_;
    handle_ = std::exchange(other.handle_, SQLHANDLE{});
  }
  return *this;
}

void Handle::Reset() {
  if (handle_ == SQL_NULL_HANDLE) return;
  if (type_ == SQL_HANDLE_DBC) SQLDisconnect(handle_);  // harmless when not connected
  SQLFreeHandle(type_, handle_);
  handle_ = SQL_NULL_HANDLE;
}

namespace {

#ifndef _WIN32
// unixODBC converts the text of a W call for a driver that has only narrow
// ones (SQLite's) through the C library's locale, and psqlODBC and MariaDB
// convert their messages for the W calls the same way. Under a locale that
// is not UTF-8, such as the "C" locale of a program that never sets one,
// every non-ASCII character would come out garbled; so character handling is
// made UTF-8 before the first ODBC call, if it is not already.
void UseUtf8Characters() {
  const char* codeset = nl_langinfo(CODESET);
  if (codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0) return;
  if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) std::setlocale(LC_CTYPE, "en_US.UTF-8");
}
#endif

class EnvironmentHandle {
 public:
  EnvironmentHandle() {
#ifndef _WIN32
    UseUtf8Characters();
#endif
    if (!Succeeded(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_))) {
      env_ = SQL_NULL_HENV;
      return;
    }
    SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  }
  ~EnvironmentHandle() {
    if (env_ != SQL_NULL_HENV) SQLFreeHandle(SQL_HANDLE_ENV, env_);
  }
  SQLHENV get() const { return env_; }

 private:
  SQLHENV env_ = SQL_NULL_HENV;
};

bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

bool AnyOf(std::string_view value, std::initializer_list<std::string_view> values) {
  for (std::string_view v : values) {
    if (value == v) return true;
  }
  return false;
}

bool AnyOf(long value, std::initializer_list<long> values) {
  for (long v : values) {
    if (value == v) return true;
  }
  return false;
}

// MariaDB's client and server error numbers, as its driver reports them.
constexpr long kMariaAccessDeniedToDatabase = 1044;
constexpr long kMariaAccessDenied = 1045;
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
constexpr long kSqliteConstraint = 19;
constexpr long kSqliteCannotOpen = 14;

}  // namespace

SQLHENV Environment() {
  static EnvironmentHandle environment;
  if (environment.get() == SQL_NULL_HENV) {
    ThrowOwn({"Allocation of the ODBC environment", "", "", "", Context::Phase::kConnect},
             "the ODBC driver manager could not be initialised", Error::Kind::kDriverNotFound);
  }
  return environment.get();
}

Handle Allocate(SQLSMALLINT type, SQLHANDLE parent, const Context& context) {
  SQLHANDLE handle = SQL_NULL_HANDLE;
  SQLSMALLINT parent_type = type == SQL_HANDLE_DBC ? SQL_HANDLE_ENV : SQL_HANDLE_DBC;
  if (!Succeeded(SQLAllocHandle(type, parent, &handle))) ThrowFromHandle(parent_type, parent, context);
  return Handle(type, handle);
}

Diagnostics ReadDiagnostics(SQLSMALLINT type, SQLHANDLE handle) {
  Diagnostics diagnostics;
  for (SQLSMALLINT record = 1;; ++record) {
    SQLWCHAR state[SQL_SQLSTATE_SIZE + 1] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    // A message may be longer than the buffer, and a cut one may lose what
    // names the fault: ask again with room for the length reported. Drivers
    // disagree on that length (MariaDB counts UTF-8 bytes), so the text ends
    // at its terminator, not at the length.
    WideString text(1024, SQLWCHAR{0});
    SQLRETURN rc = SQLGetDiagRecW(type, handle, record, state, &native, text.data(),
                                  static_cast<SQLSMALLINT>(text.size()), &length);
    if (Succeeded(rc) && static_cast<std::size_t>(length) >= text.size()) {
      text.assign(static_cast<std::size_t>(length) + 1, SQLWCHAR{0});
      rc = SQLGetDiagRecW(type, handle, record, state, &native, text.data(), static_cast<SQLSMALLINT>(text.size()),
                          &length);
    }
    if (!Succeeded(rc)) break;
    text.resize(std::find(text.begin(), text.end(), SQLWCHAR{0}) - text.begin());
    if (record == 1) {
      diagnostics.sqlstate = Utf8FromUtf16(state, SQL_SQLSTATE_SIZE);
      diagnostics.native_code = native;
    } else {
      diagnostics.message += "; ";
    }
    diagnostics.message += Utf8FromUtf16(text);
  }
  return diagnostics;
}

Error::Kind KindOf(Context::Phase phase, const Diagnostics& d) {
  using Kind = Error::Kind;
  const std::string& state = d.sqlstate;
  const long native = d.native_code;
  const std::string_view message = d.message;
  if (phase == Context::Phase::kConnect) {
    if (state == "IM002") return Kind::kDataSourceNotFound;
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
  if (AnyOf(state, {"42S02", "42P01", "42S22", "42703"}) || AnyOf(native, {kMariaNoSuchTable, kMariaUnknownColumn}) ||
      Contains(message, "no such table") || Contains(message, "no such column")) {
    return Kind::kNotFound;
  }
  if (AnyOf(state, {"HYT00", "HYT01", "57014", "55P03"}) || AnyOf(native, {kMariaLockWaitTimeout, kMariaStatementTimeout}) ||
      (state == "HY000" && AnyOf(native, {kSqliteBusy, kSqliteLocked})) || Contains(message, "database is locked")) {
    return Kind::kTimeout;
  }
  if (AnyOf(state, {"08S01", "08003", "08006", "57P01", "57P02", "57P03"}) ||
      AnyOf(native, {kMariaServerGone, kMariaConnectionLost})) {
    return Kind::kServerUnreachable;
  }
  if (state.rfind("22", 0) == 0 || state.rfind("23", 0) == 0 || (state == "HY000" && native == kSqliteConstraint)) {
    return Kind::kConstraint;
  }
  return Kind::kOther;
}

void Scrub(std::string& text, const std::string& secret) {
  if (secret.empty()) return;
  for (auto at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 3)) {
    text.replace(at, secret.size(), "***");
  }
}

namespace {

// The error, with the secret scrubbed from every text it holds: the driver
// may quote it back, and a user name that holds it would show it too.
[[noreturn]] void Throw(const Context& context, Error::Details details) {
  for (std::string* text : {&details.operation, &details.table, &details.statement, &details.driver_message}) {
    Scrub(*text, context.secret);
  }
  details.at_connect = context.phase == Context::Phase::kConnect;
  throw Error(std::move(details));
}

}  // namespace

void ThrowFromHandle(SQLSMALLINT type, SQLHANDLE handle, const Context& context) {
  Diagnostics diagnostics = ReadDiagnostics(type, handle);
  const Error::Kind kind = KindOf(context.phase, diagnostics);
  Throw(context, {context.operation, context.table, context.statement, diagnostics.sqlstate, diagnostics.native_code,
                  std::move(diagnostics.message), kind});
}

void ThrowOwn(const Context& context, std::string message, Error::Kind kind) {
  Throw(context, {context.operation, context.table, context.statement, "", 0, std::move(message), kind});
}

}  // namespace odbc::detail
