// Repairs N rows of one table through the record-set layer (open, walk, set,
// Update) and, in the same run, through a bare hand-written ODBC loop doing
// the same per-row prepared UPDATE with the same WHERE, on each engine whose
// test data source is set up; prints rows per second for both, their ratio,
// and the layer's memory per selected row.
//
//   recordset_bench [--rows N] [--memory-rows M] [--engines "sqlite-wal postgresql mariadb"]
//
// Needs the data sources of the test command (scripts/servers.sh).

#include "detail/connection_state.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "odbc/error.h"
#include "odbc/recordset.h"

namespace {

const char* const kSelect = "select Id,DocId from bench_repair Where DocId = 0  ";

struct Engine {
  std::string name, data_source, fill;  // fill: an INSERT of N rows, with %d for N
};

std::vector<Engine> AllEngines() {
  return {
      {"sqlite-wal", "KriSqliteWal",
       "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < %d) "
       "INSERT INTO bench_repair SELECT x, 0 FROM n"},
      {"postgresql", "KriPg", "INSERT INTO bench_repair SELECT x, 0 FROM generate_series(1, %d) AS x"},
      {"mariadb", "KriMaria", "INSERT INTO bench_repair SELECT seq, 0 FROM seq_1_to_%d"},
  };
}

void Check(SQLRETURN rc, SQLSMALLINT type, SQLHANDLE handle, const char* what) {
  if (SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA) return;
  SQLCHAR state[6] = {}, text[512] = {};
  SQLINTEGER native = 0;
  SQLSMALLINT length = 0;
  SQLGetDiagRec(type, handle, 1, state, &native, text, sizeof text, &length);
  std::fprintf(stderr, "%s failed: [%s] %s\n", what, state, text);
  std::exit(1);
}

void Execute(odbc::Connection& connection, const std::string& sql) {
  SQLHSTMT statement;
  SQLAllocHandle(SQL_HANDLE_STMT, odbc::detail::StateOf(connection).dbc.get(), &statement);
  Check(SQLExecDirect(statement, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS),
        SQL_HANDLE_STMT, statement, sql.c_str());
  SQLFreeHandle(SQL_HANDLE_STMT, statement);
}

void Fill(odbc::Connection& connection, const Engine& engine, int rows) {
  Execute(connection, "DROP TABLE IF EXISTS bench_repair");
  Execute(connection, "CREATE TABLE bench_repair (Id BIGINT NOT NULL PRIMARY KEY, DocId BIGINT)");
  char fill[256];
  std::snprintf(fill, sizeof fill, engine.fill.c_str(), rows);
  Execute(connection, fill);
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The layer: what the key repair does for one table.
double RepairThroughLayer(odbc::Connection& connection) {
  auto start = std::chrono::steady_clock::now();
  odbc::Recordset records;
  records.Open(kSelect, connection, odbc::kOpenKeyset, odbc::kLockOptimistic, odbc::kCmdUnspecified);
  while (!records.Eof()) {
    records.Fields().Item("DocId").SetValue(records.Fields().Item("Id"));
    records.Update();
    records.MoveNext();
  }
  records.Close();
  return Seconds(start);
}

// The same by hand: read the selection, then one prepared UPDATE per row
// whose WHERE holds the key and the value read.
double RepairByHand(odbc::Connection& connection) {
  auto start = std::chrono::steady_clock::now();
  SQLHDBC dbc = odbc::detail::StateOf(connection).dbc.get();
  SQLHSTMT select;
  SQLAllocHandle(SQL_HANDLE_STMT, dbc, &select);
  Check(SQLExecDirect(select, reinterpret_cast<SQLCHAR*>(const_cast<char*>(kSelect)), SQL_NTS), SQL_HANDLE_STMT,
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
  Check(SQLPrepare(update, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql)), SQL_NTS), SQL_HANDLE_STMT, update,
        "prepare");
  SQLBIGINT new_key = 0, old_key = 0, row_id = 0;
  SQLLEN lengths[3] = {0, 0, 0};
  SQLBindParameter(update, 1, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 19, 0, &new_key, 0, &lengths[0]);
  SQLBindParameter(update, 2, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 19, 0, &row_id, 0, &lengths[1]);
  SQLBindParameter(update, 3, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 19, 0, &old_key, 0, &lengths[2]);
  for (const auto& [row, old] : rows) {
    new_key = row;
    row_id = row;
    old_key = old;
    Check(SQLExecute(update), SQL_HANDLE_STMT, update, "update");
  }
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

// Bytes of heap per row that an open selection of two integer columns holds.
double MemoryPerRow(odbc::Connection& connection, const Engine& engine, int rows) {
  Fill(connection, engine, rows);
  std::size_t before = HeapInUse();
  odbc::Recordset records;
  records.Open(kSelect, connection, odbc::kOpenKeyset, odbc::kLockOptimistic, odbc::kCmdUnspecified);
  std::size_t after = HeapInUse();
  return static_cast<double>(after - before) / rows;
}

}  // namespace

int main(int argc, char** argv) {
  int rows = 100000, memory_rows = 1000000;
  std::string only;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--rows")) rows = std::atoi(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--memory-rows")) memory_rows = std::atoi(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--engines")) only = argv[i + 1];
  }
  if (rows < 1 || memory_rows < 1) {
    std::fprintf(stderr, "usage: %s [--rows N] [--memory-rows M] [--engines \"sqlite-wal postgresql mariadb\"]\n", argv[0]);
    return 2;
  }
  if (!std::getenv("ODBCINI")) {
    std::fprintf(stderr, "ODBCINI is not set: source the env file that scripts/servers.sh start writes\n");
    return 2;
  }
  std::printf("%-11s %8s %14s %14s %7s %13s\n", "engine", "rows", "layer rows/s", "bare rows/s", "ratio", "bytes/row");
  try {
    for (const Engine& engine : AllEngines()) {
      if (!only.empty() && (" " + only + " ").find(" " + engine.name + " ") == std::string::npos) continue;
      odbc::Connection connection;
      connection.Open(engine.data_source, "", "");
      // Each way twice, alternating, keeping the faster of each: the machine is shared.
      double layer = 1e300, bare = 1e300;
      for (int round = 0; round < 2; ++round) {
        Fill(connection, engine, rows);
        bare = std::min(bare, RepairByHand(connection));
        Fill(connection, engine, rows);
        layer = std::min(layer, RepairThroughLayer(connection));
      }
      double memory = MemoryPerRow(connection, engine, engine.name == "sqlite-wal" ? memory_rows : std::min(rows, memory_rows));
      Execute(connection, "DROP TABLE bench_repair");
      std::printf("%-11s %8d %14.0f %14.0f %6.2fx %13.1f\n", engine.name.c_str(), rows, rows / layer, rows / bare,
                  bare / layer, memory);
      std::fflush(stdout);
    }
  } catch (const odbc::Error& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
