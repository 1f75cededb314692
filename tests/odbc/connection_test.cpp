// Connecting, and what a failed connect tells the operator: the SQLSTATE
// and the driver's message, and never the password.

#include "odbc/connection.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <ostream>
#include <string>

#include "detail/connection_state.h"
#include "odbc/error.h"
#include "database.h"
#include "shared/error_kinds.h"

namespace {

// Opens data sources by name through odbc::Connection and checks what the caller can observe
// afterwards: the open state, the kind of error and its text. The failures that differ only in
// their data go through one parameterized body, fed by a table of FailedConnect rows. The other
// tests stand alone because each needs its own sequence of calls or its own credentials. Each test
// makes its own Connection objects, so no open state passes from one to the next.
struct FailedConnect {
  const char* what;
  const char* data_source;
  bool wrong_password;
  const char* sqlstates;  // any of these
  odbc::Error::Kind kind;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FailedConnect; without it a failure would show the row as raw bytes.
void PrintTo(const FailedConnect& c, std::ostream* out) { *out << c.what; }

class ConnectionFailureTest : public testing::TestWithParam<FailedConnect> {};

TEST_P(ConnectionFailureTest, ReportsSqlstateAndDriverMessageWithoutThePassword) {
  const FailedConnect& c = GetParam();
  kri_test::RequiredEnvironment("ODBCINI");
  // Whichever password is chosen here is searched for in the error text below, so the wrong one
  // has to be a string that no message would contain by chance.
  const std::string password = c.wrong_password ? "not-the-Password-8231" : kri_test::RequiredEnvironment("KRI_TEST_DB_PASSWORD");
  odbc::Connection connection;
  try {
    connection.Open(c.data_source, kri_test::RequiredEnvironment("KRI_TEST_DB_USER"), password);
    FAIL() << "connected";
  } catch (const odbc::Error& e) {
    const std::string text = e.what();
    EXPECT_NE(std::string(c.sqlstates).find(e.sqlstate()), std::string::npos) << text;
    // The search above also succeeds for an empty SQLSTATE, since an empty string is found at
    // position 0; the length check closes that gap.
    EXPECT_EQ(e.sqlstate().size(), 5u) << text;
    EXPECT_NE(text.find("[" + e.sqlstate() + "]"), std::string::npos) << text;
    EXPECT_NE(text.find(c.data_source), std::string::npos) << text;
    EXPECT_FALSE(e.driver_message().empty());
    EXPECT_EQ(e.kind(), c.kind) << ui::KindName(e.kind()) << ": " << text;
    EXPECT_EQ(text.find(password), std::string::npos) << "the password reached the error text";
  }
  EXPECT_FALSE(connection.IsOpen());
}

// HY000 is accepted both for MariaDB's rejected login and for its unreachable server, so the
// SQLSTATE alone does not separate the two rows; the expected kind does. The name generator uses
// the first field, which must therefore be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Failures, ConnectionFailureTest,
    testing::Values(
        FailedConnect{"MissingDataSource", "KriNoSuchSource", false, "IM002", odbc::Error::Kind::kDataSourceNotFound},
        FailedConnect{"PostgresqlWrongPassword", "KriPg", true, "08001 28P01", odbc::Error::Kind::kLoginRejected},
        FailedConnect{"MariadbWrongPassword", "KriMaria", true, "28000 HY000", odbc::Error::Kind::kLoginRejected},
        FailedConnect{"PostgresqlServerDown", "KriPgDown", false, "08001", odbc::Error::Kind::kServerUnreachable},
        FailedConnect{"MariadbServerDown", "KriMariaDown", false, "HY000 08S01 08001",
                      odbc::Error::Kind::kServerUnreachable}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(ConnectionTest, EmptyUserAndPasswordTakeTheCredentialsStoredWithTheDataSource) {
  for (const kri_test::Engine& engine : kri_test::TestEngines()) {
    SCOPED_TRACE(engine.name);
    odbc::Connection connection;
    kri_test::OpenTestDatabase(connection, engine);  // user "" and password ""
    EXPECT_TRUE(connection.IsOpen());
    connection.Close();
    EXPECT_FALSE(connection.IsOpen());
    // Closing is not idempotent: a second Close throws.
    EXPECT_THROW(connection.Close(), odbc::Error);
  }
}

TEST(ConnectionTest, ExplicitCredentialsAndSynchronousOpenOnly) {
  kri_test::RequiredEnvironment("ODBCINI");
  odbc::Connection connection;
  // The refused call must leave the object usable, because the same connection is opened just
  // below without the fourth argument.
  EXPECT_THROW(connection.Open("KriPg", "", "", 16), odbc::Error);
  connection.Open("KriPg", kri_test::RequiredEnvironment("KRI_TEST_DB_USER"),
                  kri_test::RequiredEnvironment("KRI_TEST_DB_PASSWORD"));
  EXPECT_TRUE(connection.IsOpen());
  EXPECT_EQ(odbc::detail::StateOf(connection).engine, odbc::detail::ConnectionState::Engine::kPostgreSql);
}

// A data source whose SQLite file does not exist (a mistyped path) fails to
// open, and no empty database is left behind in its place.
TEST(ConnectionTest, AMissingSqliteFileIsNotCreated) {
  const std::string file = kri_test::RequiredEnvironment("KRI_TEST_TMP") + "/sqlite/no-such-file.db";
  odbc::Connection connection;
  try {
    connection.Open("KriSqliteMissing", "", "");
    FAIL() << "connected";
  } catch (const odbc::Error& e) {
    EXPECT_EQ(e.kind(), odbc::Error::Kind::kDatabaseNotFound) << e.what();
  }
  // An ifstream opens for reading only, so the check itself cannot create the file it looks for.
  EXPECT_FALSE(std::ifstream(file).good()) << file << " was created";
}

// A driver that quotes the password back in its message (both drivers
// repeat the user name, which here is the password too) never gets it
// through to the error.
TEST(ConnectionTest, APasswordTheDriverQuotesBackIsScrubbed) {
  // The changing digits keep the secret from matching text that a message holds anyway.
  const std::string secret =
      "Kri5ecretEcho" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count() % 1000000);
  for (const char* data_source : {"KriPg", "KriMaria"}) {
    SCOPED_TRACE(data_source);
    kri_test::RequiredEnvironment("ODBCINI");
    odbc::Connection connection;
    try {
      connection.Open(data_source, secret, secret);
      FAIL() << "connected";
    } catch (const odbc::Error& e) {
      const std::string text = e.what();
      EXPECT_EQ(text.find(secret), std::string::npos) << "the password reached the error text";
      // Without this check the test would also pass when the driver repeated nothing and there was
      // nothing to scrub.
      EXPECT_NE(e.driver_message().find("***"), std::string::npos) << "the driver did not echo it: " << text;
    }
  }
}

TEST(ConnectionTest, ConnectionStringIsNeverShown) {
  odbc::Connection connection;
  try {
    // The whole string arrives as the data source name, which other failures do repeat in their
    // text, so here the name itself could leak the password.
    connection.Open("DSN=KriNoSuchSource;PWD=hunter2-secret", "", "");
    FAIL() << "connected";
  } catch (const odbc::Error& e) {
    EXPECT_EQ(std::string(e.what()).find("hunter2-secret"), std::string::npos) << e.what();
  }
}

}  // namespace
