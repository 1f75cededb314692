// An engine that speaks PostgreSQL's protocol without being PostgreSQL:
// HSQLDB's server through psqlODBC (scripts/servers.sh), which calls itself
// "PostgreSQL 8.3.1" and has no SET LOCAL. The layer bounds every wait on
// PostgreSQL by SET LOCAL in its own transactions: where the engine refuses
// that, it is refused once connected, before anything is read or written,
// with a report that names what failed and the engine as it calls itself,
// never as a failed connect, and with no advice that would be about
// something else.

#include <gtest/gtest.h>

#include <string>

#include "database.h"
#include "odbc/error.h"
#include "ui/error_kinds.h"

namespace {

TEST(PgProtocolEngineTest, AnEngineWithoutSetLocalIsRefusedOnceConnectedNamingWhatFailed) {
  bool postgresql = false;
  for (const kri_test::Engine& engine : kri_test::TestEngines()) postgresql |= engine.name == "postgresql";
  if (!postgresql) GTEST_SKIP() << "no PostgreSQL driver";
  odbc::Connection connection;
  try {
    connection.Open("KriHsqldb", "", "");
    FAIL() << "the connection opened without its bounded transaction";
  } catch (const odbc::Error& e) {
    const std::string text = e.what();
    if (text.find("kri-test-absent") != std::string::npos) GTEST_SKIP() << "HSQLDB is not installed: " << text;
    EXPECT_FALSE(e.at_connect()) << text;
    EXPECT_EQ(e.kind(), odbc::Error::Kind::kOther) << ui::KindName(e.kind()) << ": " << text;
    EXPECT_EQ(ui::KindAdvice(e.kind(), false, false), "");
    EXPECT_NE(text.find("SET LOCAL"), std::string::npos) << text;
    EXPECT_NE(text.find("calls itself PostgreSQL 8.3"), std::string::npos) << text;
    EXPECT_NE(text.find("nothing was done"), std::string::npos) << text;
  }
  EXPECT_FALSE(connection.IsOpen());
}

}  // namespace
