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

#include "bare_loop.h"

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
  const long long rows = bench::BareRepair(dbc);
  if (rows < 0) return 1;
  const long long end = WallNs(), cpu_end = CpuNs();
  std::printf("bare %lld %lld %lld\n", end - start, cpu_end - cpu_start, rows);
  std::fflush(stdout);
  if (paused) {
    while (std::fgets(line, sizeof line, stdin) != nullptr) {
    }
  }
  SQLDisconnect(dbc);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  SQLFreeHandle(SQL_HANDLE_ENV, env);
  return 0;
}
