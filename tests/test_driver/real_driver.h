#ifndef KRI_TESTS_TEST_DRIVER_REAL_DRIVER_H_
#define KRI_TESTS_TEST_DRIVER_REAL_DRIVER_H_

// The real driver the test driver forwards to: the library that the
// RealDriver= key of the test driver's own odbcinst.ini entry names (the
// entry whose Driver= is this library), loaded once, never unloaded.

#include "odbc.h"

namespace kri_test_driver {

// The ANSI entry points of the SQLite ODBC driver, every one of which the
// test driver exports too (it has no W ones).
#define KRI_REAL_FUNCTIONS(X)                                                                                       \
  X(SQLAllocConnect) X(SQLAllocEnv) X(SQLAllocHandle) X(SQLAllocStmt) X(SQLBindCol) X(SQLBindParam)                \
  X(SQLBindParameter) X(SQLBrowseConnect) X(SQLBulkOperations) X(SQLCancel) X(SQLCloseCursor) X(SQLColAttribute)  \
  X(SQLColAttributes) X(SQLColumnPrivileges) X(SQLColumns) X(SQLConnect) X(SQLCopyDesc) X(SQLDescribeCol)          \
  X(SQLDescribeParam) X(SQLDisconnect) X(SQLDriverConnect) X(SQLEndTran) X(SQLError) X(SQLExecDirect)             \
  X(SQLExecute) X(SQLExtendedFetch) X(SQLFetch) X(SQLFetchScroll) X(SQLForeignKeys) X(SQLFreeConnect)             \
  X(SQLFreeEnv) X(SQLFreeHandle) X(SQLFreeStmt) X(SQLGetConnectAttr) X(SQLGetConnectOption) X(SQLGetCursorName)   \
  X(SQLGetData) X(SQLGetDescField) X(SQLGetDescRec) X(SQLGetDiagField) X(SQLGetDiagRec) X(SQLGetEnvAttr)          \
  X(SQLGetFunctions) X(SQLGetInfo) X(SQLGetStmtAttr) X(SQLGetStmtOption) X(SQLGetTypeInfo) X(SQLMoreResults)     \
  X(SQLNativeSql) X(SQLNumParams) X(SQLNumResultCols) X(SQLParamData) X(SQLParamOptions) X(SQLPrepare)            \
  X(SQLPrimaryKeys) X(SQLProcedureColumns) X(SQLProcedures) X(SQLPutData) X(SQLRowCount) X(SQLSetConnectAttr)     \
  X(SQLSetConnectOption) X(SQLSetCursorName) X(SQLSetDescField) X(SQLSetDescRec) X(SQLSetEnvAttr) X(SQLSetParam)  \
  X(SQLSetPos) X(SQLSetScrollOptions) X(SQLSetStmtAttr) X(SQLSetStmtOption) X(SQLSpecialColumns) X(SQLStatistics) \
  X(SQLTablePrivileges) X(SQLTables) X(SQLTransact)

struct RealDriver {
#define KRI_REAL_POINTER(name) decltype(&::name) name = nullptr;
  KRI_REAL_FUNCTIONS(KRI_REAL_POINTER)
#undef KRI_REAL_POINTER
};

// Loads the real driver on the first call; null when it cannot (the reason
// goes to stderr, where the driver manager's caller may see it).
const RealDriver* LoadRealDriver();
// The loaded real driver: only after LoadRealDriver succeeded, which the
// environment's allocation ensures before any other call can come.
const RealDriver& Real();

}  // namespace kri_test_driver

#endif  // KRI_TESTS_TEST_DRIVER_REAL_DRIVER_H_
