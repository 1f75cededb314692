/*
 * Gives ODBC handles one way in and one way out. Allocate wraps a new handle in a Handle, and
 * Handle's destructor and move assignment both release through Reset. Environment supplies the
 * process-wide environment, made on the first call and kept in a function-local static.
 */
#include "detail/handle.h"

#include <utility>

#include "detail/utf8_locale.h"
#include "detail/texts.h"

namespace odbc::detail {

Handle& Handle::operator=(Handle&& other) noexcept {
  if (this != &other) {
    // Must come before type_ is overwritten: Reset frees the old handle by its old type.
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

class EnvironmentHandle {
 public:
  EnvironmentHandle() {
    // Before the first ODBC call: the driver manager and the drivers
    // convert text through the C library's locale.
    UseUtf8Characters();
    if (!Succeeded(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_))) {
      // The constructor does not throw, so the static counts as built: a failed allocation is not
      // retried, and every later Environment() call throws as well.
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

}  // namespace

SQLHENV Environment() {
  static EnvironmentHandle environment;
  if (environment.get() == SQL_NULL_HENV) {
    ThrowOwn({language::Say(texts::kAllocateEnvironment), "", "", "", Context::Phase::kConnect},
             language::Say(texts::kDriverManagerNotInitialised), Error::Kind::kDriverNotFound);
  }
  return environment.get();
}

Handle Allocate(SQLSMALLINT type, SQLHANDLE parent, const Context& context) {
  SQLHANDLE handle = SQL_NULL_HANDLE;
  // A failed allocation leaves no new handle to ask, so the diagnostics are read from the parent.
  SQLSMALLINT parent_type = type == SQL_HANDLE_DBC ? SQL_HANDLE_ENV : SQL_HANDLE_DBC;
  if (!Succeeded(SQLAllocHandle(type, parent, &handle))) ThrowFromHandle(parent_type, parent, context);
  return Handle(type, handle);
}

}  // namespace odbc::detail
