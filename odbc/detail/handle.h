#ifndef KRI_ODBC_DETAIL_HANDLE_H_
#define KRI_ODBC_DETAIL_HANDLE_H_

// Owning ODBC handles: the process's environment, and the connection and
// statement handles under it, with the check of a call on one.

#include "detail/call_context.h"
#include "detail/odbc_api.h"
#include "detail/throw_error.h"

namespace odbc::detail {

// Owns one ODBC handle and frees it on destruction. Freeing a connection
// handle that is still connected disconnects it first (a release without Close).
class Handle {
 public:
  Handle() = default;
  Handle(SQLSMALLINT type, SQLHANDLE handle) : type_(type), handle_(handle) {}
  ~Handle() { Reset(); }
  Handle(Handle&& other) noexcept : type_(other.type_), handle_(other.handle_) { other.handle_ = SQL_NULL_HANDLE; }
  Handle& operator=(Handle&& other) noexcept;
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  SQLHANDLE get() const { return handle_; }
  SQLSMALLINT type() const { return type_; }
  explicit operator bool() const { return handle_ != SQL_NULL_HANDLE; }
  void Reset();

 private:
  SQLSMALLINT type_ = 0;
  SQLHANDLE handle_ = SQL_NULL_HANDLE;
};

// The process's one ODBC 3 environment, made on first use.
SQLHENV Environment();

inline bool Succeeded(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

// Throws with the handle's diagnostics unless rc reports success.
inline void Check(SQLRETURN rc, const Handle& handle, const Context& context) {
  if (!Succeeded(rc)) ThrowFromHandle(handle.type(), handle.get(), context);
}

// Allocates a handle of type under parent, or throws.
Handle Allocate(SQLSMALLINT type, SQLHANDLE parent, const Context& context);

}  // namespace odbc::detail

#endif  // KRI_ODBC_DETAIL_HANDLE_H_
