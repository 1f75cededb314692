// A key column of a type that may store another value than the one written
// (MariaDB's YEAR, SET, ENUM and BIT; PostgreSQL's boolean, uuid and a type
// of the database's own) is refused before anything is written: the row
// keeps its key, and the error names the type.

#include <gtest/gtest.h>

#include <string>

#include "database.h"
#include "odbc/error.h"
#include "odbc/recordset.h"

namespace {

using kri_test::Execute;
using kri_test::OpenSelection;
using kri_test::QueryValue;
using kri_test::S;

class KeyTypesTest : public testing::TestWithParam<kri_test::Engine> {
 protected:
  void SetUp() override {
    kri_test::OpenTestDatabase(db_, GetParam());
    kri_test::OpenTestDatabase(other_, GetParam());
  }
  void TearDown() override {
    kri_test::DropTable(other_, "tblKeyTypes");
    if (GetParam().name == "postgresql") Execute(other_, "DROP TYPE IF EXISTS kri_mood");
  }

  odbc::Connection db_;
  odbc::Connection other_;
};

TEST_P(KeyTypesTest, AKeyOfATypeThatConvertsIsRefusedBeforeWriting) {
  struct Case {
    const char* engine;
    const char* key_type;
    const char* source;  // what the database would have made of it, in the comment
    const char* type_named;  // nullptr: as the driver names it
  };
  const Case cases[] = {
      {"mariadb", "YEAR", "50", "year"},                 // stored as 2050
      {"mariadb", "SET('a','b','c')", "2", "set"},       // stored as 'b'
      {"mariadb", "ENUM('x','y')", "1", "enum"},         // stored as 'x'
      {"mariadb", "BIT(8)", "5", "bit"},                 // read back as a byte
      {"postgresql", "BOOLEAN", "'1'", "bool"},          // read back as 1
      {"postgresql", "UUID", "'A0EEBC99-9C0B-4EF8-BB6D-6BB9BD380A11'", "uuid"},  // stored in lower case
      {"postgresql", "kri_mood", "'happy'", nullptr},
  };
  int seen = 0;
  for (const Case& c : cases) {
    if (GetParam().name != c.engine) continue;
    ++seen;
    SCOPED_TRACE(c.key_type);
    kri_test::DropTable(other_, "tblKeyTypes");
    if (std::string(c.key_type) == "kri_mood") {
      Execute(other_, "DROP TYPE IF EXISTS kri_mood");
      Execute(other_, "CREATE TYPE kri_mood AS ENUM ('sad', 'happy')");
    }
    const bool text_source = c.source[0] == '\'';
    Execute(other_, std::string("CREATE TABLE tblKeyTypes (Id BIGINT NOT NULL PRIMARY KEY, Src ") +
                        (text_source ? "VARCHAR(40)" : "BIGINT") + ", K " + c.key_type + " NULL)");
    Execute(other_, std::string("INSERT INTO tblKeyTypes (Id, Src, K) VALUES (7, ") + c.source + ", NULL)");
    odbc::Recordset records;
    OpenSelection(records, "select Src,K from tblKeyTypes Where K IS NULL  ", db_);
    ASSERT_EQ(records.RecordCount(), 1);
    try {
      records.Fields().Item("K").SetValue(records.Fields().Item("Src"));
      records.Update();
      ADD_FAILURE() << "written: K now " << QueryValue(other_, "SELECT K FROM tblKeyTypes").value_or("NULL");
    } catch (const odbc::Error& e) {
      EXPECT_EQ(e.kind(), odbc::Error::Kind::kInexactValue) << e.what();
      std::string text = e.what();
      for (char& ch : text) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      EXPECT_NE(text.find(std::string("its type ") + (c.type_named ? c.type_named : "")), std::string::npos)
          << e.what();
    }
    records.Close();
    EXPECT_EQ(QueryValue(other_, "SELECT COUNT(*) FROM tblKeyTypes WHERE K IS NULL"), S("1")) << "the key was written";
  }
  if (GetParam().name == "sqlite") GTEST_SKIP() << "SQLite keeps every value as written";
  EXPECT_GT(seen, 0);
}

INSTANTIATE_TEST_SUITE_P(Engines, KeyTypesTest, testing::ValuesIn(kri_test::TestEngines()),
                         [](const auto& info) { return kri_test::EngineTestName(info.param); });

}  // namespace
