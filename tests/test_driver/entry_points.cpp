// The test driver's ANSI entry points, but those of data and diagnostics
// (entry_points_data.cpp): each counts its call (fault), takes away what the
// profile says, and otherwise forwards to the real driver.

#include <algorithm>
#include <cstring>
#include <string>

#include "connection_settings.h"
#include "entry_points_common.h"
#include "real_driver.h"
#include "registry.h"

using namespace kri_test_driver;

namespace {

// The four allocation entry points all end here, so the ODBC 2 ones (SQLAllocEnv, SQLAllocConnect,
// SQLAllocStmt) reach the real driver as SQLAllocHandle too, while function keeps the name the
// application called. The order matters: load the real driver, let Entry decide on a fault,
// allocate, then register.
SQLRETURN Allocate(const char* function, SQLSMALLINT type, SQLHANDLE parent, SQLHANDLE* out) {
  // An ODBC application allocates its environment before any other handle, so loading here makes
  // Real() usable for every later call. A driver that cannot be loaded fails the call before an
  // Entry exists for it.
  if (type == SQL_HANDLE_ENV && LoadRealDriver() == nullptr) return SQL_ERROR;
  Entry entry(function, parent);
  if (entry.Injected()) {
    if (out != nullptr) *out = SQL_NULL_HANDLE;  // no handle from a failed allocation
    return SQL_ERROR;
  }
  // The state is registered only after a success with a place for the handle, since it is the
  // handle's value that later calls find their state by. parent goes along because a connection's
  // statements have to lead back to that connection.
  const SQLRETURN rc = Real().SQLAllocHandle(type, parent, out);
  if (SQL_SUCCEEDED(rc) && out != nullptr) Register(type, *out, parent);
  return rc;
}

// A release never fails as injected, and always releases: a handle the
// driver kept after a failed release would stay with nobody to free it.
SQLRETURN Release(const char* function, SQLSMALLINT type, SQLHANDLE handle) {
  Entry entry(function, handle, /*may_fail=*/false);
  // The count has to be written before Forget below, which drops the state that leads to the
  // connection. A handle without a state skips this and still goes to the real driver, which gives
  // the verdict on it.
  if (HandleState* state = entry.state(); state != nullptr && type == SQL_HANDLE_DBC) {
    ReportCalls(*state->connection);
  }
  const SQLRETURN rc = Real().SQLFreeHandle(type, handle);
  // A handle the real driver refused to free, such as a connection that is still connected, stays
  // valid and can be used and freed again later, so its state has to stay with it.
  if (SQL_SUCCEEDED(rc)) Forget(handle);
  return rc;
}

}  // namespace

// --- handles ------------------------------------------------------------------------------------------------------

SQLRETURN SQL_API SQLAllocHandle(SQLSMALLINT type, SQLHANDLE parent, SQLHANDLE* out) {
  // type comes from the caller, so explicitly allocated descriptors pass through here and get
  // registered just like environments, connections and statements.
  return Allocate("SQLAllocHandle", type, parent, out);
}
SQLRETURN SQL_API SQLAllocEnv(SQLHENV* out) { return Allocate("SQLAllocEnv", SQL_HANDLE_ENV, SQL_NULL_HANDLE, out); }
SQLRETURN SQL_API SQLAllocConnect(SQLHENV env, SQLHDBC* out) {
  return Allocate("SQLAllocConnect", SQL_HANDLE_DBC, env, out);
}
SQLRETURN SQL_API SQLAllocStmt(SQLHDBC dbc, SQLHSTMT* out) {
  return Allocate("SQLAllocStmt", SQL_HANDLE_STMT, dbc, out);
}
// As with allocation, the ODBC 2 releases below become SQLFreeHandle on the real driver, with the
// type their name implies. For SQL_HANDLE_DBC that type also makes Release report the call count.
SQLRETURN SQL_API SQLFreeHandle(SQLSMALLINT type, SQLHANDLE handle) { return Release("SQLFreeHandle", type, handle); }
SQLRETURN SQL_API SQLFreeEnv(SQLHENV env) { return Release("SQLFreeEnv", SQL_HANDLE_ENV, env); }
SQLRETURN SQL_API SQLFreeConnect(SQLHDBC dbc) { return Release("SQLFreeConnect", SQL_HANDLE_DBC, dbc); }
SQLRETURN SQL_API SQLFreeStmt(SQLHSTMT stmt, SQLUSMALLINT option) {
  // SQL_DROP frees the statement handle itself, so it takes Release's path: no injected failure,
  // and the state is forgotten. The other options leave the handle allocated and change parts of
  // its state below.
  if (option == SQL_DROP) return Release("SQLFreeStmt", SQL_HANDLE_STMT, stmt);
  KRI_ENTER("SQLFreeStmt", stmt);
  const SQLRETURN rc = Real().SQLFreeStmt(stmt, option);
  if (HandleState* state = entry.state(); state != nullptr && SQL_SUCCEEDED(rc)) {
    // BindWideParameters reads the caller's buffers again at each execution. Without this
    // clearing, the next one would bind parameters the application has given up and read buffers
    // that may be gone by then.
    if (option == SQL_RESET_PARAMS) state->wide_parameters.clear();
    if (option == SQL_UNBIND) state->bound_columns.clear();
    // Closing the cursor ends the result, so column and row positions start again from 0 for the
    // next one. Prepared text and bindings survive a close, which is why nothing else is cleared.
    if (option == SQL_CLOSE) BeginResult(state);
  }
  return rc;
}

// --- connecting ---------------------------------------------------------------------------------------------------

SQLRETURN SQL_API SQLConnect(SQLHDBC dbc, SQLCHAR* dsn, SQLSMALLINT dsn_length, SQLCHAR* user, SQLSMALLINT user_length,
                             SQLCHAR* password, SQLSMALLINT password_length) {
  // Text needs a pointer it can read, so a null dsn becomes an empty name first. SQLConnect has no
  // connection string, hence the empty one passed to BeginConnect: the driver's own settings can
  // then come from the data source alone, environment overrides aside.
  const std::string name = dsn == nullptr ? "" : Text(dsn, dsn_length);
  // False means that the settings were refused or that this call is the one to fail. Either way
  // the real driver is not called, so no real connection exists that would need closing.
  if (!BeginConnect("SQLConnect", dbc, "", name)) return SQL_ERROR;
  return EndConnect(dbc, Real().SQLConnect(dbc, dsn, dsn_length, user, user_length, password, password_length));
}

SQLRETURN SQL_API SQLDriverConnect(SQLHDBC dbc, SQLHWND window, SQLCHAR* in, SQLSMALLINT in_length, SQLCHAR* out,
                                   SQLSMALLINT out_capacity, SQLSMALLINT* out_length, SQLUSMALLINT completion) {
  const std::string text = in == nullptr ? "" : Text(in, in_length);
  // The whole string goes along for the settings it holds, and its DSN value names the data source
  // to ask for those it lacks: "DSN=a;FailAt=3" gives the name "a". The real driver below gets the
  // caller's string unchanged, the test driver's own keys included.
  if (!BeginConnect("SQLDriverConnect", dbc, text, ConnectionStringValue(text, "DSN"))) return SQL_ERROR;
  return EndConnect(dbc,
                    Real().SQLDriverConnect(dbc, window, in, in_length, out, out_capacity, out_length, completion));
}

SQLRETURN SQL_API SQLBrowseConnect(SQLHDBC dbc, SQLCHAR* in, SQLSMALLINT in_length, SQLCHAR* out,
                                   SQLSMALLINT out_capacity, SQLSMALLINT* out_length) {
  const std::string text = in == nullptr ? "" : Text(in, in_length);
  if (!BeginConnect("SQLBrowseConnect", dbc, text, ConnectionStringValue(text, "DSN"))) return SQL_ERROR;
  // While the real driver wants more attributes it returns SQL_NEED_DATA, which SQL_SUCCEEDED does
  // not count as success. EndConnect therefore marks the connection as connected only after the
  // round that completes it.
  return EndConnect(dbc, Real().SQLBrowseConnect(dbc, in, in_length, out, out_capacity, out_length));
}

SQLRETURN SQL_API SQLDisconnect(SQLHDBC dbc) {
  KRI_ENTER("SQLDisconnect", dbc);
  const SQLRETURN rc = Real().SQLDisconnect(dbc);
  // A disconnect the real driver refuses, for instance because a transaction is open, leaves the
  // connection and its statements in use, so all their states are kept. After a success the
  // statement states must go, or a later statement given the same handle value could meet an old
  // one's state.
  if (HandleState* state = entry.state(); state != nullptr && SQL_SUCCEEDED(rc)) {
    ReportCalls(*state->connection);
    state->connection->connected = false;
    ForgetStatementsOf(state->connection.get());  // the real driver freed them
  }
  return rc;
}

// --- what the driver has ------------------------------------------------------------------------------------------

SQLRETURN SQL_API SQLGetFunctions(SQLHDBC dbc, SQLUSMALLINT function, SQLUSMALLINT* supported) {
  KRI_ENTER("SQLGetFunctions", dbc);
  const SQLRETURN rc = Real().SQLGetFunctions(dbc, function, supported);
  // The real driver has filled in the answer by now, and the loop only takes functions out of it.
  // What the real driver lacks therefore stays absent under every profile.
  if (!SQL_SUCCEEDED(rc) || supported == nullptr) return rc;
  // supported has one of three shapes, chosen by function: a bit map of 16-bit words, an array
  // indexed by function number, or a single value. Changing the wrong shape would write outside
  // the caller's variable.
  for (SQLUSMALLINT absent : kCatalogFunctions) {
    if (!Lacks(entry.profile(), absent)) continue;
    if (function == SQL_API_ODBC3_ALL_FUNCTIONS) {
      // The high bits of the number select the word and the low four the bit:
      // SQL_API_SQLSTATISTICS is 53, so 53 >> 4 = 3 and 53 & 0xF = 5, and bit 5 of supported[3] is
      // cleared with the other 15 left alone.
      supported[absent >> 4] &= static_cast<SQLUSMALLINT>(~(1u << (absent & 0xF)));
    } else if (function == SQL_API_ALL_FUNCTIONS) {
      supported[absent] = SQL_FALSE;
    } else if (function == absent) {
      *supported = SQL_FALSE;
    }
  }
  return rc;
}

SQLRETURN SQL_API SQLGetInfo(SQLHDBC dbc, SQLUSMALLINT type, SQLPOINTER value, SQLSMALLINT capacity,
                             SQLSMALLINT* length) {
  KRI_ENTER("SQLGetInfo", dbc);
  // The real answer goes into a local variable first, so the caller sees only the value adjusted
  // to the profile, and a null value pointer does no harm. The information is a fixed-width
  // integer, so capacity plays no part.
  if (type == SQL_GETDATA_EXTENSIONS) {
    SQLUINTEGER real = 0;
    const SQLRETURN rc = Real().SQLGetInfo(dbc, type, &real, sizeof real, length);
    if (SQL_SUCCEEDED(rc) && value != nullptr) *static_cast<SQLUINTEGER*>(value) = GetDataExtensions(entry.profile(), real);
    return rc;
  }
  // A generic profile hides which database is behind the driver, so the name is answered here
  // without asking the real driver, following ODBC's rules for returned strings.
  if (type == SQL_DBMS_NAME && IsGeneric(entry.profile())) {
    const std::string name = kGenericDbmsName;
    // The length reported is that of the whole name without its terminator, also when the buffer
    // is too small, so that a caller can size a second call by it.
    if (length != nullptr) *length = static_cast<SQLSMALLINT>(name.size());
    // With no room for even a terminator, only the length is reported. The check also keeps
    // capacity - 1 below from going negative and turning into a huge std::size_t.
    if (value == nullptr || capacity <= 0) return SQL_SUCCESS;
    // One byte is kept for the terminator. A name of 7 characters and a capacity of 5 give n = 4:
    // four characters, '\0' at index 4, and SQL_SUCCESS_WITH_INFO because 4 < 7.
    const std::size_t n = std::min(name.size(), static_cast<std::size_t>(capacity - 1));
    std::memcpy(value, name.data(), n);
    static_cast<char*>(value)[n] = '\0';
    return n < name.size() ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
  }
  return Real().SQLGetInfo(dbc, type, value, capacity, length);
}

// --- statements ---------------------------------------------------------------------------------------------------

SQLRETURN SQL_API SQLPrepare(SQLHSTMT stmt, SQLCHAR* text, SQLINTEGER length) {
  KRI_ENTER("SQLPrepare", stmt);
  return Real().SQLPrepare(stmt, text, length);
}

SQLRETURN SQL_API SQLExecDirect(SQLHSTMT stmt, SQLCHAR* text, SQLINTEGER length) {
  KRI_ENTER("SQLExecDirect", stmt);
  SlowExecute(entry);
  // ODBC reads parameter values when the statement executes, not when they are bound, so the wide
  // ones are converted at this point from what the buffers hold now. This has to come before the
  // real call, which reads the converted copies.
  BindWideParameters(entry.state());
  BeginResult(entry.state());
  return Real().SQLExecDirect(stmt, text, length);
}

SQLRETURN SQL_API SQLExecute(SQLHSTMT stmt) {
  KRI_ENTER("SQLExecute", stmt);
  SlowExecute(entry);
  BindWideParameters(entry.state());
  // A prepared statement can be executed many times, and each execution starts a new result.
  // Resetting before the real call means that the positions are at 0 whether or not the execution
  // succeeds.
  BeginResult(entry.state());
  return Real().SQLExecute(stmt);
}

SQLRETURN SQL_API SQLDescribeCol(SQLHSTMT stmt, SQLUSMALLINT column, SQLCHAR* name, SQLSMALLINT capacity,
                                 SQLSMALLINT* length, SQLSMALLINT* type, SQLULEN* size, SQLSMALLINT* digits,
                                 SQLSMALLINT* nullable) {
  KRI_ENTER("SQLDescribeCol", stmt);
  const SQLRETURN rc = Real().SQLDescribeCol(stmt, column, name, capacity, length, type, size, digits, nullable);
  // The real description is changed after it was written, and only on success, as a failed call
  // need not have set type and size. A truncated column name still counts as success, so the
  // change applies there too.
  if (SQL_SUCCEEDED(rc)) DescribeAsProfile(entry.profile(), type, size);
  return rc;
}

SQLRETURN SQL_API SQLColAttribute(SQLHSTMT stmt, SQLUSMALLINT column, SQLUSMALLINT field, SQLPOINTER text,
                                  SQLSMALLINT capacity, SQLSMALLINT* length, SQLLEN* number) {
  KRI_ENTER("SQLColAttribute", stmt);
  const SQLRETURN rc = Real().SQLColAttribute(stmt, column, field, text, capacity, length, number);
  // Only number is open to change: a type name asked for as text comes back as the real driver
  // gives it.
  if (SQL_SUCCEEDED(rc)) ColumnAttributeAsProfile(entry.profile(), stmt, column, field, number);
  return rc;
}

SQLRETURN SQL_API SQLColAttributes(SQLHSTMT stmt, SQLUSMALLINT column, SQLUSMALLINT field, SQLPOINTER text,
                                   SQLSMALLINT capacity, SQLSMALLINT* length, SQLLEN* number) {
  KRI_ENTER("SQLColAttributes", stmt);
  const SQLRETURN rc = Real().SQLColAttributes(stmt, column, field, text, capacity, length, number);
  // The ODBC 2 form shares the helper with SQLColAttribute, which is why that helper checks the
  // older SQL_COLUMN_LENGTH and SQL_COLUMN_PRECISION fields beside the SQL_DESC ones.
  if (SQL_SUCCEEDED(rc)) ColumnAttributeAsProfile(entry.profile(), stmt, column, field, number);
  return rc;
}

// --- catalog ------------------------------------------------------------------------------------------------------

SQLRETURN SQL_API SQLPrimaryKeys(SQLHSTMT stmt, SQLCHAR* catalog, SQLSMALLINT catalog_length, SQLCHAR* schema,
                                 SQLSMALLINT schema_length, SQLCHAR* table, SQLSMALLINT table_length) {
  KRI_ENTER("SQLPrimaryKeys", stmt);
  // The same Lacks test that removes the function from SQLGetFunctions' answer decides here, so a
  // caller that did not ask first meets the same profile: an IM001 diagnostic, and no call to the
  // real driver.
  if (Lacks(entry.profile(), SQL_API_SQLPRIMARYKEYS)) return NoSuchFunction(entry.state());
  return Real().SQLPrimaryKeys(stmt, catalog, catalog_length, schema, schema_length, table, table_length);
}

SQLRETURN SQL_API SQLSpecialColumns(SQLHSTMT stmt, SQLUSMALLINT kind, SQLCHAR* catalog, SQLSMALLINT catalog_length,
                                    SQLCHAR* schema, SQLSMALLINT schema_length, SQLCHAR* table,
                                    SQLSMALLINT table_length, SQLUSMALLINT scope, SQLUSMALLINT nullable) {
  KRI_ENTER("SQLSpecialColumns", stmt);
  // Refused on the statement's state, so that the diagnostic can be read from the same handle the
  // caller used.
  if (Lacks(entry.profile(), SQL_API_SQLSPECIALCOLUMNS)) return NoSuchFunction(entry.state());
  return Real().SQLSpecialColumns(stmt, kind, catalog, catalog_length, schema, schema_length, table, table_length,
                                  scope, nullable);
}

SQLRETURN SQL_API SQLStatistics(SQLHSTMT stmt, SQLCHAR* catalog, SQLSMALLINT catalog_length, SQLCHAR* schema,
                                SQLSMALLINT schema_length, SQLCHAR* table, SQLSMALLINT table_length,
                                SQLUSMALLINT unique, SQLUSMALLINT accuracy) {
  KRI_ENTER("SQLStatistics", stmt);
  // The check comes before the real call, so a refused request opens no result on the statement.
  if (Lacks(entry.profile(), SQL_API_SQLSTATISTICS)) return NoSuchFunction(entry.state());
  return Real().SQLStatistics(stmt, catalog, catalog_length, schema, schema_length, table, table_length, unique,
                              accuracy);
}

// --- everything else: forwarded as it is --------------------------------------------------------------------------

#define KRI_FORWARD(function, handle, ...) \
  {                                        \
    KRI_ENTER(#function, handle);          \
    return Real().function(__VA_ARGS__);   \
  }

// KRI_FORWARD supplies the whole function body. Its first argument is both the name given to
// KRI_ENTER and the real function called, the second is the handle the call is entered on, and the
// rest are passed on unchanged. Calls that must touch the statement's state are written out
// instead.
SQLRETURN SQL_API SQLBulkOperations(SQLHSTMT s, SQLSMALLINT op) KRI_FORWARD(SQLBulkOperations, s, s, op)
SQLRETURN SQL_API SQLCancel(SQLHSTMT s) KRI_FORWARD(SQLCancel, s, s)
SQLRETURN SQL_API SQLCloseCursor(SQLHSTMT s) {
  KRI_ENTER("SQLCloseCursor", s);
  // The same reset as for SQLFreeStmt with SQL_CLOSE, but made before the real call and whatever
  // its outcome.
  BeginResult(entry.state());
  return Real().SQLCloseCursor(s);
}
// Unlike the three catalog functions above, the ones forwarded here make no Lacks check, so a
// profile does not refuse them at the call.
SQLRETURN SQL_API SQLColumnPrivileges(SQLHSTMT s, SQLCHAR* c, SQLSMALLINT cl, SQLCHAR* sc, SQLSMALLINT scl,
                                      SQLCHAR* t, SQLSMALLINT tl, SQLCHAR* col, SQLSMALLINT coll)
    KRI_FORWARD(SQLColumnPrivileges, s, s, c, cl, sc, scl, t, tl, col, coll)
SQLRETURN SQL_API SQLColumns(SQLHSTMT s, SQLCHAR* c, SQLSMALLINT cl, SQLCHAR* sc, SQLSMALLINT scl, SQLCHAR* t,
                             SQLSMALLINT tl, SQLCHAR* col, SQLSMALLINT coll)
    KRI_FORWARD(SQLColumns, s, s, c, cl, sc, scl, t, tl, col, coll)
SQLRETURN SQL_API SQLCopyDesc(SQLHDESC from, SQLHDESC to) KRI_FORWARD(SQLCopyDesc, from, from, to)
SQLRETURN SQL_API SQLDescribeParam(SQLHSTMT s, SQLUSMALLINT p, SQLSMALLINT* t, SQLULEN* size, SQLSMALLINT* d,
                                   SQLSMALLINT* n) KRI_FORWARD(SQLDescribeParam, s, s, p, t, size, d, n)
SQLRETURN SQL_API SQLEndTran(SQLSMALLINT type, SQLHANDLE h, SQLSMALLINT how) KRI_FORWARD(SQLEndTran, h, type, h, how)
SQLRETURN SQL_API SQLExtendedFetch(SQLHSTMT s, SQLUSMALLINT how, SQLLEN row, SQLULEN* count, SQLUSMALLINT* status) {
  KRI_ENTER("SQLExtendedFetch", s);
  // Each fetch moves to new rows, whose columns may be read from the first again. The row count is
  // left alone, because this call does not go through AfterFetch: kErrorRow concerns rows that
  // SQLFetch and SQLFetchScroll deliver.
  if (entry.state() != nullptr) entry.state()->last_read_column = 0;
  return Real().SQLExtendedFetch(s, how, row, count, status);
}
SQLRETURN SQL_API SQLFetch(SQLHSTMT s) {
  KRI_ENTER("SQLFetch", s);
  // The real fetch is an argument, so it has finished before AfterFetch starts. AfterFetch can
  // therefore look at the number of rows that arrived and replace the return code.
  return AfterFetch(entry, s, Real().SQLFetch(s));
}
SQLRETURN SQL_API SQLFetchScroll(SQLHSTMT s, SQLSMALLINT how, SQLLEN offset) {
  KRI_ENTER("SQLFetchScroll", s);
  // how and offset go to the real driver alone. AfterFetch counts rows in the order they are
  // delivered, so its row numbers match positions in the result only while the caller moves
  // forward without skipping.
  return AfterFetch(entry, s, Real().SQLFetchScroll(s, how, offset));
}
SQLRETURN SQL_API SQLForeignKeys(SQLHSTMT s, SQLCHAR* pc, SQLSMALLINT pcl, SQLCHAR* ps, SQLSMALLINT psl, SQLCHAR* pt,
                                 SQLSMALLINT ptl, SQLCHAR* fc, SQLSMALLINT fcl, SQLCHAR* fs, SQLSMALLINT fsl,
                                 SQLCHAR* ft, SQLSMALLINT ftl)
    KRI_FORWARD(SQLForeignKeys, s, s, pc, pcl, ps, psl, pt, ptl, fc, fcl, fs, fsl, ft, ftl)
SQLRETURN SQL_API SQLGetConnectAttr(SQLHDBC h, SQLINTEGER a, SQLPOINTER v, SQLINTEGER cap, SQLINTEGER* len)
    KRI_FORWARD(SQLGetConnectAttr, h, h, a, v, cap, len)
SQLRETURN SQL_API SQLGetConnectOption(SQLHDBC h, SQLUSMALLINT o, SQLPOINTER v)
    KRI_FORWARD(SQLGetConnectOption, h, h, o, v)
SQLRETURN SQL_API SQLGetCursorName(SQLHSTMT s, SQLCHAR* n, SQLSMALLINT cap, SQLSMALLINT* len)
    KRI_FORWARD(SQLGetCursorName, s, s, n, cap, len)
SQLRETURN SQL_API SQLGetDescField(SQLHDESC h, SQLSMALLINT r, SQLSMALLINT f, SQLPOINTER v, SQLINTEGER cap,
                                  SQLINTEGER* len) KRI_FORWARD(SQLGetDescField, h, h, r, f, v, cap, len)
SQLRETURN SQL_API SQLGetDescRec(SQLHDESC h, SQLSMALLINT r, SQLCHAR* n, SQLSMALLINT cap, SQLSMALLINT* len,
                                SQLSMALLINT* t, SQLSMALLINT* st, SQLLEN* l, SQLSMALLINT* p, SQLSMALLINT* sc,
                                SQLSMALLINT* nl) KRI_FORWARD(SQLGetDescRec, h, h, r, n, cap, len, t, st, l, p, sc, nl)
SQLRETURN SQL_API SQLGetEnvAttr(SQLHENV h, SQLINTEGER a, SQLPOINTER v, SQLINTEGER cap, SQLINTEGER* len)
    KRI_FORWARD(SQLGetEnvAttr, h, h, a, v, cap, len)
SQLRETURN SQL_API SQLGetStmtAttr(SQLHSTMT s, SQLINTEGER a, SQLPOINTER v, SQLINTEGER cap, SQLINTEGER* len)
    KRI_FORWARD(SQLGetStmtAttr, s, s, a, v, cap, len)
SQLRETURN SQL_API SQLGetStmtOption(SQLHSTMT s, SQLUSMALLINT o, SQLPOINTER v) KRI_FORWARD(SQLGetStmtOption, s, s, o, v)
SQLRETURN SQL_API SQLGetTypeInfo(SQLHSTMT s, SQLSMALLINT t) KRI_FORWARD(SQLGetTypeInfo, s, s, t)
SQLRETURN SQL_API SQLMoreResults(SQLHSTMT s) KRI_FORWARD(SQLMoreResults, s, s)
SQLRETURN SQL_API SQLNativeSql(SQLHDBC h, SQLCHAR* in, SQLINTEGER inl, SQLCHAR* out, SQLINTEGER cap, SQLINTEGER* len)
    KRI_FORWARD(SQLNativeSql, h, h, in, inl, out, cap, len)
SQLRETURN SQL_API SQLNumParams(SQLHSTMT s, SQLSMALLINT* n) KRI_FORWARD(SQLNumParams, s, s, n)
SQLRETURN SQL_API SQLNumResultCols(SQLHSTMT s, SQLSMALLINT* n) KRI_FORWARD(SQLNumResultCols, s, s, n)
SQLRETURN SQL_API SQLParamData(SQLHSTMT s, SQLPOINTER* v) KRI_FORWARD(SQLParamData, s, s, v)
SQLRETURN SQL_API SQLParamOptions(SQLHSTMT s, SQLULEN rows, SQLULEN* row) KRI_FORWARD(SQLParamOptions, s, s, rows, row)
SQLRETURN SQL_API SQLProcedureColumns(SQLHSTMT s, SQLCHAR* c, SQLSMALLINT cl, SQLCHAR* sc, SQLSMALLINT scl,
                                      SQLCHAR* p, SQLSMALLINT pl, SQLCHAR* col, SQLSMALLINT coll)
    KRI_FORWARD(SQLProcedureColumns, s, s, c, cl, sc, scl, p, pl, col, coll)
SQLRETURN SQL_API SQLProcedures(SQLHSTMT s, SQLCHAR* c, SQLSMALLINT cl, SQLCHAR* sc, SQLSMALLINT scl, SQLCHAR* p,
                                SQLSMALLINT pl) KRI_FORWARD(SQLProcedures, s, s, c, cl, sc, scl, p, pl)
SQLRETURN SQL_API SQLPutData(SQLHSTMT s, SQLPOINTER v, SQLLEN len) KRI_FORWARD(SQLPutData, s, s, v, len)
SQLRETURN SQL_API SQLRowCount(SQLHSTMT s, SQLLEN* n) KRI_FORWARD(SQLRowCount, s, s, n)
SQLRETURN SQL_API SQLSetConnectAttr(SQLHDBC h, SQLINTEGER a, SQLPOINTER v, SQLINTEGER len)
    KRI_FORWARD(SQLSetConnectAttr, h, h, a, v, len)
SQLRETURN SQL_API SQLSetConnectOption(SQLHDBC h, SQLUSMALLINT o, SQLULEN v) KRI_FORWARD(SQLSetConnectOption, h, h, o, v)
SQLRETURN SQL_API SQLSetCursorName(SQLHSTMT s, SQLCHAR* n, SQLSMALLINT len) KRI_FORWARD(SQLSetCursorName, s, s, n, len)
SQLRETURN SQL_API SQLSetDescField(SQLHDESC h, SQLSMALLINT r, SQLSMALLINT f, SQLPOINTER v, SQLINTEGER len)
    KRI_FORWARD(SQLSetDescField, h, h, r, f, v, len)
SQLRETURN SQL_API SQLSetDescRec(SQLHDESC h, SQLSMALLINT r, SQLSMALLINT t, SQLSMALLINT st, SQLLEN l, SQLSMALLINT p,
                                SQLSMALLINT sc, SQLPOINTER d, SQLLEN* len, SQLLEN* ind)
    KRI_FORWARD(SQLSetDescRec, h, h, r, t, st, l, p, sc, d, len, ind)
SQLRETURN SQL_API SQLSetEnvAttr(SQLHENV h, SQLINTEGER a, SQLPOINTER v, SQLINTEGER len)
    KRI_FORWARD(SQLSetEnvAttr, h, h, a, v, len)
SQLRETURN SQL_API SQLSetPos(SQLHSTMT s, SQLSETPOSIROW row, SQLUSMALLINT op, SQLUSMALLINT lock)
    KRI_FORWARD(SQLSetPos, s, s, row, op, lock)
SQLRETURN SQL_API SQLSetScrollOptions(SQLHSTMT s, SQLUSMALLINT c, SQLLEN k, SQLUSMALLINT r)
    KRI_FORWARD(SQLSetScrollOptions, s, s, c, k, r)
SQLRETURN SQL_API SQLSetStmtAttr(SQLHSTMT s, SQLINTEGER a, SQLPOINTER v, SQLINTEGER len) {
  KRI_ENTER("SQLSetStmtAttr", s);
  // Handled apart from the plain forwards because a profile may replace the row array size asked
  // for by 1.
  return SetStatementAttribute(entry, s, a, v, len);
}
// For SQLTransact, the last of these forwards, the call is entered on the connection if one is
// given, else on the environment, while the real driver receives both handles as they came.
SQLRETURN SQL_API SQLSetStmtOption(SQLHSTMT s, SQLUSMALLINT o, SQLULEN v) KRI_FORWARD(SQLSetStmtOption, s, s, o, v)
SQLRETURN SQL_API SQLTablePrivileges(SQLHSTMT s, SQLCHAR* c, SQLSMALLINT cl, SQLCHAR* sc, SQLSMALLINT scl, SQLCHAR* t,
                                     SQLSMALLINT tl) KRI_FORWARD(SQLTablePrivileges, s, s, c, cl, sc, scl, t, tl)
SQLRETURN SQL_API SQLTables(SQLHSTMT s, SQLCHAR* c, SQLSMALLINT cl, SQLCHAR* sc, SQLSMALLINT scl, SQLCHAR* t,
                            SQLSMALLINT tl, SQLCHAR* ty, SQLSMALLINT tyl)
    KRI_FORWARD(SQLTables, s, s, c, cl, sc, scl, t, tl, ty, tyl)
SQLRETURN SQL_API SQLTransact(SQLHENV e, SQLHDBC d, SQLUSMALLINT how)
    KRI_FORWARD(SQLTransact, d != SQL_NULL_HDBC ? d : e, e, d, how)
