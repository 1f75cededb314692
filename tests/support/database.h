#ifndef KRI_TESTS_SUPPORT_DATABASE_H_
#define KRI_TESTS_SUPPORT_DATABASE_H_

// The real databases the tests run on, and a plain way to talk to them as
// "another user" would: raw statements on a connection of its own.

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "odbc/connection.h"
#include "odbc/recordset.h"
#include "odbc/value.h"

namespace kri_test {

struct Engine {
  std::string name;         // "sqlite", "postgresql", "mariadb"
  std::string data_source;  // the test data source that reaches it
  // For a data source on another driver to the same database: the test's
  // name for it ("postgresql_ansi"), and the engine's own data source that
  // "another user" takes; both empty for the engine's own data source.
  std::string label = {};
  std::string other_data_source = {};
};

// The engines the test command set up (KRI_TEST_ENGINES); all three by
// default. Their data sources store the credentials, so an empty user and
// password log in.
std::vector<Engine> TestEngines();
// The engines, and the data sources on further drivers or ways to the same
// databases: PostgreSQL through psqlODBC's ANSI driver, and through a
// transaction pool.
std::vector<Engine> TestDataSources();
std::string EngineTestName(const Engine& engine);
// Keeps test names readable: GoogleTest prints the parameter into them.
inline void PrintTo(const Engine& engine, std::ostream* out) { *out << engine.name; }

// Opens a connection to the engine's test database, through its data source.
void OpenTestDatabase(odbc::Connection& connection, const Engine& engine);
// The same through the engine's own data source, as "another user".
void OpenOtherUser(odbc::Connection& connection, const Engine& engine);

// Runs one statement; throws odbc::Error on failure.
void Execute(odbc::Connection& connection, const std::string& sql);
// Runs several statements in order.
void ExecuteAll(odbc::Connection& connection, const std::vector<std::string>& statements);
// Runs one statement with its ? parameters bound to values, each as what it
// is (integer, real, text in UTF-16, binary, null): for values that a
// statement's text cannot carry through every driver (characters above
// U+FFFF, long texts, binary data).
void ExecuteWith(odbc::Connection& connection, const std::string& sql, const std::vector<odbc::Value>& values);

// Every row of a query, each value as the driver spells it (null as nullopt).
using Row = std::vector<std::optional<std::string>>;
// A value of a Row: S("1") is the text 1, kNull is null.
inline std::optional<std::string> S(const char* text) { return std::string(text); }
inline const std::optional<std::string> kNull;
std::vector<Row> Query(odbc::Connection& connection, const std::string& sql);
// The single value of a one-row, one-column query.
std::optional<std::string> QueryValue(odbc::Connection& connection, const std::string& sql);

// Opens records on sql as the key repair does: keyset, optimistic.
void OpenSelection(odbc::Recordset& records, const std::string& sql, odbc::Connection& connection);
// The walk the key repair makes: key := source, saved at once. Returns the
// number of rows walked.
int RepairAll(odbc::Recordset& records, const char* key, const char* source);

// Drops the table if it is there.
void DropTable(odbc::Connection& connection, const std::string& table);

// Creates the eleven tables of the repair afresh, each with its source
// column (the primary key where it is Id; tblDossierDbRelation has none, as
// DossierId repeats there), its key column, both of type, and then
// extra_columns (e.g. ", Seq INTEGER NOT NULL").
void CreateIndexTables(odbc::Connection& connection, const std::string& type = "INTEGER",
                       const std::string& extra_columns = "");

// The environment variable, or fails the calling test when it is unset.
std::string RequiredEnvironment(const char* name);

// Takes the variables of the servers' env file (ODBCINI, ODBCSYSINI, the
// test user ...) into this process, once, when KRI_TEST_SERVERS names the
// folder that scripts/servers.sh started them in, as the test_servers
// fixture of ctest does. The functions above call it first.
void LoadServersEnvironment();

// Why the test driver's data sources (KriShim*) are absent, for a test that
// skips without them: in a 32-bit program the driver manager is the i386
// unixODBC, which cannot load the test driver, a 64-bit Linux library.
inline const char* NoTestDriverReason() {
  return sizeof(void*) == 4 ? "the test driver is a 64-bit Linux library, which this 32-bit program's unixODBC "
                              "cannot load: the servers fixture registers none (KRI_TEST_SHIM)"
                            : "the test driver is not registered (KRI_TEST_SHIM)";
}

}  // namespace kri_test

#endif  // KRI_TESTS_SUPPORT_DATABASE_H_
