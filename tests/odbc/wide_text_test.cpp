// Text that crosses ODBC is UTF-16 through the W calls, so a driver's
// message with non-ASCII characters reads right: natively through unixODBC,
// and in the Windows build under wine, whose odbc32 reaches the same drivers
// (where a narrow call would pass the Windows code page, not UTF-8).

#include <gtest/gtest.h>

#include <string>

#include "database.h"
#include "odbc/error.h"

namespace {

class WideTextTest : public testing::TestWithParam<kri_test::Engine> {};

TEST_P(WideTextTest, DriverMessageNamingAMissingNonAsciiTableReadsRight) {
  odbc::Connection connection;
  kri_test::OpenTestDatabase(connection, GetParam());
  const std::string table = "tbl_\xC3\xA9\xE2\x82\xAC";  // tbl_é€, in the statement as UTF-8
  try {
    kri_test::Execute(connection, "SELECT Id FROM " + table);
    FAIL() << "selected from a missing table";
  } catch (const odbc::Error& e) {
    EXPECT_EQ(e.kind(), odbc::Error::Kind::kNotFound) << e.what();
    // The driver's own text names the table, whole, in UTF-8.
    EXPECT_NE(e.driver_message().find(table), std::string::npos) << e.driver_message();
    EXPECT_NE(std::string(e.what()).find(table), std::string::npos) << e.what();
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, WideTextTest, testing::ValuesIn(kri_test::TestEngines()),
                         [](const auto& info) { return kri_test::EngineTestName(info.param); });

}  // namespace
