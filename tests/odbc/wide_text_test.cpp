// Text that crosses ODBC is UTF-16 through the W calls, so a driver's
// message with non-ASCII characters reads right: natively through unixODBC,
// and in the Windows build under wine, whose odbc32 reaches the same drivers
// (where a narrow call would pass the Windows code page, not UTF-8).

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// A long message, as a trigger raises it, arrives whole: psqlODBC hands it
// over in records of the size first asked for, which must not show as
// separators inside its words.
class LongMessageTest : public testing::TestWithParam<kri_test::Engine> {};

TEST_P(LongMessageTest, ALongNonAsciiMessageArrivesWholeOnOneLine) {
  odbc::Connection connection;
  kri_test::OpenTestDatabase(connection, GetParam());
  std::string message;
  for (int i = 0; i < 150; ++i) message += "\xC3\x9Cn\xC3\xAF" "c\xC3\xB8" "d\xC3\xA9\xE2\x9C\x93" "fout ";  // Ünïcødé✓fout
  message.pop_back();
  try {
    if (GetParam().name == "postgresql") {
      kri_test::Execute(connection, "DO $$ BEGIN RAISE EXCEPTION '" + message + "'; END $$");
    } else {
      kri_test::Execute(connection, "CREATE TEMP TABLE tblRaise (Id INTEGER)");
      kri_test::Execute(connection, "CREATE TEMP TRIGGER trgRaise BEFORE INSERT ON tblRaise BEGIN SELECT RAISE(ABORT, '" +
                                        message + "'); END");
      kri_test::Execute(connection, "INSERT INTO tblRaise VALUES (1)");
    }
    FAIL() << "the statement did not fail";
  } catch (const odbc::Error& e) {
    const std::string& text = e.driver_message();
    // SQLite's driver keeps the first 512 bytes of a message.
    const std::string kept = GetParam().name == "sqlite" ? message.substr(0, 19 * 20) : message;
    EXPECT_NE(text.find(kept), std::string::npos) << text;
    EXPECT_EQ(text.find("; "), std::string::npos) << text;
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, WideTextTest, testing::ValuesIn(kri_test::TestEngines()),
                         [](const auto& info) { return kri_test::EngineTestName(info.param); });

// Not on MariaDB, whose SIGNAL takes a message of 128 characters at most.
std::vector<kri_test::Engine> LongMessageEngines() {
  std::vector<kri_test::Engine> engines;
  for (const kri_test::Engine& engine : kri_test::TestEngines()) {
    if (engine.name != "mariadb") engines.push_back(engine);
  }
  return engines;
}
INSTANTIATE_TEST_SUITE_P(Engines, LongMessageTest, testing::ValuesIn(LongMessageEngines()),
                         [](const auto& info) { return kri_test::EngineTestName(info.param); });

}  // namespace
