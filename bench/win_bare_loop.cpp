// The bare ODBC loop of program_bench as a Windows console program, for
// win_program_bench (which runs it under wine beside the real .exe): connect
// to the data source Rodorivero, select Id, DocId where DocId = 0 read whole
// into bound 64-bit integers, then one prepared
// UPDATE tblDocument SET DocId=? WHERE Id = ? AND DocId = ? per row in
// autocommit, its row count checked. Prints
//
//   bare WALL_NS CPU_NS ROWS
//
// to standard output: the wall time of all that (QueryPerformanceCounter)
// and the process's CPU time over the same span (GetProcessTimes, user +
// kernel).
//
//   win_bare_loop.exe [--paused]
//
// With --paused it first prints "ready" and waits for a line on standard
// input before it starts, and after its line it waits for the end of
// standard input before it disconnects: the process that started it can then
// read this process's CPU time from outside (under wine, /proc) at both ends
// of the same span.

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "odbc_check.h"

namespace {

long long CpuNs() {
  FILETIME created, exited, kernel, user;
  if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return -1;
  const auto ticks = [](const FILETIME& t) {
    return (static_cast<long long>(t.dwHighDateTime) << 32) | static_cast<long long>(t.dwLowDateTime);
  };
  return (ticks(kernel) + ticks(user)) * 100;  // 100 ns units
}

long long WallNs() {
  static const long long frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return static_cast<long long>(f.QuadPart);
  }();
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  const long long ticks = static_cast<long long>(now.QuadPart);
  return ticks / frequency * 1000000000LL + ticks % frequency * 1000000000LL / frequency;
}

}  // namespace

int main(int argc, char** argv) {
  const bool paused = argc == 2 && std::strcmp(argv[1], "--paused") == 0;
  if (argc > 1 && !paused) {
    std::fprintf(stderr, "usage: win_bare_loop.exe [--paused]\n");
    return 2;
  }
  char line[64];
  if (paused) {
    std::printf("ready\n");
    std::fflush(stdout);
    if (std::fgets(line, sizeof line, stdin) == nullptr) return 1;
  }
  WallNs();  // the frequency, read before the timed part
  const long long start = WallNs(), cpu_start = CpuNs();
  SQLHENV env;
  SQLHDBC dbc;
  SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
  SQLCHAR dsn[] = "DSN=Rodorivero;";
  bench::Check(SQLDriverConnect(dbc, nullptr, dsn, SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT),
               SQL_HANDLE_DBC, dbc, "connect");

  SQLHSTMT select;
  SQLAllocHandle(SQL_HANDLE_STMT, dbc, &select);
  SQLCHAR query[] = "SELECT Id, DocId FROM tblDocument WHERE DocId = 0";
  bench::Check(SQLExecDirect(select, query, SQL_NTS), SQL_HANDLE_STMT, select, "select");
  SQLBIGINT id = 0, key = 0;
  SQLLEN id_length = 0, key_length = 0;
  SQLBindCol(select, 1, SQL_C_SBIGINT, &id, 0, &id_length);
  SQLBindCol(select, 2, SQL_C_SBIGINT, &key, 0, &key_length);
  std::vector<std::pair<SQLBIGINT, SQLBIGINT>> rows;
  while (SQL_SUCCEEDED(SQLFetch(select))) rows.emplace_back(id, key);
  SQLFreeHandle(SQL_HANDLE_STMT, select);

  SQLHSTMT update;
  SQLAllocHandle(SQL_HANDLE_STMT, dbc, &update);
  SQLCHAR sql[] = "UPDATE tblDocument SET DocId=? WHERE Id = ? AND DocId = ?";
  bench::Check(SQLPrepare(update, sql, SQL_NTS), SQL_HANDLE_STMT, update, "prepare");
  SQLBIGINT new_key = 0, row_id = 0, old_key = 0;
  SQLLEN lengths[3] = {0, 0, 0};
  SQLBindParameter(update, 1, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 19, 0, &new_key, 0, &lengths[0]);
  SQLBindParameter(update, 2, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 19, 0, &row_id, 0, &lengths[1]);
  SQLBindParameter(update, 3, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 19, 0, &old_key, 0, &lengths[2]);
  for (const auto& [row, old] : rows) {
    new_key = row;
    row_id = row;
    old_key = old;
    bench::Check(SQLExecute(update), SQL_HANDLE_STMT, update, "update");
    SQLLEN changed = 0;
    SQLRowCount(update, &changed);
    if (changed != 1) {
      std::fprintf(stderr, "bare loop: the update of row %lld changed %lld rows\n", static_cast<long long>(row),
                   static_cast<long long>(changed));
      return 1;
    }
  }
  const long long end = WallNs(), cpu_end = CpuNs();
  std::printf("bare %lld %lld %lld\n", end - start, cpu_end - cpu_start, static_cast<long long>(rows.size()));
  std::fflush(stdout);
  if (paused) {
    while (std::fgets(line, sizeof line, stdin) != nullptr) {
    }
  }
  SQLFreeHandle(SQL_HANDLE_STMT, update);
  SQLDisconnect(dbc);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  SQLFreeHandle(SQL_HANDLE_ENV, env);
  return 0;
}
