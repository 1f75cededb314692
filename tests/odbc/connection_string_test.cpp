// What the layer hands the driver manager to connect: the data source by
// name, the credentials only where given, and the bounds, less those the
// data source sets itself or its driver does not take.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "detail/connection_string.h"
#include "detail/odbc_api.h"
#include <odbcinst.h>

namespace {

using odbc::detail::BoundedConnectionString;
using odbc::detail::IsDataSourceName;

constexpr const char* kDefaultBounds =
    "DSN=Rodorivero;CONN_TIMEOUT=15;READ_TIMEOUT=35;WRITE_TIMEOUT=35;Timeout=15000;NoCreat=1;StepAPI=1;"
    "UseDeclareFetch=1;Fetch=1000;UseServerSidePrepare=0";

using Entries = std::vector<std::pair<const char*, const char*>>;

// A section of odbc.ini or odbcinst.ini written through the driver manager,
// where the layer reads it: on unixODBC into files of the test's own (the
// user's and the system's are not read), on Windows into the registry, from
// which the sections go again at the end.
class ConnectionStringTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
#ifndef _WIN32
    folder_ = std::filesystem::temp_directory_path() / ("kri-connection-string-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder_);
    setenv("ODBCSYSINI", folder_.c_str(), 1);
    setenv("ODBCINI", (folder_ / "odbc.ini").c_str(), 1);
#endif
    Write("odbcinst.ini", "KriUnitPgByName", {{"Driver", "/usr/lib/x86_64-linux-gnu/odbc/psqlodbcw.so"}});
    Write("odbc.ini", "KriUnitPg", {{"Driver", "PostgreSQL Unicode"}, {"Servername", "db.example.org"}});
    Write("odbc.ini", "KriUnitPgByPath", {{"Driver", "/usr/lib/x86_64-linux-gnu/odbc/psqlodbcw.so"}});
    Write("odbc.ini", "KriUnitPgRenamed", {{"Driver", "KriUnitPgByName"}});
    Write("odbc.ini", "KriUnitPgOwnOptions", {{"Driver", "PostgreSQL Unicode"}, {"pqopt", "sslmode=require"}});
    Write("odbc.ini", "KriUnitPgEmptyOptions", {{"Driver", "PostgreSQL Unicode"}, {"pqopt", ""}});
    Write("odbc.ini", "KriUnitPgOwnKeepalive", {{"Driver", "PostgreSQL Unicode"}, {"KeepaliveTime", "60"}});
    Write("odbc.ini", "KriUnitMaria", {{"Driver", "MariaDB Unicode"}, {"SERVER", "db.example.org"}});
    Write("odbc.ini", "KriUnitMariaByPath", {{"Driver", "/usr/lib/x86_64-linux-gnu/odbc/libmaodbc.so"}});
    Write("odbc.ini", "KriUnitSqlite", {{"Driver", "SQLite3"}, {"Database", "/tmp/kelvarin.db"}});
  }
  static void TearDownTestSuite() {
    for (const auto& [file, section] : written_) SQLWritePrivateProfileString(section.c_str(), nullptr, nullptr, file);
#ifndef _WIN32
    std::filesystem::remove_all(folder_);
#endif
  }
  static void Write(const char* file, const char* section, const Entries& entries) {
    written_.emplace_back(file, section);
    for (const auto& [key, value] : entries) {
      ASSERT_TRUE(SQLWritePrivateProfileString(section, key, value, file)) << section << " " << key;
    }
  }

  static inline std::filesystem::path folder_;
  static inline std::vector<std::pair<const char*, std::string>> written_;
};

TEST_F(ConnectionStringTest, NamesTheDataSourceAndLeavesEmptyCredentialsToIt) {
  EXPECT_EQ(BoundedConnectionString("Rodorivero", "", "", {15, 30}),
            std::string(kDefaultBounds) +
                ";pqopt={tcp_user_timeout=35000 keepalives_idle=10 keepalives_interval=5 keepalives_count=5}");
}

// psqlODBC's TCP bounds go where the driver may be psqlODBC, follow the
// statement bound, and give way to what the data source sets itself.
TEST_F(ConnectionStringTest, PostgresqlTcpBoundsUnlessTheDataSourceSetsThemOrHasAnotherDriver) {
  const std::string defaults = "tcp_user_timeout=35000 keepalives_idle=10 keepalives_interval=5 keepalives_count=5";
  struct Case {
    const char* data_source;
    long statement_seconds;
    std::string pqopt;  // empty: no pqopt in the connection string
  } cases[] = {
      {"KriUnitNotDefined", 30, defaults},  // the driver cannot be told
      {"KriUnitPg", 30, defaults},
      {"KriUnitPg", 2, "tcp_user_timeout=7000 keepalives_idle=2 keepalives_interval=1 keepalives_count=5"},
      {"KriUnitPg", 120, "tcp_user_timeout=125000 keepalives_idle=34 keepalives_interval=17 keepalives_count=5"},
      {"KriUnitPgByPath", 30, defaults},
      {"KriUnitPgRenamed", 30, defaults},  // a driver of another name, psqlODBC's library
      {"KriUnitPgOwnOptions", 30, ""},
      {"KriUnitPgEmptyOptions", 30, ""},
      // psqlODBC refuses keepalive keys in pqopt that differ from its own.
      {"KriUnitPgOwnKeepalive", 30, "tcp_user_timeout=35000"},
      {"KriUnitMaria", 30, ""},
      {"KriUnitMariaByPath", 30, ""},
      {"KriUnitSqlite", 30, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.data_source) + " at " + std::to_string(c.statement_seconds) + " s");
    const std::string text = BoundedConnectionString(c.data_source, "", "", {15, c.statement_seconds});
    const std::size_t at = text.find(";pqopt=");
    EXPECT_EQ(at == std::string::npos ? "" : text.substr(at), c.pqopt.empty() ? "" : ";pqopt={" + c.pqopt + "}");
    EXPECT_NE(text.find(";StepAPI=1"), std::string::npos) << text;
  }
}

TEST_F(ConnectionStringTest, QuotesCredentialsThatWouldEndOrChangeTheString) {
  const std::string text = BoundedConnectionString("Rodorivero", "repair", "a;UID=root}x", {15, 30});
  EXPECT_EQ(text.substr(0, text.find(";CONN")), "DSN=Rodorivero;UID=repair;PWD={a;UID=root}}x}");
}

TEST(DataSourceNameTest, OnlyDataSourceNamesAreTaken) {
  for (const char* name : {"Rodorivero", "Kelvarin productie", "kri-2.0_test"}) EXPECT_TRUE(IsDataSourceName(name)) << name;
  for (const char* name : {"", "DSN=x;PWD=y", "x;Timeout=0", "{x}", "a=b"}) EXPECT_FALSE(IsDataSourceName(name)) << name;
}

}  // namespace
