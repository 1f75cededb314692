#ifndef KRI_TESTS_TEST_DRIVER_REGISTRY_H_
#define KRI_TESTS_TEST_DRIVER_REGISTRY_H_

// What the test driver knows of the handles it passes through: the real
// driver's handles go to the driver manager unchanged, and this registry
// maps each to its connection's profile, the diagnostic the test driver
// itself posted on it, and the state a profile needs.

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "odbc.h"

namespace kri_test_driver {

enum class Profile {
  kPlain,            // everything forwarded unchanged
  kAnsi,             // the ANSI build (no W entry points); otherwise plain
  kNoWchar,          // SQL_C_WCHAR refused (07006)
  kWide4,            // W functions and SQL_C_WCHAR data in 4-byte units (UTF-32)
  kNoBigint,         // SQL_C_SBIGINT/UBIGINT refused (HY003)
  kBigintIgnored,    // SQL_C_SBIGINT accepted and ignored, SQL_C_SLONG written as 8 bytes
  kNoCatalog,        // no SQLPrimaryKeys, SQLSpecialColumns, SQLStatistics (IM001)
  kBigintAsInteger,  // BIGINT columns described as SQL_INTEGER of size 19
  kCodepageDiag,     // diagnostics in Windows-1252 bytes
  kBadSqlstate,      // diagnostics with a SQLSTATE of 3 characters, one unprintable
  kFault,            // the FailAt-th call fails
  kGeneric,          // SQL_DBMS_NAME names a DBMS the program has no code for
  kGetDataInOrder,   // as generic, and SQLGetData by ODBC's base rules only, one row a fetch
  kRowError,         // the kErrorRow-th row of a result fails (22003)
  kBigintAsText,     // as bigint_ignored, and SQL_C_CHAR bound as SQL_BIGINT reaches the database as a blob
  kSlowExecute,      // each SQLExecute and SQLExecDirect waits kSlowExecuteWait first
};

// What slow_execute waits before each statement: a walk of rows lasts by
// construction, however fast the machine, so that a test's signal lands mid-table.
inline constexpr long kSlowExecuteMicroseconds = 3000;

// The row of each result that fails with the row_error profile.
inline constexpr long kErrorRow = 300;

std::optional<Profile> ProfileNamed(const std::string& name);

struct Connection {
  Profile profile = Profile::kPlain;
  bool connected = false;
  long calls = 0;    // this connection's calls since its connect, which is call 1
  long fail_at = 0;  // 0: none fails
  std::string count_file;
};

struct OwnDiagnostic {
  std::string sqlstate;
  std::string message;  // ASCII
};

// A record of the real driver's, kept once read: the SQLite driver forgets
// its message when it has handed it out, and unixODBC reads a Unicode
// driver's records twice (at the failure, and again for the program).
struct RealDiagnostic {
  std::string sqlstate;
  SQLINTEGER native = 0;
  std::string message;  // UTF-8
};

// A SQL_C_WCHAR value read whole from the real driver and handed out in
// pieces as 4-byte units (wide4).
struct WideValue {
  SQLUSMALLINT column = 0;
  bool null = false;
  std::u32string text;
  std::size_t given = 0;  // code points handed out so far
  bool started = false;
};

// A SQL_C_WCHAR parameter whose buffer holds 4-byte units (wide4): the real
// driver is bound to a copy in UTF-16, made again at each execution.
struct WideParameter {
  SQLSMALLINT io_type, sql_type, digits;
  SQLULEN size;
  SQLPOINTER data;
  SQLLEN buffer_length;
  SQLLEN* indicator;
  std::u16string copy;
  SQLLEN copy_indicator = 0;
};

struct HandleState {
  SQLHANDLE handle;
  SQLSMALLINT type;
  std::shared_ptr<Connection> connection;  // null for an environment
  std::optional<OwnDiagnostic> own;
  std::optional<std::vector<RealDiagnostic>> real_diagnostics;
  std::optional<WideValue> wide_value;
  std::map<SQLUSMALLINT, WideParameter> wide_parameters;
  // A statement's bound columns, and the column SQLGetData last read in the
  // row fetched (0: none yet), for getdata_in_order.
  std::set<SQLUSMALLINT> bound_columns;
  SQLUSMALLINT last_read_column = 0;
  // The rows its result handed out so far, for row_error.
  long rows_fetched = 0;
};

// Registers a handle the real driver made; a statement or descriptor takes
// its parent's connection. A handle at a freed one's address starts afresh.
void Register(SQLSMALLINT type, SQLHANDLE handle, SQLHANDLE parent);
void Forget(SQLHANDLE handle);
// Statements the real driver freed with their connection's disconnect.
void ForgetStatementsOf(const Connection* connection);
// Null for a handle the driver did not register (a descriptor the real
// driver made implicitly).
HandleState* Find(SQLHANDLE handle);

// Posts the test driver's own diagnostic, which hides the real driver's
// until the handle's next call.
void Post(HandleState* state, const char* sqlstate, std::string message);
SQLRETURN Fail(HandleState* state, const char* sqlstate, std::string message);

// The start of every entry point but the diagnostic ones: it clears what the
// handle's previous call left, counts the call for a fault profile and tells
// when this is the call to fail (its diagnostic then already posted).
class Entry {
 public:
  Entry(const char* function, SQLHANDLE handle, bool may_fail = true);
  bool Injected() const { return injected_; }
  Profile profile() const;
  HandleState* state() const { return state_; }

 private:
  HandleState* state_;
  bool injected_ = false;
};

// Counts the connect call as the connection's first and tells whether it is
// the one to fail (diagnostic posted).
bool CountConnect(HandleState* dbc, const char* function);
// Writes the connection's call count to its count file, if it has one.
void ReportCalls(const Connection& connection);

}  // namespace kri_test_driver

#define KRI_ENTER(function, handle)              \
  ::kri_test_driver::Entry entry(function, handle); \
  if (entry.Injected()) return SQL_ERROR

#endif  // KRI_TESTS_TEST_DRIVER_REGISTRY_H_
