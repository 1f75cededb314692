// What the layer hands the driver manager to connect: the data source by
// name, the credentials only where given, and the bounds, less those the
// data source sets itself or its driver does not take.
#include <gtest/gtest.h>

#include <cstdio>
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
using odbc::detail::ConnectionStringValue;
using odbc::detail::IsDataSourceName;
using odbc::detail::PostgreSqlTcpBounds;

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

// Each credential where given and only then, quoted where it would end or
// change the string; the bounds follow whatever was given.
TEST_F(ConnectionStringTest, CredentialsInEachFormTheyCome) {
  struct Case {
    const char* user_id;
    const char* password;
    const char* start;  // the string up to the first bound
  } cases[] = {
      {"", "", "DSN=KriUnitMaria;"},
      {"repair", "", "DSN=KriUnitMaria;UID=repair;"},
      {"", "Hunter2", "DSN=KriUnitMaria;PWD=Hunter2;"},
      {"repair", "Hunter2", "DSN=KriUnitMaria;UID=repair;PWD=Hunter2;"},
      {"repair", "a;UID=root}x", "DSN=KriUnitMaria;UID=repair;PWD={a;UID=root}}x};"},
      {"re pair", " Hunter2 ", "DSN=KriUnitMaria;UID=re pair;PWD={ Hunter2 };"},
      {"{admin}", "pw=1", "DSN=KriUnitMaria;UID={{admin}}};PWD={pw=1};"},
  };
  for (const Case& c : cases) {
    const std::string text = BoundedConnectionString("KriUnitMaria", c.user_id, c.password, {15, 30});
    EXPECT_EQ(text, std::string(c.start) +
                        "CONN_TIMEOUT=15;READ_TIMEOUT=35;WRITE_TIMEOUT=35;Timeout=15000;NoCreat=1;StepAPI=1;"
                        "UseDeclareFetch=1;Fetch=1000;UseServerSidePrepare=0");
  }
}

TEST_F(ConnectionStringTest, TheBoundsFollowTheTimeouts) {
  EXPECT_EQ(BoundedConnectionString("KriUnitSqlite", "", "", {3, 1}),
            "DSN=KriUnitSqlite;CONN_TIMEOUT=3;READ_TIMEOUT=6;WRITE_TIMEOUT=6;Timeout=500;NoCreat=1;StepAPI=1;"
            "UseDeclareFetch=1;Fetch=1000;UseServerSidePrepare=0");
  EXPECT_EQ(BoundedConnectionString("KriUnitPgOwnKeepalive", "", "", {60, 600}),
            "DSN=KriUnitPgOwnKeepalive;CONN_TIMEOUT=60;READ_TIMEOUT=605;WRITE_TIMEOUT=605;Timeout=300000;NoCreat=1;"
            "StepAPI=1;UseDeclareFetch=1;Fetch=1000;UseServerSidePrepare=0;pqopt={tcp_user_timeout=605000}");
}

// A value that would end the entry (';'), start another ('='), or be taken
// for quoting (a brace, a space at either end) goes in braces, with each
// closing brace doubled so that the value ends only at its own brace.
TEST(ConnectionStringValueTest, QuotesOnlyWhatWouldEndOrChangeTheEntry) {
  struct Case {
    const char* value;
    const char* quoted;
  } cases[] = {
      {"", ""},
      {"Hunter2", "Hunter2"},
      {"in side", "in side"},
      {"p@ss:w,rd!", "p@ss:w,rd!"},
      {"a;b", "{a;b}"},
      {"a=b", "{a=b}"},
      {"{a", "{{a}"},
      {"a}", "{a}}}"},
      {"}}", "{}}}}}"},
      {"{a;b}", "{{a;b}}}"},
      {" lead", "{ lead}"},
      {"trail ", "{trail }"},
      {" ", "{ }"},
  };
  for (const Case& c : cases) EXPECT_EQ(ConnectionStringValue(c.value), c.quoted) << "value [" << c.value << "]";
}

TEST(PostgresqlTcpBoundsTest, KeepalivesEndTheConnectionWithinTheBound) {
  struct Case {
    long bound;
    bool own_keepalives;
    const char* options;
  } cases[] = {
      {35, false, "tcp_user_timeout=35000 keepalives_idle=10 keepalives_interval=5 keepalives_count=5"},
      {5, false, "tcp_user_timeout=5000 keepalives_idle=2 keepalives_interval=1 keepalives_count=3"},
      {6, false, "tcp_user_timeout=6000 keepalives_idle=2 keepalives_interval=1 keepalives_count=4"},
      {14, false, "tcp_user_timeout=14000 keepalives_idle=4 keepalives_interval=2 keepalives_count=5"},
      {605, false, "tcp_user_timeout=605000 keepalives_idle=172 keepalives_interval=86 keepalives_count=5"},
      {35, true, "tcp_user_timeout=35000"},
      {605, true, "tcp_user_timeout=605000"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PostgreSqlTcpBounds(c.bound, c.own_keepalives), c.options) << c.bound << " s";
  }
  // Where the keepalives, not the user timeout, end the connection: at idle
  // + interval * count, never past the bound, with at least one probe.
  for (long bound = 3; bound <= 1000; ++bound) {
    long idle = 0, interval = 0, count = 0;
    const std::string options = PostgreSqlTcpBounds(bound, false);
    ASSERT_EQ(std::sscanf(options.c_str(), "tcp_user_timeout=%*d keepalives_idle=%ld keepalives_interval=%ld "
                                           "keepalives_count=%ld", &idle, &interval, &count), 3) << options;
    EXPECT_GE(interval, 1) << options;
    EXPECT_GE(count, 1) << options;
    EXPECT_LE(idle + interval * count, bound) << options;
  }
}

TEST(DataSourceNameTest, OnlyDataSourceNamesAreTaken) {
  for (const char* name : {"Rodorivero", "Kelvarin productie", "kri-2.0_test"}) EXPECT_TRUE(IsDataSourceName(name)) << name;
  for (const char* name : {"", "DSN=x;PWD=y", "x;Timeout=0", "{x}", "a=b"}) EXPECT_FALSE(IsDataSourceName(name)) << name;
}

}  // namespace
