#ifndef KRI_BENCH_BARE_LOOP_H_
#define KRI_BENCH_BARE_LOOP_H_

// The bare ODBC loop the whole-program benchmarks measure the program
// against, on Linux (program_bench's child) and under wine
// (win_bare_loop.exe): the least a repair of tblDocument's zero keys can do.

#include <cstdio>
#include <utility>
#include <vector>

#include "odbc_check.h"

namespace bench {

// Connects dbc to the data source Rodorivero, reads Id, DocId where DocId =
// 0 whole into bound 64-bit integers, then runs one prepared
// UPDATE tblDocument SET DocId=? WHERE Id = ? AND DocId = ? per row in
// autocommit, its row count checked. Returns the rows written, or -1 (said
// on standard error) where an update changed other than one row; a failed
// call ends the process. dbc stays connected.
inline long long BareRepair(SQLHDBC dbc) {
  SQLCHAR dsn[] = "DSN=Rodorivero;";
  Check(SQLDriverConnect(dbc, nullptr, dsn, SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT), SQL_HANDLE_DBC, dbc,
        "connect");

  SQLHSTMT select;
  SQLAllocHandle(SQL_HANDLE_STMT, dbc, &select);
  SQLCHAR query[] = "SELECT Id, DocId FROM tblDocument WHERE DocId = 0";
  Check(SQLExecDirect(select, query, SQL_NTS), SQL_HANDLE_STMT, select, "select");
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
  Check(SQLPrepare(update, sql, SQL_NTS), SQL_HANDLE_STMT, update, "prepare");
  SQLBIGINT new_key = 0, row_id = 0, old_key = 0;
  SQLLEN lengths[3] = {0, 0, 0};
  SQLBindParameter(update, 1, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 19, 0, &new_key, 0, &lengths[0]);
  SQLBindParameter(update, 2, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 19, 0, &row_id, 0, &lengths[1]);
  SQLBindParameter(update, 3, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 19, 0, &old_key, 0, &lengths[2]);
  for (const auto& [row, old] : rows) {
    new_key = row;
    row_id = row;
    old_key = old;
    Check(SQLExecute(update), SQL_HANDLE_STMT, update, "update");
    SQLLEN changed = 0;
    SQLRowCount(update, &changed);
    if (changed != 1) {
      std::fprintf(stderr, "bare loop: the update of row %lld changed %lld rows\n", static_cast<long long>(row),
                   static_cast<long long>(changed));
      return -1;
    }
  }
  SQLFreeHandle(SQL_HANDLE_STMT, update);
  return static_cast<long long>(rows.size());
}

}  // namespace bench

#endif  // KRI_BENCH_BARE_LOOP_H_
