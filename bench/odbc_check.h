#ifndef KRI_BENCH_ODBC_CHECK_H_
#define KRI_BENCH_ODBC_CHECK_H_

// For the benchmarks' bare ODBC loops: a call that failed ends the
// benchmark with the driver's SQLSTATE and message.

#if defined(_WIN32)
#include <windows.h>
#endif
#include <sql.h>
#include <sqlext.h>

#include <cstdio>
#include <cstdlib>

namespace bench {

inline void Check(SQLRETURN rc, SQLSMALLINT type, SQLHANDLE handle, const char* what) {
  if (SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA) return;
  SQLCHAR state[6] = {}, text[512] = {};
  SQLINTEGER native = 0;
  SQLSMALLINT length = 0;
  SQLGetDiagRec(type, handle, 1, state, &native, text, sizeof text, &length);
  std::fprintf(stderr, "%s failed: [%s] %s\n", what, state, text);
  std::exit(1);
}

}  // namespace bench

#endif  // KRI_BENCH_ODBC_CHECK_H_
