/*
 * Owns ODBC handles and turns driver failures into Error. Environment supplies the parent for
 * connection handles, and Allocate wraps each new handle in a Handle, which frees it on Reset.
 * ThrowFromHandle collects the driver's diagnostics and masks the secret before it throws;
 * ThrowOwn reports failures the layer finds itself.
 */
#include "odbc/handle.h"

#include <utility>

namespace odbc::detail {

Handle& Handle::operator=(Handle&& other) noexcept {
  if (this != &other) {
    // The handle held so far is freed first, under its own type, before type_ is overwritten.
    Reset();
    type_ = other.type_;
    handle_ = std::exchange(other.handle_, SQLHANDLE{});
  }
  return *this;
}

void Handle::Reset() {
  if (handle_ == SQL_NULL_HANDLE) return;
  // A connection handle cannot be freed while connected, so the disconnect comes first.
  if (type_ == SQL_HANDLE_DBC) SQLDisconnect(handle_);  // harmless when not connected
  SQLFreeHandle(type_, handle_);
  handle_ = SQL_NULL_HANDLE;
}

namespace {

class EnvironmentHandle {
 public:
  EnvironmentHandle() {
    if (!Succeeded(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_))) {
      env_ = SQL_NULL_HENV;
      return;
    }
    // The version must be set before a connection is allocated from this environment. The integer
    // travels in the pointer argument itself.
    SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  }
  ~EnvironmentHandle() {
    if (env_ != SQL_NULL_HENV) SQLFreeHandle(SQL_HANDLE_ENV, env_);
  }
  SQLHENV get() const { return env_; }

 private:
  SQLHENV env_ = SQL_NULL_HENV;
};

void Scrub(std::string& text, const std::string& secret) {
  if (secret.empty()) return;
  // The search resumes after the three asterisks; a secret of "*" would otherwise match its own
  // replacement forever.
  for (auto at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 3)) {
    text.replace(at, secret.size(), "***");
  }
}

}  // namespace

SQLHENV Environment() {
  // Built on the first call and shared by later ones. A failed allocation is not retried: later
  // calls throw again.
  static EnvironmentHandle environment;
  if (environment.get() == SQL_NULL_HENV) {
    ThrowOwn({"Allocation of the ODBC environment", "", "", ""}, "the ODBC driver manager could not be initialised");
  }
  return environment.get();
}

Handle Allocate(SQLSMALLINT type, SQLHANDLE parent, const std::string& operation) {
  SQLHANDLE handle = SQL_NULL_HANDLE;
  SQLSMALLINT parent_type = type == SQL_HANDLE_DBC ? SQL_HANDLE_ENV : SQL_HANDLE_DBC;
  // No new handle exists on failure, so the diagnostics are read from the parent.
  if (!Succeeded(SQLAllocHandle(type, parent, &handle))) ThrowFromHandle(parent_type, parent, {operation, "", "", ""});
  return Handle(type, handle);
}

Diagnostics ReadDiagnostics(SQLSMALLINT type, SQLHANDLE handle) {
  Diagnostics diagnostics;
  for (SQLSMALLINT record = 1;; ++record) {
    SQLCHAR state[SQL_SQLSTATE_SIZE + 1] = {};
    SQLINTEGER native = 0;
    SQLCHAR text[1024] = {};
    SQLSMALLINT length = 0;
    SQLRETURN rc = SQLGetDiagRec(type, handle, record, state, &native, text, sizeof text, &length);
    if (!Succeeded(rc)) break;
    // Records are numbered from 1. The first supplies the SQLSTATE and native code; later ones add
    // only their text.
    if (record == 1) {
      diagnostics.sqlstate = reinterpret_cast<const char*>(state);
      diagnostics.native_code = native;
    } else {
      diagnostics.message += "; ";
    }
    diagnostics.message += reinterpret_cast<const char*>(text);
  }
  return diagnostics;
}

void ThrowFromHandle(SQLSMALLINT type, SQLHANDLE handle, const Context& context) {
  Diagnostics diagnostics = ReadDiagnostics(type, handle);
  Scrub(diagnostics.message, context.secret);
  throw Error({context.operation, context.table, context.statement, diagnostics.sqlstate, diagnostics.native_code,
               diagnostics.message});
}

void ThrowOwn(const Context& context, std::string message) {
  throw Error({context.operation, context.table, context.statement, "", 0, std::move(message)});
}

}  // namespace odbc::detail
