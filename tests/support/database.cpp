/*
 * Prepares the databases the tests run on and talks to them with plain SQL over ODBC, beside the
 * recordsets under test. The servers' variables come into the process first, since the list of
 * engines and the data sources that connections open are both found through them. Statements given
 * as text all pass through one helper that turns a failure into an exception, and queries build on
 * it by fetching each value as optional text. Statements with parameters take their own path,
 * which binds buffers that must outlive the execution. The table helpers at the end build the
 * repair's tables from its own index list.
 */
#include "database.h"

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>

#include "detail/connection_state.h"
#include "detail/text_transfer.h"
#include "detail/utf16.h"
#include "odbc/error.h"
#include "repair/index_list.h"

namespace kri_test {
namespace {

using odbc::detail::Handle;

// A statement of "another user": made and run as the layer makes and runs
// its own, text in UTF-16 both ways.
Handle RunStatement(odbc::Connection& connection, const std::string& sql) {
  const odbc::detail::Context context{"Test statement", "", sql, ""};
  Handle statement = odbc::detail::NewStatement(odbc::detail::StateOf(connection), context);
  SQLRETURN rc = odbc::detail::ExecuteDirect(odbc::detail::StateOf(connection), statement, sql);
  // ODBC reports SQL_NO_DATA for an UPDATE or DELETE that matches no row, so that result counts as
  // success here.
  if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) odbc::detail::ThrowFromHandle(SQL_HANDLE_STMT, statement.get(), context);
  return statement;
}

// One value as text, however long, as the layer reads text from that
// connection's driver; nothing for null.
std::optional<std::string> TextValue(odbc::Connection& connection, const Handle& statement, SQLUSMALLINT column,
                                     const std::string& sql) {
  std::string text;
  if (!odbc::detail::FetchText(statement, column, odbc::detail::StateOf(connection).driver.wide_text, &text,
                               {"Test query", "", sql, ""})) {
    return std::nullopt;
  }
  return text;
}

// An unknown name throws, so a misspelt entry in KRI_TEST_ENGINES stops the run instead of
// dropping an engine unnoticed.
std::string DataSourceFor(const std::string& engine) {
  if (engine == "sqlite") return "KriSqlite";
  if (engine == "postgresql") return "KriPg";
  if (engine == "mariadb") return "KriMaria";
  throw std::runtime_error("unknown test engine " + engine);
}

// One "export NAME=value" line of the servers' env file, its value quoted
// as bash's printf %q quotes: backslash escapes and single-quoted runs.
void ExportLine(const std::string& line) {
  const std::string prefix = "export ";
  if (line.rfind(prefix, 0) != 0) return;
  // The first equals sign ends the name, so later ones stay in the value.
  const std::size_t equals = line.find('=');
  if (equals == std::string::npos) return;
  const std::string name = line.substr(prefix.size(), equals - prefix.size());
  std::string value;
  for (std::size_t i = equals + 1; i < line.size(); ++i) {
    // Outside quotes a backslash gives the next character as it is. For example, 'a b'\''c'
    // becomes a b'c: a quoted run, an escaped quote, then another quoted run.
    if (line[i] == '\\' && i + 1 < line.size()) {
      value += line[++i];
    } else if (line[i] == '\'') {
      // Inside single quotes nothing is escaped, so the run is copied whole, backslashes included.
      // The index then rests on the closing quote, and the loop's own step passes it.
      const std::size_t close = line.find('\'', i + 1);
      value += line.substr(i + 1, close - i - 1);
      i = close == std::string::npos ? line.size() : close;
    } else {
      value += line[i];
    }
  }
#ifdef _WIN32
  _putenv_s(name.c_str(), value.c_str());
#else
  // The final 1 overwrites, so the env file wins over a value the process inherited.
  setenv(name.c_str(), value.c_str(), 1);
#endif
}

}  // namespace

void LoadServersEnvironment() {
  static std::once_flag once;
  // When the load throws, the flag stays unset and the next caller tries again, so each test that
  // needs the servers reports the failure.
  std::call_once(once, [] {
    const char* servers = std::getenv("KRI_TEST_SERVERS");
    // No folder named is not an error: the variables are then taken as the process already has
    // them.
    if (servers == nullptr || *servers == '\0') return;
    std::ifstream env(std::string(servers) + "/env");
    if (!env) throw std::runtime_error(std::string("cannot read ") + servers + "/env: did the test_servers fixture run?");
    for (std::string line; std::getline(env, line);) ExportLine(line);
  });
}

// An empty value counts as unset. The env file is loaded first, so a variable that only stands
// there is found too.
std::string RequiredEnvironment(const char* name) {
  LoadServersEnvironment();
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') {
    throw std::runtime_error(std::string(name) +
                             " is not set: run the tests through ctest, whose test_servers fixture starts the "
                             "servers, or source the env file of scripts/servers.sh start");
  }
  return value;
}

std::vector<Engine> TestEngines() {
  LoadServersEnvironment();
  const char* listed = std::getenv("KRI_TEST_ENGINES");
  // Names are split at white space and keep their order; an unset or empty list means all three.
  std::istringstream names(listed && *listed ? listed : "sqlite postgresql mariadb");
  std::vector<Engine> engines;
  for (std::string name; names >> name;) engines.push_back({name, DataSourceFor(name)});
  return engines;
}

std::vector<Engine> TestDataSources() {
  std::vector<Engine> sources = TestEngines();
  // Walks a second list, because adding to the vector being walked could invalidate the loop's
  // iterators.
  for (const Engine& engine : TestEngines()) {
    if (engine.name != "postgresql") continue;
    // The name stays postgresql, so code that chooses by engine treats these entries like the
    // engine itself. The default list thus gives five sources, three of them named postgresql.
    sources.push_back({"postgresql", "KriPostgresAnsi", "postgresql_ansi", "KriPg"});
    // Through pgbouncer's transaction pool (scripts/servers.sh), where a server session changes hands between
    // transactions.
    sources.push_back({"postgresql", "KriPgTransaction", "postgresql_transaction_pool", "KriPg"});
  }
  return sources;
}

// The label keeps apart the entries that share an engine name.
std::string EngineTestName(const Engine& engine) { return engine.label.empty() ? engine.name : engine.label; }

void OpenTestDatabase(odbc::Connection& connection, const Engine& engine) {
  // Called for its effect: it loads the env file before the connection opens, and reports a
  // missing setup by the variable's name.
  RequiredEnvironment("ODBCINI");
  connection.Open(engine.data_source, "", "");
}

void OpenOtherUser(odbc::Connection& connection, const Engine& engine) {
  RequiredEnvironment("ODBCINI");
  connection.Open(engine.other_data_source.empty() ? engine.data_source : engine.other_data_source, "", "");
}

void Execute(odbc::Connection& connection, const std::string& sql) { RunStatement(connection, sql); }

void ExecuteAll(odbc::Connection& connection, const std::vector<std::string>& statements) {
  // A statement that throws ends the loop, and those after it are not run.
  for (const std::string& sql : statements) Execute(connection, sql);
}

void ExecuteWith(odbc::Connection& connection, const std::string& sql, const std::vector<odbc::Value>& values) {
  const odbc::detail::Context context{"Test statement", "", sql, ""};
  Handle statement = odbc::detail::NewStatement(odbc::detail::StateOf(connection), context);
  odbc::detail::Prepare(odbc::detail::StateOf(connection), statement, sql, context);
  // SQLBindParameter keeps pointers to the data and the indicator, which are read only at
  // SQLExecute, so each parameter needs storage that lasts until then.
  struct Bound {
    SQLBIGINT integer = 0;
    double real = 0;
    odbc::detail::WideString wide;
    std::string bytes;
    SQLLEN indicator = 0;
  };
  // Sized once and not grown afterwards: a reallocation would move the buffers already bound.
  std::vector<Bound> bound(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    const odbc::Value& v = values[i];
    Bound& b = bound[i];
    // These defaults serve null, which goes as a VARCHAR without data, marked by its indicator.
    SQLSMALLINT c_type = SQL_C_CHAR, sql_type = SQL_VARCHAR;
    SQLULEN size = 1;
    SQLPOINTER data = nullptr;
    if (v.IsNull()) {
      b.indicator = SQL_NULL_DATA;
    } else if (v.IsInteger()) {
      b.integer = v.AsInteger();
      c_type = SQL_C_SBIGINT, sql_type = SQL_BIGINT, size = 19, data = &b.integer;
    } else if (v.IsReal()) {
      b.real = v.AsReal();
      c_type = SQL_C_DOUBLE, sql_type = SQL_DOUBLE, size = 15, data = &b.real;
    } else if (v.IsText()) {
      b.wide = odbc::detail::Utf16FromUtf8(v.AsText());
      // The indicator counts bytes, while the column size below counts UTF-16 units: a character
      // above U+FFFF gives 4 and 2.
      b.indicator = static_cast<SQLLEN>(b.wide.size() * sizeof(SQLWCHAR));
      // An empty text still declares size 1, since drivers may refuse a column size of zero; its
      // indicator of 0 keeps it empty.
      c_type = SQL_C_WCHAR, sql_type = SQL_WVARCHAR, size = std::max<SQLULEN>(b.wide.size(), 1), data = b.wide.data();
    } else {
      b.bytes = v.AsBytes();
      b.indicator = static_cast<SQLLEN>(b.bytes.size());
      c_type = SQL_C_BINARY, sql_type = SQL_VARBINARY, size = std::max<SQLULEN>(b.bytes.size(), 1),
      data = b.bytes.data();
    }
    // Parameters count from 1. The buffer length is held at 0 or more because a null's indicator
    // is negative.
    odbc::detail::Check(SQLBindParameter(statement.get(), static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, c_type,
                                         sql_type, size, 0, data, std::max<SQLLEN>(b.indicator, 0), &b.indicator),
                        statement, context);
  }
  SQLRETURN rc = SQLExecute(statement.get());
  if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) odbc::detail::ThrowFromHandle(SQL_HANDLE_STMT, statement.get(), context);
}

std::vector<Row> Query(odbc::Connection& connection, const std::string& sql) {
  Handle statement = RunStatement(connection, sql);
  SQLSMALLINT columns = 0;
  SQLNumResultCols(statement.get(), &columns);
  std::vector<Row> rows;
  while (SQL_SUCCEEDED(SQLFetch(statement.get()))) {
    Row row;
    // ODBC numbers columns from 1, and rising order suits drivers that hand out column data only
    // from left to right.
    for (SQLUSMALLINT c = 1; c <= static_cast<SQLUSMALLINT>(columns); ++c) row.push_back(TextValue(connection, statement, c, sql));
    rows.push_back(std::move(row));
  }
  return rows;
}

std::optional<std::string> QueryValue(odbc::Connection& connection, const std::string& sql) {
  std::vector<Row> rows = Query(connection, sql);
  // No row, several rows or several columns throw, so an empty result from here means that the one
  // value is null.
  if (rows.size() != 1 || rows[0].size() != 1) {
    throw std::runtime_error("expected one value from: " + sql + ", got " + std::to_string(rows.size()) + " rows");
  }
  return rows[0][0];
}

void OpenSelection(odbc::Recordset& records, const std::string& sql, odbc::Connection& connection) {
  records.Open(sql, connection, odbc::kOpenKeyset, odbc::kLockOptimistic, odbc::kCmdUnspecified);
}

int RepairAll(odbc::Recordset& records, const char* key, const char* source) {
  int walked = 0;
  // Starts at the current record without moving to the first, so a second call on the same
  // recordset, now at its end, returns 0.
  while (!records.Eof()) {
    records.Fields().Item(key).SetValue(records.Fields().Item(source));
    // Saves each row before moving on, so the walk leaves no edit pending.
    records.Update();
    records.MoveNext();
    ++walked;
  }
  return walked;
}

void DropTable(odbc::Connection& connection, const std::string& table) {
  Execute(connection, "DROP TABLE IF EXISTS " + table);
}

void CreateIndexTables(odbc::Connection& connection, const std::string& type, const std::string& extra_columns) {
  for (const IndexDefinition& index : IndexList) {
    const std::string table(index.TableName), source(index.SourceColumn), key(index.KeyColumn);
    DropTable(connection, table);
    // With type INTEGER, a source column Id becomes "Id INTEGER NOT NULL PRIMARY KEY, ", and
    // another, such as DossierId, "DossierId INTEGER, ", which allows repeats and nulls. The extra
    // columns follow the key's type directly, so they must bring their own leading comma.
    Execute(connection, "CREATE TABLE " + table + " (" + source + " " + type +
                            (source == "Id" ? " NOT NULL PRIMARY KEY, " : ", ") + key + " " + type + extra_columns + ")");
  }
}

}  // namespace kri_test
