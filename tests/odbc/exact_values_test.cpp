// A key takes its source's value exactly, or the write is refused with an
// error that names the row: never a value the database quietly changed,
// never a row left alone in silence, never a conflict nobody caused. On the
// three real drivers, with a second connection as another user.

#include <gtest/gtest.h>

#include <cctype>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "database.h"
#include "detail/select_statement.h"
#include "detail/sqlite_selection.h"
#include "odbc/error.h"
#include "odbc/recordset.h"
#include "shared/error_kinds.h"

namespace {

using kri_test::Execute;
using kri_test::ExecuteWith;
using kri_test::OpenSelection;
using kri_test::Query;
using kri_test::QueryValue;
using kri_test::RepairAll;
using kri_test::S;
using odbc::Value;

class ExactValuesTest : public testing::TestWithParam<kri_test::Engine> {
 protected:
  void SetUp() override {
    kri_test::OpenTestDatabase(db_, GetParam());
    kri_test::OpenTestDatabase(other_, GetParam());
  }
  void TearDown() override { kri_test::DropTable(other_, "tblValues"); }

  const std::string& engine() const { return GetParam().name; }

  odbc::Connection db_;
  odbc::Connection other_;
};

// Characters above U+FFFF (a surrogate pair in UTF-16), a text longer than
// any one piece the layer reads, binary data: read whole, written whole.
TEST_P(ExactValuesTest, TextsAndBinariesOfAnyLengthAndCharacterArriveWhole) {
  const std::string text_type = engine() == "mariadb" ? "LONGTEXT" : "TEXT";
  const std::string binary_type = engine() == "postgresql" ? "BYTEA" : engine() == "mariadb" ? "LONGBLOB" : "BLOB";
  kri_test::DropTable(other_, "tblValues");
  Execute(other_, "CREATE TABLE tblValues (Id INTEGER NOT NULL PRIMARY KEY, K INTEGER, Src " + text_type + ", Dst " +
                      text_type + ", SrcBin " + binary_type + ", DstBin " + binary_type + ")");
  std::string bytes;
  for (int i = 0; i < 5000; ++i) bytes += static_cast<char>(i % 256);
  const std::vector<std::string> texts = {
      "Dossier \xF0\x9F\x98\x80 \xE2\x82\xAC \xC3\xA9",                   // U+1F600, U+20AC, U+00E9
      std::string(4998, 'y') + "\xF0\x9F\x98\x80",                          // 5,000 characters, the last a pair
      std::string(2047, 'a') + "\xF0\x9F\x98\x80" + std::string(10, 'b'),  // a pair across 2,048 units
  };
  for (std::size_t i = 0; i < texts.size(); ++i) {
    ExecuteWith(other_, "INSERT INTO tblValues (Id, K, Src, Dst, SrcBin, DstBin) VALUES (?, 0, ?, ?, ?, ?)",
                {Value(static_cast<std::int64_t>(i + 1)), Value::FromText(texts[i]), Value::FromText("old"),
                 Value(Value::Binary{bytes.substr(0, 1000 * (i + 1))}), Value(Value::Binary{"x"})});
  }

  odbc::Recordset records;
  OpenSelection(records, "select Id,K,Src,Dst,SrcBin,DstBin from tblValues Where K = 0 ORDER BY Id", db_);
  ASSERT_EQ(records.RecordCount(), 3);
  for (std::size_t i = 0; !records.Eof(); ++i) {
    SCOPED_TRACE("row " + std::to_string(i + 1));
    EXPECT_EQ(records.Fields().Item("Src").Value(), Value::FromText(texts[i])) << "read";
    EXPECT_EQ(records.Fields().Item("SrcBin").Value(), Value(Value::Binary{bytes.substr(0, 1000 * (i + 1))}));
    records.Fields().Item("Dst").SetValue(records.Fields().Item("Src"));
    records.Fields().Item("DstBin").SetValue(records.Fields().Item("SrcBin"));
    records.Update();
    records.MoveNext();
  }
  records.Close();

  OpenSelection(records, "select Id,K,Src,Dst,SrcBin,DstBin from tblValues Where K = 0 ORDER BY Id", db_);
  for (std::size_t i = 0; !records.Eof(); ++i, records.MoveNext()) {
    SCOPED_TRACE("row " + std::to_string(i + 1));
    EXPECT_EQ(records.Fields().Item("Dst").Value(), Value::FromText(texts[i])) << "written";
    EXPECT_EQ(records.Fields().Item("DstBin").Value(), Value(Value::Binary{bytes.substr(0, 1000 * (i + 1))}));
  }
  // And so another user sees it, compared by the database itself.
  EXPECT_EQ(QueryValue(other_, "SELECT COUNT(*) FROM tblValues WHERE Dst = Src AND DstBin = SrcBin"), S("3"));
}

struct TooNarrow {
  const char* what;
  const char* engines;  // the engines the case is run on
  const char* data_source;  // or empty for the engine's test data source
  const char* key_type;
  std::int64_t source;
  odbc::Error::Kind kind;
  const char* says;  // part of the error: what the column would have held
  friend void PrintTo(const TooNarrow& c, std::ostream* out) { *out << c.what; }
};

// The database would store something else than the source value (PostgreSQL
// rounds to single precision without a word; MariaDB without a strict
// sql_mode stores the nearest value in range with only a server warning):
// refused before it is written, and the row keeps its broken key.
TEST_P(ExactValuesTest, AValueTheKeyColumnCannotHoldIsRefusedAndTheRowKeepsItsKey) {
  const TooNarrow cases[] = {
      {"RealKey", "postgresql", "", "REAL", 16777217, odbc::Error::Kind::kInexactValue, "16777216"},
      {"IntegerKey", "postgresql mariadb", "", "INTEGER", 1099511627776, odbc::Error::Kind::kInexactValue,
       "2147483647"},
      {"SmallKey", "postgresql mariadb", "", "SMALLINT", 40000, odbc::Error::Kind::kInexactValue, "32767"},
      {"IntegerKeyOnALooseServer", "mariadb", "KriMariaLoose", "INT", 1099511627776,
       odbc::Error::Kind::kInexactValue, "2147483647"},
      // The driver reports MEDIUMINT as INTEGER: the strict sql_mode the
      // layer adds to the session is what refuses it.
      {"MediumKeyOnALooseServer", "mariadb", "KriMariaLoose", "MEDIUMINT", 8388608, odbc::Error::Kind::kConstraint,
       "Out of range"},
  };
  for (const TooNarrow& c : cases) {
    const std::string engines = std::string(c.engines) + " ";
    if (engines.find(engine() + " ") == std::string::npos) continue;
    SCOPED_TRACE(c.what);
    kri_test::DropTable(other_, "tblValues");
    Execute(other_, std::string("CREATE TABLE tblValues (Id BIGINT NOT NULL PRIMARY KEY, Src BIGINT, K ") + c.key_type +
                        ")");
    Execute(other_, "INSERT INTO tblValues (Id, Src, K) VALUES (7, " + std::to_string(c.source) + ", 0)");
    odbc::Connection loose;
    odbc::Connection& connection = *c.data_source ? loose : db_;
    if (*c.data_source) loose.Open(c.data_source, "", "");

    odbc::Recordset records;
    OpenSelection(records, "select Src,K from tblValues Where K = 0  ", connection);
    try {
      RepairAll(records, "K", "Src");
      ADD_FAILURE() << "written";
    } catch (const odbc::Error& e) {
      const std::string text = e.what();
      EXPECT_EQ(e.kind(), c.kind) << ui::KindName(e.kind()) << ": " << text;
      EXPECT_NE(text.find("tblValues"), std::string::npos) << text;
      EXPECT_NE(text.find(c.says), std::string::npos) << text;
      // Refused by the layer or by the server, the error names the row in hand.
      std::string row = e.row();
      for (char& ch : row) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      EXPECT_EQ(row, "id = 7") << text;
      if (c.kind == odbc::Error::Kind::kInexactValue) {
        std::string lowered = text;
        for (char& ch : lowered) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        EXPECT_NE(lowered.find("id = 7"), std::string::npos) << "names the row: " << text;
        EXPECT_NE(text.find(std::to_string(c.source)), std::string::npos) << text;
      }
    }
    EXPECT_EQ(QueryValue(other_, "SELECT K FROM tblValues"), S("0")) << "the key was changed";
  }
}

TEST_P(ExactValuesTest, AValueTheKeyColumnHoldsExactlyIsWritten) {
  kri_test::DropTable(other_, "tblValues");
  Execute(other_, "CREATE TABLE tblValues (Id BIGINT NOT NULL PRIMARY KEY, Src BIGINT, K REAL, N INTEGER)");
  Execute(other_, "INSERT INTO tblValues (Id, Src, K, N) VALUES (1, 16777216, 0, 0), (2, -2147483648, 0, 0)");
  odbc::Recordset records;
  OpenSelection(records, "select Src,K,N from tblValues Where K = 0  ", db_);
  while (!records.Eof()) {
    records.Fields().Item("K").SetValue(records.Fields().Item("Src"));
    records.Fields().Item("N").SetValue(records.Fields().Item("Src"));
    records.Update();
    records.MoveNext();
  }
  EXPECT_EQ(QueryValue(other_, "SELECT COUNT(*) FROM tblValues WHERE K = Src AND N = Src"), S("2"));
}

INSTANTIATE_TEST_SUITE_P(Engines, ExactValuesTest, testing::ValuesIn(kri_test::TestEngines()),
                         [](const auto& info) { return kri_test::EngineTestName(info.param); });

// SQLite keeps in a column whatever was stored there, whatever its declared
// type. Each such value is repaired into the key as exactly what it is: read
// through quote() where the column holds anything but integers, and read as
// an integer where it holds nothing else (the 64-bit extremes included).
TEST(SqliteValuesTest, EachValueIsCopiedAsWhatItIsWhateverTheColumnIsDeclared) {
  odbc::Connection db, other;
  kri_test::OpenTestDatabase(db, {"sqlite", "KriSqlite"});
  kri_test::OpenTestDatabase(other, {"sqlite", "KriSqlite"});
  struct Case {
    std::vector<Value> ids;
    std::vector<bool> integer_columns;  // Id, DocId: which are read as integers
  };
  const std::vector<Case> cases = {
      {{
          Value::FromText("12x"),   Value(1.5),   Value::FromText("abc"),        Value(2.5),
          Value(Value::Binary{std::string("\x00\xff", 2)}), Value(std::int64_t{9007199254740993}),
          Value(0.1 + 0.2),         Value::FromText("smile \xF0\x9F\x98\x80 end"), Value(-3.0e-300),
       },
       {false, true}},
      {{
           Value(std::int64_t{9007199254740993}), Value(std::numeric_limits<std::int64_t>::max()),
           Value(std::numeric_limits<std::int64_t>::min()), Value(-1), Value(0), Value(7),
       },
       {true, true}},
  };
  const std::string selection = "select Id,DocId from tblValues Where DocId = 0  ";
  for (const auto& [ids, integer_columns] : cases) {
    SCOPED_TRACE(ids.front().ToString());
    kri_test::DropTable(other, "tblValues");
    Execute(other, "CREATE TABLE tblValues (Id INT PRIMARY KEY, DocId INT)");
    for (const Value& id : ids) ExecuteWith(other, "INSERT INTO tblValues (Id, DocId) VALUES (?, 0)", {id});
    std::string why;
    const auto statement = odbc::detail::SelectStatement::Parse(selection, &why);
    ASSERT_TRUE(statement) << why;
    EXPECT_EQ(odbc::detail::IntegerColumns(odbc::detail::StateOf(db), selection, *statement, statement->columns,
                                           {"test", "tblValues", selection, ""}),
              integer_columns);

    odbc::Recordset records;
    OpenSelection(records, selection, db);
    ASSERT_EQ(records.RecordCount(), static_cast<std::int32_t>(ids.size()));
    std::vector<Value> read;
    while (!records.Eof()) {
      read.push_back(records.Fields().Item("Id").Value());
      records.Fields().Item("DocId").SetValue(records.Fields().Item("Id"));
      records.Update();
      records.MoveNext();
    }
    records.Close();
    EXPECT_EQ(read, ids) << "each value read as what it is";
    EXPECT_EQ(QueryValue(other, "SELECT COUNT(*) FROM tblValues WHERE DocId IS Id AND typeof(DocId) = typeof(Id)"),
              S(std::to_string(ids.size()).c_str()));
  }
  kri_test::DropTable(other, "tblValues");
}

}  // namespace
