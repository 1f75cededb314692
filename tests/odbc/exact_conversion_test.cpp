// Whether a column holds a value exactly as it is written, judged from the
// column's description alone: the rules the engine tests reach through live
// servers, here case by case.

#include "detail/exact_conversion.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "detail/sqlite_affinities.h"

namespace {

using odbc::Value;
using odbc::detail::Affinity;
using odbc::detail::ColumnDescription;
using Rep = odbc::detail::Representation;

// Feeds hand-built column descriptions and values to the conversion rules and compares the
// answers, without opening a connection. Small helpers build a ColumnDescription for a fixed-type
// or a SQLite column, and tables of cases pair it with a value and the expected result.
// ConvertForColumn is checked twice, once for its verdict and once for the reason it gives on
// refusal. The parsing of decimals, the affinity of a declared type and the query that asks for
// declared types are tested separately, each through its own function.
ColumnDescription Column(Rep representation, SQLSMALLINT sql_type, SQLULEN size = 0, SQLSMALLINT digits = 0,
                         bool is_unsigned = false) {
  // Designated initializers must follow the order in which ColumnDescription declares its members.
  // Members not named here, such as the affinity, keep their defaults.
  return {.name = "lngIndex", .sql_type = sql_type, .size = size, .digits = digits, .is_unsigned = is_unsigned,
          .representation = representation, .type_name = {}};
}

// The size counts decimal digits and matters beyond the SQL type: SQL_INTEGER with size 10 stops
// at 2147483647, while with size 19 it takes 2^40.
ColumnDescription Integer(SQLSMALLINT sql_type, SQLULEN size, bool is_unsigned = false) {
  return Column(Rep::kInteger, sql_type, size, 0, is_unsigned);
}

// Each SQLite column is described as the same SQL_VARCHAR, so a difference between two of these
// cases comes from the affinity or the value, not from the SQL type.
ColumnDescription Sqlite(Affinity affinity) {
  return {.name = "lngIndex", .sql_type = SQL_VARCHAR, .representation = Rep::kDynamic, .affinity = affinity,
          .type_name = {}};
}

// Keeps text apart from numbers in the tables, since the two are judged differently: the text "1"
// is refused by a double column, while the integer 2^53 is accepted by one.
Value Text(const char* text) { return Value::FromText(text); }

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
// Up to 2^53 = 9007199254740992 a double holds every integer exactly. 2^53 + 1 is the first it
// cannot hold and would become 2^53, which makes the pair the boundary case for real columns.
constexpr std::int64_t k2To53 = std::int64_t{1} << 53;

TEST(ExactConversionTest, GivesTheValueTheColumnHoldsOrRefusesIt) {
  struct Case {
    const char* what;
    Value value;
    ColumnDescription column;
    // An empty optional differs from an optional that holds Value(): the second is a null that the
    // column accepted.
    std::optional<Value> held;  // nothing: refused
  };
  // The expected value is what the column would hold, not always what was given: the text "-2.000"
  // becomes the integer -2 in an INTEGER column, and 3.0 becomes 3 under NUMERIC affinity.
  // DECIMAL(5,2) leaves 5 - 2 = 3 integer digits, so 1234.5 is refused for its four; 1.2300 passes
  // because trailing zeros do not count against the scale, and it keeps its spelling. Under
  // INTEGER affinity the text "012" is refused, as storing it as 12 would lose the zero, while
  // BLOB affinity keeps it as text.
  const Case cases[] = {
      // Integers, from integers and from digits.
      {"a negative text keeps its sign", Text("-5"), Integer(SQL_INTEGER, 10), Value(-5)},
      {"a plus sign", Text("+7"), Integer(SQL_INTEGER, 10), Value(7)},
      {"leading zeros", Text("007"), Integer(SQL_INTEGER, 10), Value(7)},
      {"a fraction of zeros", Text("-2.000"), Integer(SQL_INTEGER, 10), Value(-2)},
      {"a fraction", Text("2.5"), Integer(SQL_INTEGER, 10), std::nullopt},
      {"no number", Text("12x"), Integer(SQL_INTEGER, 10), std::nullopt},
      {"a real", Value(2.0), Integer(SQL_INTEGER, 10), std::nullopt},
      {"binary", Value(Value::Binary{"\x01"}), Integer(SQL_INTEGER, 10), std::nullopt},
      {"INTEGER's top", Value(std::int64_t{2147483647}), Integer(SQL_INTEGER, 10), Value(2147483647)},
      {"INTEGER's bottom", Text("-2147483648"), Integer(SQL_INTEGER, 10), Value(std::int64_t{-2147483648LL})},
      {"past INTEGER's top", Value(std::int64_t{2147483648LL}), Integer(SQL_INTEGER, 10), std::nullopt},
      {"below INTEGER's bottom", Text("-2147483649"), Integer(SQL_INTEGER, 10), std::nullopt},
      // Some drivers describe a BIGINT as an INTEGER of 19 digits.
      {"a BIGINT described as INTEGER(19)", Value(std::int64_t{1} << 40), Integer(SQL_INTEGER, 19),
       Value(std::int64_t{1} << 40)},
      {"a BIGINT described as INTEGER(19), below", Text("-9223372036854775808"), Integer(SQL_INTEGER, 19),
       Value(kMin)},
      {"INTEGER UNSIGNED's top", Value(std::int64_t{4294967295LL}), Integer(SQL_INTEGER, 10, true),
       Value(std::int64_t{4294967295LL})},
      {"INTEGER UNSIGNED, negative", Value(-1), Integer(SQL_INTEGER, 10, true), std::nullopt},
      {"SMALLINT", Value(32768), Integer(SQL_SMALLINT, 5), std::nullopt},
      {"SMALLINT's bottom", Value(-32768), Integer(SQL_SMALLINT, 5), Value(-32768)},
      {"SMALLINT UNSIGNED's top", Value(65535), Integer(SQL_SMALLINT, 5, true), Value(65535)},
      {"SMALLINT UNSIGNED, past", Value(65536), Integer(SQL_SMALLINT, 5, true), std::nullopt},
      {"TINYINT UNSIGNED", Value(255), Integer(SQL_TINYINT, 3, true), Value(255)},
      {"TINYINT UNSIGNED, past", Value(256), Integer(SQL_TINYINT, 3, true), std::nullopt},
      {"TINYINT", Value(-129), Integer(SQL_TINYINT, 3), std::nullopt},
      {"BIT", Value(2), Integer(SQL_BIT, 1), std::nullopt},
      {"BIGINT's top", Text("9223372036854775807"), Integer(SQL_BIGINT, 19), Value(kMax)},
      {"past 64 bits", Text("9223372036854775808"), Integer(SQL_BIGINT, 19), std::nullopt},
      {"past 64 bits, negative", Text("-9223372036854775809"), Integer(SQL_BIGINT, 20), std::nullopt},
      // Floating point.
      {"2^53 in a double", Value(k2To53), Column(Rep::kReal, SQL_DOUBLE), Value(9007199254740992.0)},
      {"2^53+1 in a double", Value(k2To53 + 1), Column(Rep::kReal, SQL_DOUBLE), std::nullopt},
      {"-2^63 in a double", Value(kMin), Column(Rep::kReal, SQL_DOUBLE), Value(-9223372036854775808.0)},
      {"0.1 in single precision", Value(0.1), Column(Rep::kReal, SQL_REAL), std::nullopt},
      {"0.5 in single precision", Value(0.5), Column(Rep::kReal, SQL_REAL), Value(0.5)},
      {"2^24+1 in single precision", Value(16777217), Column(Rep::kReal, SQL_REAL), std::nullopt},
      {"digits in a double", Text("1"), Column(Rep::kReal, SQL_DOUBLE), std::nullopt},
      // Decimals, kept as digits.
      {"a decimal", Text("-123.45"), Column(Rep::kNarrowText, SQL_DECIMAL, 5, 2), Text("-123.45")},
      {"an integer in a decimal", Value(-123), Column(Rep::kNarrowText, SQL_NUMERIC, 5, 2), Text("-123")},
      {"too many integer digits", Text("1234.5"), Column(Rep::kNarrowText, SQL_DECIMAL, 5, 2),
       std::nullopt},
      {"too many fraction digits", Text("1.234"), Column(Rep::kNarrowText, SQL_DECIMAL, 5, 2),
       std::nullopt},
      {"trailing zeros beyond the scale", Text("1.2300"), Column(Rep::kNarrowText, SQL_DECIMAL, 5, 2),
       Text("1.2300")},
      {"no decimal", Text("1e3"), Column(Rep::kNarrowText, SQL_DECIMAL, 5, 2), std::nullopt},
      {"a real in a decimal", Value(1.5), Column(Rep::kNarrowText, SQL_DECIMAL, 5, 2), std::nullopt},
      {"an unsigned decimal, negative", Text("-1"), Column(Rep::kNarrowText, SQL_DECIMAL, 5, 0, true),
       std::nullopt},
      {"a decimal of untold size", Text("1"), Column(Rep::kNarrowText, SQL_DECIMAL, 0, 0), std::nullopt},
      // Text, digits of other types, binary.
      {"an integer in a text column", Value(-5), Column(Rep::kWideText, SQL_WVARCHAR, 10), Text("-5")},
      {"a real in a text column", Value(1.5), Column(Rep::kWideText, SQL_WVARCHAR, 10), std::nullopt},
      {"a BIGINT UNSIGNED, negative", Value(-1), Column(Rep::kNarrowText, SQL_BIGINT, 20, 0, true),
       std::nullopt},
      {"a BIGINT UNSIGNED past 2^63", Text("18446744073709551615"),
       Column(Rep::kNarrowText, SQL_BIGINT, 20, 0, true), Text("18446744073709551615")},
      {"binary", Value(Value::Binary{"ab"}), Column(Rep::kBinary, SQL_VARBINARY), Value(Value::Binary{"ab"})},
      {"text in a binary column", Text("ab"), Column(Rep::kBinary, SQL_VARBINARY), std::nullopt},
      {"null", Value(), Integer(SQL_INTEGER, 10), Value()},
      // SQLite: what the column's affinity makes of a value.
      {"digits under INTEGER", Text("-12"), Sqlite(Affinity::kInteger), Value(-12)},
      {"digits with a leading zero under INTEGER", Text("012"), Sqlite(Affinity::kInteger), std::nullopt},
      {"digits with blanks under INTEGER", Text(" 12"), Sqlite(Affinity::kInteger), std::nullopt},
      {"digits with a trailing tab under NUMERIC", Text("12\t"), Sqlite(Affinity::kNumeric), std::nullopt},
      {"an exponent under INTEGER", Text("1e3"), Sqlite(Affinity::kInteger), std::nullopt},
      {"a number past 64 bits under INTEGER", Text("9223372036854775808"), Sqlite(Affinity::kInteger), std::nullopt},
      {"other text under INTEGER", Text("abc"), Sqlite(Affinity::kInteger), Text("abc")},
      {"an integral real under NUMERIC", Value(3.0), Sqlite(Affinity::kNumeric), Value(3)},
      {"a real under NUMERIC", Value(3.5), Sqlite(Affinity::kNumeric), Value(3.5)},
      {"digits, affinity not learnt", Text("12"), Sqlite(Affinity::kUnknown), Value(12)},
      {"an integer under TEXT", Value(-7), Sqlite(Affinity::kText), Text("-7")},
      {"a real under TEXT", Value(1.5), Sqlite(Affinity::kText), std::nullopt},
      {"an integer under REAL", Value(3), Sqlite(Affinity::kReal), Value(3.0)},
      {"2^53+1 under REAL", Value(k2To53 + 1), Sqlite(Affinity::kReal), std::nullopt},
      {"digits under REAL", Text("1.5"), Sqlite(Affinity::kReal), std::nullopt},
      {"other text under REAL", Text("x1"), Sqlite(Affinity::kReal), Text("x1")},
      {"digits under BLOB", Text("012"), Sqlite(Affinity::kBlob), Text("012")},
      {"binary under INTEGER", Value(Value::Binary{"1"}), Sqlite(Affinity::kInteger), Value(Value::Binary{"1"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Declared inside the loop so that the reason from one refusal cannot pass for the reason of
    // the next case.
    std::string why;
    const std::optional<Value> told = odbc::detail::ConvertForColumn(c.value, c.column, &why);
    // The same verdict whether or not the reason is asked for.
    const std::optional<Value> untold = odbc::detail::ConvertForColumn(c.value, c.column);
    EXPECT_EQ(told, c.held);
    EXPECT_EQ(untold, c.held);
    // A reason is present exactly when the value is refused; an accepted value must leave the
    // string empty.
    EXPECT_EQ(why.empty(), c.held.has_value()) << why;
  }
}

TEST(ExactConversionTest, RefusalsSayWhatTheColumnWouldHaveHeld) {
  struct Case {
    Value value;
    ColumnDescription column;
    // Part of the reason, not the whole of it, so the wording around it may change without
    // breaking the test.
    const char* said;
  };
  // Each text names the value after the loss. Past the top of INTEGER, 2147483648 is reported as
  // clamped to 2147483647. With a scale of 2, 1.235 rounds to 1.24, and -9.995 rounds away from
  // zero to -10.00, where the carry adds an integer digit. 2^53 + 1 falls back to
  // 9007199254740992. The same text "1.5" is reported as a stored real under both REAL and
  // NUMERIC, and "1e3" as the integer 1000 under INTEGER.
  const Case cases[] = {
      {Value(std::int64_t{2147483648LL}), Integer(SQL_INTEGER, 10),
       "holds -2147483648 to 2147483647, so it would have held 2147483647"},
      {Text("1.235"), Column(Rep::kNarrowText, SQL_DECIMAL, 5, 2), "it would have held 1.24, not '1.235'"},
      {Text("-9.995"), Column(Rep::kNarrowText, SQL_DECIMAL, 5, 2), "it would have held -10.00"},
      {Value(k2To53 + 1), Column(Rep::kReal, SQL_DOUBLE), "would have held 9007199254740992"},
      {Text("012"), Sqlite(Affinity::kInteger), "INTEGER affinity, so SQLite would have stored the integer 12"},
      {Text("1.5"), Sqlite(Affinity::kReal), "stored the real 1.5"},
      {Text("1e3"), Sqlite(Affinity::kInteger), "stored the integer 1000"},
      {Text("1.5"), Sqlite(Affinity::kNumeric), "stored the real 1.5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    std::string why;
    EXPECT_FALSE(odbc::detail::ConvertForColumn(c.value, c.column, &why));
    EXPECT_NE(why.find(c.said), std::string::npos) << why;
  }
  // Set up by hand because the helpers leave type_name empty and do not set unusual_type. The
  // value 50 would fit a SMALLINT, so it is the unusual type that causes the refusal, and the
  // reason has to name that type.
  ColumnDescription year = Integer(SQL_SMALLINT, 4);
  year.type_name = "year";
  year.unusual_type = true;
  std::string why;
  EXPECT_FALSE(odbc::detail::ConvertForColumn(Value(50), year, &why));
  EXPECT_NE(why.find("its type year"), std::string::npos) << why;
  // Null has no digits that could change, so it passes even where an ordinary number is refused.
  EXPECT_EQ(odbc::detail::ConvertForColumn(Value(), year), Value());
}

TEST(ExactConversionTest, ParseDecimalReadsOnlyPlainDecimalNumbers) {
  struct Case {
    const char* text;
    bool number;
    bool negative;
    // For text that is not a number, the sign and both digit strings are placeholders; the loop
    // moves on before comparing them.
    const char* integer;
    const char* fraction;
  };
  // The result is normalized: "-001.2300" gives a negative number with integer digits "1" and
  // fraction digits "23", without the outer zeros. Zero leaves both strings empty and is not
  // negative, whatever its sign was. One side of the point may be missing, as in ".5" and "5.",
  // but at least one digit is needed, so "." and "-" are refused, as are blanks, exponents and a
  // second point.
  const Case cases[] = {
      {"-001.2300", true, true, "1", "23"},
      {"+5", true, false, "5", ""},
      {"-5", true, true, "5", ""},
      {"-0.000", true, false, "", ""},  // -0 is 0
      {"0", true, false, "", ""},
      {".5", true, false, "", "5"},
      {"-.5", true, true, "", "5"},
      {"5.", true, false, "5", ""},
      {"", false, false, "", ""},
      {"-", false, false, "", ""},
      {".", false, false, "", ""},
      {"1e5", false, false, "", ""},
      {" 1", false, false, "", ""},
      {"1 ", false, false, "", ""},
      {"1.2.3", false, false, "", ""},
      {"--1", false, false, "", ""},
      {"0x10", false, false, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto digits = odbc::detail::ParseDecimal(c.text);
    ASSERT_EQ(digits.has_value(), c.number);
    // Reached only when the verdict was the expected one, since ASSERT_EQ leaves the test
    // otherwise. A correctly refused text has no digits, and dereferencing the empty optional
    // would be undefined.
    if (!digits) continue;
    EXPECT_EQ(digits->negative, c.negative);
    EXPECT_EQ(digits->integer, c.integer);
    EXPECT_EQ(digits->fraction, c.fraction);
  }
}

TEST(ExactConversionTest, AffinityFollowsSqlitesRules) {
  struct Case {
    const char* declared;
    Affinity affinity;
  };
  // The match is on parts of the name, ignores case and depends on order: "FLOATING POINT"
  // contains INT inside POINT, so it is INTEGER although it also contains FLOA. A name that
  // matches nothing falls to NUMERIC, which is why "STRING" does not give TEXT. An empty
  // declaration is BLOB instead.
  const Case cases[] = {
      {"INTEGER", Affinity::kInteger},        {"bigint", Affinity::kInteger},
      {"UNSIGNED BIG INT", Affinity::kInteger}, {"FLOATING POINT", Affinity::kInteger},  // INT first
      {"VARCHAR(10)", Affinity::kText},       {"nchar", Affinity::kText},
      {"CLOB", Affinity::kText},              {"text", Affinity::kText},
      {"BLOB", Affinity::kBlob},              {"", Affinity::kBlob},
      {"REAL", Affinity::kReal},              {"float", Affinity::kReal},
      {"DOUBLE PRECISION", Affinity::kReal},  {"NUMERIC", Affinity::kNumeric},
      {"DECIMAL(10,2)", Affinity::kNumeric},  {"BOOLEAN", Affinity::kNumeric},
      {"DATE", Affinity::kNumeric},           {"STRING", Affinity::kNumeric},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.declared);
    EXPECT_EQ(odbc::detail::AffinityOf(c.declared), c.affinity);
  }
}

TEST(ExactConversionTest, TheDeclaredTypesAreAskedForTheTableAsNamed) {
  struct Case {
    const char* table;
    const char* query;
  };
  // The name moves from an SQL identifier into a string literal, so its quoting changes: the
  // double quotes around "tbl Document" go, and the apostrophe in O'Brien is doubled so that it
  // does not end the literal. A schema in front of the table becomes the second argument, after
  // the table name.
  const Case cases[] = {
      {"tblDocument", "SELECT name, type FROM pragma_table_info('tblDocument')"},
      {"\"tbl Document\"", "SELECT name, type FROM pragma_table_info('tbl Document')"},
      {"main.\"tblDocument\"", "SELECT name, type FROM pragma_table_info('tblDocument','main')"},
      {"O'Brien", "SELECT name, type FROM pragma_table_info('O''Brien')"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(odbc::detail::TableInfoQuery(c.table), c.query);
  }
}

}  // namespace
