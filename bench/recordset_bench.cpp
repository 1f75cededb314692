// Repairs N rows of one table through the record-set layer (open, walk, set,
// Update) and, in the same run, through a bare hand-written ODBC loop doing
// the same per-row prepared UPDATE with the same WHERE, on each engine whose
// test data source is set up. Prints for each engine:
//  - rows per second for both, and the layer's time as a multiple of the
//    bare loop's, wall and CPU (the process's user + system time) apart
//    (alternating rounds, the median of each);
//  - heap allocations per row in the steady state of the walk: the
//    project's own (operator new, goal 0) and every malloc in the process,
//    the driver's included, beside the bare loop's;
//  - memory per selected row of a whole repair of M rows (1,000,000 on
//    SQLite): the process's peak resident size over what it held before the
//    Open (what an operator's machine sees, the driver's buffers included),
//    and the heap the layer still holds with the selection open. With
//    --memory-write-rows W, M rows on every engine, of which only the first
//    W are written: the peak is the Open's (a write allocates nothing a
//    row), and a million writes to a server would take a quarter of an hour.
//
// With --read-cost fill it only fills the table with N rows on each engine
// and leaves it there; with --read-cost open it only opens the selection on
// that table once through the layer and closes it again. Under valgrind
// --tool=cachegrind --cache-sim=no, at two sizes, the difference of the
// instructions over the added rows is what reading a row costs, the fixed
// costs cancelled.
//
//   recordset_bench [--rows N] [--memory-rows M] [--memory-write-rows W] [--rounds R]
//                   [--engines "sqlite-wal postgresql mariadb"] [--read-cost fill|open]
//
// Needs the data sources of the test command (scripts/servers.sh).

#include "detail/connection_state.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <string>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "median.h"
#include "odbc/error.h"
#include "odbc/recordset.h"
#include "odbc_check.h"
#include "process_memory.h"

// Allocation counters. operator new is what the project's own code
// allocates with; on glibc every malloc of the process goes through the ones
// below as well, the drivers' included.
namespace {

using bench::Median;
std::atomic<long> g_news{0};
std::atomic<long> g_mallocs{0};
}  // namespace

void* operator new(std::size_t size) {
  g_news.fetch_add(1, std::memory_order_relaxed);
  if (void* block = std::malloc(size ? size : 1)) return block;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* malloc(std::size_t size) {
  g_mallocs.fetch_add(1, std::memory_order_relaxed);
  return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
  g_mallocs.fetch_add(1, std::memory_order_relaxed);
  return __libc_calloc(count, size);
}
void* realloc(void* block, std::size_t size) {
  g_mallocs.fetch_add(1, std::memory_order_relaxed);
  return __libc_realloc(block, size);
}
}
#define KRI_BENCH_COUNTS_MALLOC 1
#endif

namespace {

const char* const kSelect = "select Id,DocId from bench_repair Where DocId = 0  ";

struct Engine {
  std::string name, data_source, fill;  // fill: an INSERT of N rows, with %d for N
};

std::vector<Engine> AllEngines() {
  return {
      {"sqlite-wal", "KriSqliteWal",
       // INSERT first: with StepAPI=1 the SQLite driver takes a statement
       // that starts with WITH for a query, and runs it only when fetched.
       "INSERT INTO bench_repair WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < %d) "
       "SELECT x, 0 FROM n"},
      {"postgresql", "KriPg", "INSERT INTO bench_repair SELECT x, 0 FROM generate_series(1, %d) AS x"},
      {"mariadb", "KriMaria", "INSERT INTO bench_repair SELECT seq, 0 FROM seq_1_to_%d"},
  };
}

void Execute(odbc::Connection& connection, const std::string& sql) {
  SQLHSTMT statement;
  SQLAllocHandle(SQL_HANDLE_STMT, odbc::detail::StateOf(connection).dbc.get(), &statement);
  bench::Check(SQLExecDirect(statement, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS),
        SQL_HANDLE_STMT, statement, sql.c_str());
  SQLFreeHandle(SQL_HANDLE_STMT, statement);
}

void Fill(odbc::Connection& connection, const Engine& engine, int rows) {
  Execute(connection, "DROP TABLE IF EXISTS bench_repair");
  // On SQLite the key is the row id, as in the real tables.
  Execute(connection, engine.name == "sqlite-wal"
                          ? "CREATE TABLE bench_repair (Id INTEGER PRIMARY KEY, DocId INTEGER)"
                          : "CREATE TABLE bench_repair (Id BIGINT NOT NULL PRIMARY KEY, DocId BIGINT)");
  char fill[256];
  std::snprintf(fill, sizeof fill, engine.fill.c_str(), rows);
  Execute(connection, fill);
}

// The process's CPU time (user + system), in seconds.
double CpuSeconds() {
#if defined(_WIN32)
  FILETIME created, exited, kernel, user;
  GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
  auto seconds = [](const FILETIME& t) {
    return static_cast<double>((static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e7;
  };
  return seconds(kernel) + seconds(user);
#else
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
#endif
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Allocations per row over the second half of a walk: the steady state,
// past whatever the first rows set up once.
struct Allocations {
  double news = 0, mallocs = 0;
};

class AllocationWindow {
 public:
  explicit AllocationWindow(std::size_t rows) : from_(rows / 2), rows_(rows - rows / 2) {}
  void AtRow(std::size_t row) {
    if (row == from_) {
      news_ = g_news.load();
      mallocs_ = g_mallocs.load();
    }
  }
  Allocations PerRow() const {
    if (rows_ == 0) return {};
    return {static_cast<double>(g_news.load() - news_) / static_cast<double>(rows_),
            static_cast<double>(g_mallocs.load() - mallocs_) / static_cast<double>(rows_)};
  }

 private:
  std::size_t from_, rows_;
  long news_ = 0, mallocs_ = 0;
};

// The layer: what the key repair does for one table.
double RepairThroughLayer(odbc::Connection& connection, Allocations* allocations = nullptr) {
  auto start = std::chrono::steady_clock::now();
  odbc::Recordset records;
  records.Open(kSelect, connection, odbc::kOpenKeyset, odbc::kLockOptimistic, odbc::kCmdUnspecified);
  AllocationWindow window(static_cast<std::size_t>(records.RecordCount()));
  // As the key repair does: the fields looked up once.
  odbc::Field& key = records.Fields().Item("DocId");
  odbc::Field& source = records.Fields().Item("Id");
  for (std::size_t row = 0; !records.Eof(); ++row) {
    window.AtRow(row);
    key.SetValue(source);
    records.Update();
    records.MoveNext();
  }
  if (allocations) *allocations = window.PerRow();
  records.Close();
  return Seconds(start);
}

// The same by hand: read the selection, then one prepared UPDATE per row
// whose WHERE holds the key and the value read.
double RepairByHand(odbc::Connection& connection, Allocations* allocations = nullptr) {
  auto start = std::chrono::steady_clock::now();
  SQLHDBC dbc = odbc::detail::StateOf(connection).dbc.get();
  SQLHSTMT select;
  SQLAllocHandle(SQL_HANDLE_STMT, dbc, &select);
  bench::Check(SQLExecDirect(select, reinterpret_cast<SQLCHAR*>(const_cast<char*>(kSelect)), SQL_NTS), SQL_HANDLE_STMT,
        select, "select");
  std::vector<std::pair<SQLBIGINT, SQLBIGINT>> rows;
  SQLBIGINT id = 0, key = 0;
  SQLLEN id_length = 0, key_length = 0;
  while (SQLFetch(select) == SQL_SUCCESS) {
    SQLGetData(select, 1, SQL_C_SBIGINT, &id, 0, &id_length);
    SQLGetData(select, 2, SQL_C_SBIGINT, &key, 0, &key_length);
    rows.emplace_back(id, key);
  }
  SQLFreeHandle(SQL_HANDLE_STMT, select);

  SQLHSTMT update;
  SQLAllocHandle(SQL_HANDLE_STMT, dbc, &update);
  const char* sql = "UPDATE bench_repair SET DocId=? WHERE Id = ? AND DocId = ?";
  bench::Check(SQLPrepare(update, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql)), SQL_NTS), SQL_HANDLE_STMT, update,
        "prepare");
  SQLBIGINT new_key = 0, old_key = 0, row_id = 0;
  SQLLEN lengths[3] = {0, 0, 0};
  SQLBindParameter(update, 1, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 19, 0, &new_key, 0, &lengths[0]);
  SQLBindParameter(update, 2, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 19, 0, &row_id, 0, &lengths[1]);
  SQLBindParameter(update, 3, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 19, 0, &old_key, 0, &lengths[2]);
  AllocationWindow window(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    window.AtRow(i);
    new_key = rows[i].first;
    row_id = rows[i].first;
    old_key = rows[i].second;
    bench::Check(SQLExecute(update), SQL_HANDLE_STMT, update, "update");
  }
  if (allocations) *allocations = window.PerRow();
  SQLFreeHandle(SQL_HANDLE_STMT, update);
  return Seconds(start);
}

std::size_t HeapInUse() {
#if defined(__GLIBC__)
  struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;  // large blocks are mmapped and counted apart
#else
  return 0;
#endif
}

struct Memory {
  double peak_per_row = -1;  // -1: not measurable here
  double heap_per_row = 0;
};

// A whole repair of M rows through the layer: the growth of the process's
// peak resident size over its size before the Open, and the heap that the
// open selection holds, each per selected row.
Memory MemoryPerRow(odbc::Connection& connection, const Engine& engine, int rows, int write_rows) {
  Fill(connection, engine, rows);
#if defined(__GLIBC__)
  malloc_trim(0);  // what filling the table left free is no part of the figure
#endif
  Memory memory;
#if defined(__linux__)
  const bool peak = bench::ResetPeakResident();
  const long resident_before = bench::StatusKiB("VmRSS:");
#endif
  const std::size_t heap_before = HeapInUse();
  {
    odbc::Recordset records;
    records.Open(kSelect, connection, odbc::kOpenKeyset, odbc::kLockOptimistic, odbc::kCmdUnspecified);
    memory.heap_per_row = static_cast<double>(HeapInUse() - heap_before) / rows;
    odbc::Field& key = records.Fields().Item("DocId");
    odbc::Field& source = records.Fields().Item("Id");
    for (int written = 0; !records.Eof() && written != write_rows; ++written) {
      key.SetValue(source);
      records.Update();
      records.MoveNext();
    }
  }
#if defined(__linux__)
  const long resident_peak = bench::StatusKiB("VmHWM:");
  if (peak && resident_before >= 0 && resident_peak >= 0) {
    memory.peak_per_row = static_cast<double>(resident_peak - resident_before) * 1024.0 / rows;
  }
#endif
  return memory;
}

}  // namespace

int main(int argc, char** argv) {
  int rows = 100000, memory_rows = 1000000, rounds = 3, memory_write_rows = -1;
  std::string only, read_cost;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--rows")) rows = std::atoi(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--memory-rows")) memory_rows = std::atoi(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--rounds")) rounds = std::atoi(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--memory-write-rows")) memory_write_rows = std::atoi(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--engines")) only = argv[i + 1];
    else if (!std::strcmp(argv[i], "--read-cost")) read_cost = argv[i + 1];
  }
  if (rows < 2 || memory_rows < 1 || rounds < 1 || (!read_cost.empty() && read_cost != "fill" && read_cost != "open")) {
    std::fprintf(stderr,
                 "usage: %s [--rows N>=2] [--memory-rows M] [--rounds R] [--engines \"sqlite-wal postgresql mariadb\"]"
                 " [--read-cost fill|open]\n",
                 argv[0]);
    return 2;
  }
  if (!std::getenv("ODBCINI")) {
    std::fprintf(stderr, "ODBCINI is not set: source the env file that scripts/servers.sh start writes\n");
    return 2;
  }
  if (!read_cost.empty()) {
    try {
      for (const Engine& engine : AllEngines()) {
        if (!only.empty() && (" " + only + " ").find(" " + engine.name + " ") == std::string::npos) continue;
        odbc::Connection connection;
        connection.Open(engine.data_source, "", "");
        if (read_cost == "fill") {
          Fill(connection, engine, rows);
          std::printf("%s: %d rows in bench_repair\n", engine.name.c_str(), rows);
          continue;
        }
        odbc::Recordset records;
        records.Open(kSelect, connection, odbc::kOpenKeyset, odbc::kLockOptimistic, odbc::kCmdUnspecified);
        std::printf("%s: %d rows read\n", engine.name.c_str(), records.RecordCount());
        records.Close();
      }
    } catch (const odbc::Error& e) {
      std::fprintf(stderr, "%s\n", e.what());
      return 1;
    }
    return 0;
  }
  // Goals in brackets beside the figures they hold for.
  std::printf("%-10s %7s %12s %12s %14s %14s %10s %15s %9s %14s %8s\n", "engine", "rows", "layer rows/s",
              "bare rows/s", "time layer/bare", "cpu layer/bare", "news/row", "mallocs/row", "mem rows", "peak RSS B/row",
              "heap B/row");
  std::printf("%-10s %7s %12s %12s %14s %14s %10s %15s %9s %14s %8s\n", "", "", "", "", "[<= 1.05x]", "[<= 1.02x]",
              "[0]", "layer | bare", "", "[<= 40]", "");
  try {
    for (const Engine& engine : AllEngines()) {
      if (!only.empty() && (" " + only + " ").find(" " + engine.name + " ") == std::string::npos) continue;
      odbc::Connection connection;
      connection.Open(engine.data_source, "", "");
      // Each way in turn, a round at a time, and the median of each: the
      // machine is shared.
      std::vector<double> layer, bare, layer_cpu, bare_cpu;
      Allocations layer_allocations, bare_allocations;
      for (int round = 0; round < rounds; ++round) {
        Fill(connection, engine, rows);
        double cpu = CpuSeconds();
        bare.push_back(RepairByHand(connection, &bare_allocations));
        bare_cpu.push_back(CpuSeconds() - cpu);
        Fill(connection, engine, rows);
        cpu = CpuSeconds();
        layer.push_back(RepairThroughLayer(connection, &layer_allocations));
        layer_cpu.push_back(CpuSeconds() - cpu);
      }
      const int memory_size =
          engine.name == "sqlite-wal" || memory_write_rows >= 0 ? memory_rows : std::min(rows, memory_rows);
      const Memory memory = MemoryPerRow(connection, engine, memory_size, memory_write_rows);
      Execute(connection, "DROP TABLE bench_repair");
      const double layer_time = Median(layer), bare_time = Median(bare);
      char peak[32] = "-";
      if (memory.peak_per_row >= 0) std::snprintf(peak, sizeof peak, "%.1f", memory.peak_per_row);
#if defined(KRI_BENCH_COUNTS_MALLOC)
      char mallocs[32];
      std::snprintf(mallocs, sizeof mallocs, "%.1f | %.1f", layer_allocations.mallocs, bare_allocations.mallocs);
#else
      const char* mallocs = "-";
#endif
      std::printf("%-10s %7d %12.0f %12.0f %14.2f %14.3f %10.2f %15s %9d %14s %8.1f\n", engine.name.c_str(), rows,
                  rows / layer_time, rows / bare_time, layer_time / bare_time, Median(layer_cpu) / Median(bare_cpu),
                  layer_allocations.news, mallocs, memory_size, peak, memory.heap_per_row);
      std::fflush(stdout);
    }
  } catch (const odbc::Error& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
