// The DBMS version as the server spells it, from what it answered to a
// query of its own version and what its driver told (SQL_DBMS_VER).

#include <gtest/gtest.h>

#include <string>

#include "detail/driver_probe.h"

namespace {

TEST(ServerVersionTest, IsTheServersOwnSpellingWhereItAgreesWithTheDriver) {
  struct Case {
    const char* driver_version;
    const char* server_answer;
    const char* shown;
  };
  const Case cases[] = {
      {"15.0.20", "15.20 (Debian 15.20-0+deb12u1)", "15.20"},          // psqlODBC, SHOW server_version
      {"10.11.000019", "10.11.19-MariaDB-0+deb12u1", "10.11.19"},      // MariaDB, SELECT VERSION()
      {"3.40.1", "3.40.1", "3.40.1"},                                  // SQLite, sqlite_version()
      {"", "16.4", "16.4"},                                            // the driver told none
      {"15.0.20", "", "15.0.20"},                                      // no answer
      {"8.3.1", "PostgreSQL 8.3.1 on x86_64", "8.3.1"},               // no leading version
      {"8.3.1", "2.7.1", "8.3.1"},                                     // another major: not its version
      {"15.0.20", "15.", "15"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.server_answer);
    EXPECT_EQ(odbc::detail::ServerSpelledVersion(c.driver_version, c.server_answer), c.shown);
  }
}

}  // namespace
