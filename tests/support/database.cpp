#include "tests/support/database.h"

#include <sql.h>
#include <sqlext.h>

#include <cstdlib>
#include <sstream>
#include <stdexcept>

#include "odbc/error.h"

namespace kri_test {
namespace {

struct Statement {
  explicit Statement(odbc::Connection& connection) {
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, connection.handle(), &handle))) {
      throw std::runtime_error("cannot allocate a statement handle");
    }
  }
  ~Statement() { SQLFreeHandle(SQL_HANDLE_STMT, handle); }
  SQLHSTMT handle = SQL_NULL_HSTMT;
};

[[noreturn]] void Fail(SQLHSTMT statement, const std::string& sql) {
  SQLCHAR state[6] = {}, text[1024] = {};
  SQLINTEGER native = 0;
  SQLSMALLINT length = 0;
  SQLGetDiagRec(SQL_HANDLE_STMT, statement, 1, state, &native, text, sizeof text, &length);
  throw odbc::Error({"Test statement", "", sql, reinterpret_cast<char*>(state), native, reinterpret_cast<char*>(text)});
}

std::string DataSourceFor(const std::string& engine) {
  if (engine == "sqlite") return "KriSqlite";
  if (engine == "postgresql") return "KriPg";
  if (engine == "mariadb") return "KriMaria";
  throw std::runtime_error("unknown test engine " + engine);
}

}  // namespace

std::string RequiredEnvironment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') {
    throw std::runtime_error(std::string(name) +
                             " is not set: run the tests through scripts/test.sh, which starts the servers");
  }
  return value;
}

std::vector<Engine> TestEngines() {
  const char* listed = std::getenv("KRI_TEST_ENGINES");
  std::istringstream names(listed && *listed ? listed : "sqlite postgresql mariadb");
  std::vector<Engine> engines;
  for (std::string name; names >> name;) engines.push_back({name, DataSourceFor(name)});
  return engines;
}

std::string EngineTestName(const Engine& engine) { return engine.name; }

void OpenTestDatabase(odbc::Connection& connection, const Engine& engine) {
  RequiredEnvironment("ODBCINI");
  connection.Open(engine.data_source, "", "");
}

void Execute(odbc::Connection& connection, const std::string& sql) {
  Statement statement(connection);
  SQLRETURN rc = SQLExecDirect(statement.handle, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS);
  if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) Fail(statement.handle, sql);
}

void ExecuteAll(odbc::Connection& connection, const std::vector<std::string>& statements) {
  for (const std::string& sql : statements) Execute(connection, sql);
}

std::vector<Row> Query(odbc::Connection& connection, const std::string& sql) {
  Statement statement(connection);
  if (!SQL_SUCCEEDED(SQLExecDirect(statement.handle, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())),
                                   SQL_NTS))) {
    Fail(statement.handle, sql);
  }
  SQLSMALLINT columns = 0;
  SQLNumResultCols(statement.handle, &columns);
  std::vector<Row> rows;
  while (SQL_SUCCEEDED(SQLFetch(statement.handle))) {
    Row row;
    for (SQLUSMALLINT c = 1; c <= static_cast<SQLUSMALLINT>(columns); ++c) {
      char buffer[4096] = {};
      SQLLEN indicator = 0;
      if (!SQL_SUCCEEDED(SQLGetData(statement.handle, c, SQL_C_CHAR, buffer, sizeof buffer, &indicator))) {
        Fail(statement.handle, sql);
      }
      row.push_back(indicator == SQL_NULL_DATA ? std::nullopt : std::optional<std::string>(buffer));
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

std::optional<std::string> QueryValue(odbc::Connection& connection, const std::string& sql) {
  std::vector<Row> rows = Query(connection, sql);
  if (rows.size() != 1 || rows[0].size() != 1) {
    throw std::runtime_error("expected one value from: " + sql + ", got " + std::to_string(rows.size()) + " rows");
  }
  return rows[0][0];
}

void DropTable(odbc::Connection& connection, const std::string& table) {
  Execute(connection, "DROP TABLE IF EXISTS " + table);
}

}  // namespace kri_test
