#ifndef KRI_ODBC_DETAIL_HANDLE_H_
#define KRI_ODBC_DETAIL_HANDLE_H_

// Owning ODBC handles, and turning a failed call into an odbc::Error with
// the driver's diagnostics and the kind of failure they tell.

#include <string>
#include <string_view>

#include "detail/odbc_api.h"
#include "odbc/error.h"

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

// What the driver said about the last call on a handle.
struct Diagnostics {
  std::string sqlstate;  // of the first record
  long native_code = 0;  // of the first record
  // All records, a line each; a record the driver handed over in pieces
  // is joined whole. A SQLSTATE or message that does not read as text is
  // said to be unreadable, never shown as a fragment.
  std::string message;
};
Diagnostics ReadDiagnostics(SQLSMALLINT type, SQLHANDLE handle);

// Everything a failing call needs to name in its error, less the diagnostics.
struct Context {
  enum class Phase { kConnect, kStatement };
  std::string operation;
  std::string table;
  std::string statement;
  std::string secret;  // scrubbed from driver messages if it ever shows up there
  Phase phase = Phase::kStatement;
  std::string driver = {};  // the driver and DBMS with their versions, once known
};

// The kind of failure that a driver's answer tells, for a call of phase.
Error::Kind KindOf(Context::Phase phase, const Diagnostics& diagnostics);

// Whether a statement changes rows (UPDATE, INSERT, DELETE).
bool IsWrite(std::string_view statement);

// Replaces every occurrence of secret in text.
void Scrub(std::string& text, const std::string& secret);

[[noreturn]] void ThrowFromHandle(SQLSMALLINT type, SQLHANDLE handle, const Context& context);
[[noreturn]] void ThrowOwn(const Context& context, std::string message, Error::Kind kind = Error::Kind::kOther);

inline bool Succeeded(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

// Throws with the handle's diagnostics unless rc reports success.
inline void Check(SQLRETURN rc, const Handle& handle, const Context& context) {
  if (!Succeeded(rc)) ThrowFromHandle(handle.type(), handle.get(), context);
}

// Allocates a handle of type under parent, or throws.
Handle Allocate(SQLSMALLINT type, SQLHANDLE parent, const Context& context);

}  // namespace odbc::detail

#endif  // KRI_ODBC_DETAIL_HANDLE_H_
