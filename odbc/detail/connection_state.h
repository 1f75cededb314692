#ifndef KRI_ODBC_DETAIL_CONNECTION_STATE_H_
#define KRI_ODBC_DETAIL_CONNECTION_STATE_H_

// What the layer keeps of an open connection, and the one way it makes a
// statement handle on it.

#include <string>
#include <string_view>

#include "detail/handle.h"
#include "detail/utf16.h"

namespace odbc {
class Connection;
}  // namespace odbc

namespace odbc::detail {

// What the driver was seen to do when the connection was opened. How text
// and integers cross, and which catalog functions are asked, are decided
// from this, not from the driver's name; a driver that fails a probe is
// taken to lack that capability.
struct DriverProfile {
  // SQL_C_WCHAR in 2-byte units for results (catalog results included) and
  // parameters; else SQL_C_CHAR in the narrow encoding.
  bool wide_text = true;
  // The driver's W calls take and give 4-byte wide characters.
  bool four_byte_wide = false;
  // SQL_C_SBIGINT round-trips 2^53+1, 2^63-1 and -2^63 as a parameter and
  // as a column; else integers cross as exact decimal text.
  bool bigint = true;
  // How an integer parameter compares exactly with a 64-bit integer column
  // (probed by comparison, 2^53+1 equal to itself and not to 2^53): as
  // SQL_C_SBIGINT where bigint_compares, else as SQL_C_CHAR digits bound
  // with digits_type (SQL_UNKNOWN_TYPE where no type compared).
  bool bigint_compares = true;
  SQLSMALLINT digits_type = SQL_BIGINT;
  // SQLDescribeParam, for the types of a statement's parameters.
  bool describe_param = false;
  // The catalog functions the driver has (SQLGetFunctions).
  bool primary_keys = true;
  bool statistics = true;
  bool special_columns = true;
  bool columns = true;
  // How the engine stores unquoted names (SQL_IDENTIFIER_CASE: SQL_IC_UPPER,
  // SQL_IC_LOWER, ...), for the catalog functions; 0 where not told.
  SQLUSMALLINT identifier_case = 0;
  // What SQLGetData may do beyond ODBC's base rule, which lets it read only
  // unbound columns after the last bound one, in increasing order
  // (SQL_GETDATA_EXTENSIONS: SQL_GD_ANY_COLUMN, SQL_GD_ANY_ORDER, ...);
  // 0, the base rule, where not told.
  SQLUINTEGER getdata_extensions = 0;
  std::string driver_name, driver_version, dbms_name, dbms_version;
  // "driver psqlodbcw.so 13.02.0000, DBMS PostgreSQL 15.0.18": for errors.
  std::string Description() const;
};

struct ConnectionState {
  enum class Engine { kSqlite, kPostgreSql, kMySql, kOther };

  Handle dbc;
  Engine engine = Engine::kOther;
  std::string dbms_name;         // as the driver reports it
  DriverProfile driver;
  // Every written row is read back and compared: where the driver moves
  // integers as text, or the engine is one the layer has no knowledge of.
  bool verify_writes = false;
  std::string identifier_quote;  // empty when the database has none
  long statement_timeout_seconds = 0;  // Open sets the connection's own bound
  // How the bounds reach the server, so that none outlives the layer's own
  // transaction or statement (a pooler hands a server session on to other
  // clients, with whatever was set on it):
  // - ODBC's statement timeout on every statement, where the driver does not
  //   carry it out by a session setting (psqlODBC sends SET statement_timeout);
  bool query_timeout_attribute = true;
  // - the statement that begins a transaction carrying them (PostgreSQL:
  //   BEGIN with SET LOCAL lock_timeout and statement_timeout), in which every
  //   selection and every row's write then runs; empty where not needed;
  std::string begin_bounded;
  //   lock_timeout is set LOCAL where the server has it (not before
  //   PostgreSQL 9.3: statement_timeout alone then bounds every wait);
  bool lock_timeout_local = true;
  // - the same bounds as SET LOCAL statements ahead of each row's write (and
  //   of the reads that check it) in one statement text, which the server
  //   runs as one implicit transaction, where it was seen to keep SET LOCAL
  //   there (the probe at connect): the row then costs one exchange, not
  //   three. The write's own result follows statement_bounds_results others.
  //   Empty where the row's write runs in its bounded transaction instead;
  std::string statement_bounds;
  int statement_bounds_results = 0;
  // - a prefix for each statement that changes rows (MariaDB: SET STATEMENT
  //   ... FOR), and the settings it holds.
  std::string statement_prefix, statement_settings;
  // - for queries, which no statement can carry them for (MariaDB's driver
  //   hands over no result after SET STATEMENT ... FOR SELECT, and the
  //   server takes no MAX_EXECUTION_TIME hint): the session's own, set for
  //   the span of the layer's reads (SessionBounds) and put back as the
  //   session had them after; empty where not needed.
  std::string session_bounds_set, session_bounds_reset;
  // RequestReadOnly made every transaction of the layer read-only.
  bool read_only = false;
  // The server makes every transaction read-only (PostgreSQL's
  // default_transaction_read_only for the database or the user, a standby):
  // a write is refused before it is tried.
  bool database_read_only = false;
  // MariaDB with lower_case_table_names other than 0: the server compares
  // table names without regard to case.
  bool table_names_fold_case = false;
};

// The state of an open connection; throws Error when it is not open.
const ConnectionState& StateOf(const Connection& connection);

// A new statement handle with the statement timeout set. Every statement the
// layer runs, catalog look-ups included, is made here, so none waits longer.
Handle NewStatement(const ConnectionState& connection, const Context& context);

// SQLExecDirect and SQLPrepare with the text passed as UTF-16; a change of
// rows (UPDATE, INSERT, DELETE) with the connection's statement prefix.
SQLRETURN ExecuteDirect(const ConnectionState& connection, const Handle& statement, const std::string& text);
void Prepare(const ConnectionState& connection, const Handle& statement, const std::string& text,
             const Context& context);
// Text as the connection's driver takes it in its W calls.
DriverText ForDriver(const ConnectionState& connection, std::string_view utf8);

}  // namespace odbc::detail

#endif  // KRI_ODBC_DETAIL_CONNECTION_STATE_H_
