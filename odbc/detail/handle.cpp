#include "detail/handle.h"

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <optional>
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

bool IsWrite(std::string_view statement) {
  const std::size_t start = statement.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos) return false;
  std::string word;
  for (std::size_t i = start; i < statement.size() && std::isalpha(static_cast<unsigned char>(statement[i])); ++i) {
    word += static_cast<char>(std::toupper(static_cast<unsigned char>(statement[i])));
  }
  return word == "UPDATE" || word == "INSERT" || word == "DELETE";
}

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

namespace {

// Room for a message in one piece: psqlODBC cuts its messages into records
// of the size the first call asked for, and holds no more than 4 KB of one.
constexpr std::size_t kMessageUnits = 4096;

// A driver built with a 4-byte wchar_t hands out UTF-32 where UTF-16 was
// asked for: each character's high half then reads as a NUL unit. Buffers
// have room for that, so that such a driver cannot write past them.
constexpr std::size_t kWideSlack = 2;

bool IsSqlstateChar(SQLWCHAR c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'); }

// The length of bytes' longest prefix that is whole UTF-8, if all of it
// is, but for a sequence cut short at its end.
std::optional<std::size_t> Utf8Prefix(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const unsigned char lead = static_cast<unsigned char>(bytes[i]);
    const std::size_t extra = lead < 0x80              ? 0
                              : (lead >> 5) == 0x6     ? 1
                              : (lead >> 4) == 0xE     ? 2
                              : (lead >> 3) == 0x1E    ? 3
                                                       : 9;
    if (extra == 9) return std::nullopt;
    for (std::size_t k = 1; k <= extra; ++k) {
      if (i + k >= bytes.size()) return i;  // cut short
      if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) return std::nullopt;
    }
    i += extra + 1;
  }
  return i;
}

// A message whose UTF-8 was taken for Latin-1 and encoded again (SQLite's
// driver hands out a trigger's RAISE text so: "Ã©" for "é"), made right.
// Only where every character is below U+0100 and their bytes are UTF-8
// with at least one character beyond ASCII, which no message of another
// kind is.
void UndoDoubleEncoding(std::string& text) {
  std::string bytes;
  bool beyond_ascii = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      bytes += static_cast<char>(c);
    } else if ((c == 0xC2 || c == 0xC3) && i + 1 < text.size()) {
      bytes += static_cast<char>(((c & 0x03) << 6) | (static_cast<unsigned char>(text[++i]) & 0x3F));
      beyond_ascii = true;
    } else {
      return;  // a character at or above U+0100
    }
  }
  if (!beyond_ascii) return;
  // A driver that cuts its message may cut it inside a character.
  if (auto whole = Utf8Prefix(bytes); whole && *whole + 3 >= bytes.size()) text = bytes.substr(0, *whole);
}

// Whether a decoded message reads as text: no replacement character from a
// failed conversion, no control character but line breaks and tabs.
bool Readable(const std::string& text) {
  if (text.find("\xEF\xBF\xBD") != std::string::npos) return false;
  for (unsigned char c : text) {
    if (c < 0x20 && c != '\n' && c != '\r' && c != '\t') return false;
  }
  return true;
}

}  // namespace

Diagnostics ReadDiagnostics(SQLSMALLINT type, SQLHANDLE handle) {
  Diagnostics diagnostics;
  std::string previous_state;
  long previous_native = 0;
  bool previous_full = false;
  WideString text(kMessageUnits * kWideSlack, SQLWCHAR{0});
  for (SQLSMALLINT record = 1;; ++record) {
    SQLWCHAR state[(SQL_SQLSTATE_SIZE + 1) * kWideSlack] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    text.assign(kMessageUnits * kWideSlack, SQLWCHAR{0});
    SQLRETURN rc = SQLGetDiagRecW(type, handle, record, state, &native, text.data(),
                                  static_cast<SQLSMALLINT>(kMessageUnits), &length);
    if (!Succeeded(rc)) break;
    // A longer message: ask again with room for the length reported.
    std::size_t room_units = kMessageUnits;
    if (rc == SQL_SUCCESS_WITH_INFO && static_cast<std::size_t>(std::max<SQLSMALLINT>(length, 0)) >= kMessageUnits) {
      room_units = std::min<std::size_t>(static_cast<std::size_t>(length) + 1, 32767);
      text.assign(room_units * kWideSlack, SQLWCHAR{0});
      rc = SQLGetDiagRecW(type, handle, record, state, &native, text.data(), static_cast<SQLSMALLINT>(room_units),
                          &length);
      if (!Succeeded(rc)) break;
    }
    // Drivers disagree on the length (MariaDB counts UTF-8 bytes), so the
    // text ends at its terminator where that comes first.
    const std::size_t reported = std::min<std::size_t>(std::max<SQLSMALLINT>(length, 0), room_units - 1);
    std::optional<std::string> message = DecodeDriverWide(text.data(), reported, text.size());
    std::optional<std::string> sqlstate = DecodeDriverWide(state, SQL_SQLSTATE_SIZE, std::size(state));
    const bool state_ok = sqlstate && sqlstate->size() == SQL_SQLSTATE_SIZE &&
                          std::all_of(sqlstate->begin(), sqlstate->end(),
                                      [](char c) { return IsSqlstateChar(static_cast<unsigned char>(c)); });
    if (message) UndoDoubleEncoding(*message);
    if (!message || !Readable(*message)) message = "(the driver's message could not be read as text)";
    const std::string state_text = state_ok ? *sqlstate : std::string();
    if (record == 1) {
      diagnostics.sqlstate = state_text;
      diagnostics.native_code = native;
      if (!state_ok) diagnostics.message = "(the driver's SQLSTATE could not be read) ";
    } else if (previous_full && state_text == previous_state && native == previous_native) {
      // The rest of the record before, which filled its buffer to the brim.
    } else {
      diagnostics.message += "\n";
    }
    const std::size_t units = Utf16FromUtf8(*message).size();
    previous_full = units >= room_units - 1;
    previous_state = state_text;
    previous_native = native;
    diagnostics.message += *message;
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
  Error::Kind kind = KindOf(context.phase, diagnostics);
  // A refusal of privilege says the database may not be written only where
  // a write was refused (an engine may answer 42501 for an object it does
  // not know, or a read may lack its privilege): else it tells nothing.
  if (kind == Error::Kind::kReadOnly && !IsWrite(context.statement)) kind = Error::Kind::kOther;
  Throw(context, {context.operation, context.table, context.statement, diagnostics.sqlstate, diagnostics.native_code,
                  std::move(diagnostics.message), kind, false, context.driver});
}

void ThrowOwn(const Context& context, std::string message, Error::Kind kind) {
  Throw(context, {context.operation, context.table, context.statement, "", 0, std::move(message), kind, false,
                  context.driver});
}

}  // namespace odbc::detail
