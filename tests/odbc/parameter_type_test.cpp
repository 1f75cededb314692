// How a value is bound as a parameter, from the column's description, what
// the driver described and what the probe proved of the driver; and the
// probe's verdict on what a driver answered.

#include "detail/parameter_type.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using odbc::Value;
using odbc::detail::ColumnDescription;
using odbc::detail::DescribedParameter;
using odbc::detail::DriverProfile;
using odbc::detail::ParameterType;
using odbc::detail::Representation;

// Fields not set here keep the profile's defaults. Wide text is on unless a case turns it off, so
// only the case about narrow text passes the last argument.
DriverProfile Driver(bool bigint, bool compares, SQLSMALLINT digits_type, bool wide = true) {
  DriverProfile driver;
  driver.bigint = bigint;
  driver.bigint_compares = compares;
  driver.digits_type = digits_type;
  driver.wide_text = wide;
  return driver;
}

// A size of 0 stands for a column whose length is not given; such cases show which size is chosen
// without one.
ColumnDescription Column(Representation representation, SQLSMALLINT sql_type, SQLULEN size = 0,
                         SQLSMALLINT digits = 0) {
  ColumnDescription column;
  column.sql_type = sql_type;
  column.size = size;
  column.digits = digits;
  column.representation = representation;
  return column;
}

TEST(ParameterTypeTest, IsChosenFromTheColumnTheDriverAndWhatTheProbeProved) {
  // For cases that turn on the column, the value or the description: this driver passed every
  // probe, so nothing in the choice comes from a workaround.
  const DriverProfile tuned = Driver(true, true, SQL_BIGINT);
  const std::optional<DescribedParameter> none;
  // The expected type lists the C type, the SQL type, the size and the decimal digits, in that
  // order.
  struct Case {
    const char* what;
    Value value;
    ColumnDescription column;
    std::optional<DescribedParameter> described;
    DriverProfile driver;
    ParameterType expected;
  };
  // An integer bound as SQL_C_SBIGINT has size 19 even where its column says 10. Sent as digits it
  // takes the column's 19, or 20 where the column gives no size: -9223372036854775808 is 19 digits
  // and a sign. For a decimal, a numeric description wins over the column, so 12,3 replaces 40,0,
  // while a description as VARCHAR 255 is passed over and the column's own 12,3 stays. For
  // kDynamic the value alone decides: text for an SQL_INTEGER column is still bound as text.
  const Case cases[] = {
      {"an integer where SQL_C_SBIGINT compares", Value(std::int64_t{9007199254740993}),
       Column(Representation::kInteger, SQL_INTEGER, 10), none, tuned, {SQL_C_SBIGINT, SQL_BIGINT, 19, 0}},
      // The driver: digits as SQL_BIGINT compare as text; the probe found SQL_DECIMAL.
      {"digits as the type that compared", Value(std::int64_t{5}), Column(Representation::kInteger, SQL_BIGINT, 19),
       none, Driver(false, false, SQL_DECIMAL), {SQL_C_CHAR, SQL_DECIMAL, 19, 0}},
      {"a round trip alone does not make SQL_C_SBIGINT", Value(std::int64_t{5}),
       Column(Representation::kInteger, SQL_BIGINT, 19), none, Driver(true, false, SQL_NUMERIC),
       {SQL_C_CHAR, SQL_NUMERIC, 19, 0}},
      {"no type compared: digits as SQL_BIGINT", Value(std::int64_t{5}), Column(Representation::kInteger, SQL_BIGINT),
       none, Driver(false, false, SQL_UNKNOWN_TYPE), {SQL_C_CHAR, SQL_BIGINT, 20, 0}},
      {"a description as text does not make an integer text", Value(std::int64_t{5}),
       Column(Representation::kInteger, SQL_BIGINT), DescribedParameter{SQL_VARCHAR, 255, 0}, tuned,
       {SQL_C_SBIGINT, SQL_BIGINT, 19, 0}},
      {"a decimal as the driver describes its column", Value::FromText("1.5"),
       Column(Representation::kNarrowText, SQL_NUMERIC, 40, 0), DescribedParameter{SQL_DECIMAL, 12, 3}, tuned,
       {SQL_C_CHAR, SQL_DECIMAL, 12, 3}},
      {"a decimal described as text keeps its column's type", Value::FromText("1.5"),
       Column(Representation::kNarrowText, SQL_DECIMAL, 12, 3), DescribedParameter{SQL_VARCHAR, 255, 0}, tuned,
       {SQL_C_CHAR, SQL_DECIMAL, 12, 3}},
      {"text as described", Value::FromText("a"), Column(Representation::kWideText, SQL_WVARCHAR, 40),
       DescribedParameter{SQL_WCHAR, 10, 0}, tuned, {SQL_C_WCHAR, SQL_WCHAR, 10, 0}},
      {"wide text as narrow where the driver takes no SQL_C_WCHAR", Value::FromText("a"),
       Column(Representation::kWideText, SQL_WVARCHAR, 40), none, Driver(true, true, SQL_BIGINT, false),
       {SQL_C_CHAR, SQL_VARCHAR, 40, 0}},
      {"SQLite: an integer as what it is, as digits that compared", Value(std::int64_t{-7}),
       Column(Representation::kDynamic, SQL_INTEGER), DescribedParameter{SQL_VARCHAR, 255, 0},
       Driver(false, false, SQL_INTEGER), {SQL_C_CHAR, SQL_INTEGER, 20, 0}},
      {"SQLite: a text as what it is, whatever the column", Value::FromText("x"),
       Column(Representation::kDynamic, SQL_INTEGER), none, tuned, {SQL_C_WCHAR, SQL_WVARCHAR, 0, 0}},
      {"SQLite: a real as a double", Value(0.1), Column(Representation::kDynamic, SQL_INTEGER), none, tuned,
       {SQL_C_DOUBLE, SQL_DOUBLE, 15, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ParameterType chosen = odbc::detail::ChooseParameterType(c.value, c.column, c.described, c.driver);
    // Compared as text first, so that a failure names both types readably; the comparison of the
    // whole value after it also holds size and digits to the expected ones.
    EXPECT_EQ(odbc::detail::DescribeParameterType(chosen), odbc::detail::DescribeParameterType(c.expected));
    EXPECT_EQ(chosen, c.expected) << "size " << chosen.size << ", digits " << chosen.digits;
  }
}

// The probe's three answers: 2^53+1 equal to itself, 2^53 not equal to
// 2^53+1, 2^63-1 equal to itself.
TEST(ParameterTypeTest, OnlyAnExactComparisonPassesTheProbe) {
  using R = std::optional<std::string>;
  // The answers stand in the order in which the probe asks, and the verdict depends on it: 1, 0, 1
  // passes, while the same answers in another order do not.
  struct Case {
    const char* what;
    R results[3];
    bool exact;
  };
  // Each question catches what the others miss. As doubles, 2^53+1 becomes 2^53, so both
  // self-comparisons still answer 1 and only the second question, answered 1 instead of 0, gives
  // the rounding away. A comparison that matches nothing answers that second question correctly
  // and fails on the first. A null or an empty answer counts as a failure, since it proves nothing
  // about the driver.
  const Case cases[] = {
      {"exact", {R("1"), R("0"), R("1")}, true},
      {"compared as text: matches nothing", {R("0"), R("0"), R("0")}, false},
      {"compared as double: 2^53 taken for 2^53+1", {R("1"), R("1"), R("1")}, false},
      {"cut to 32 bits or rounded at the top", {R("1"), R("0"), R("0")}, false},
      {"a null answer", {R("1"), R("0"), std::nullopt}, false},
      {"an answer that is no 0 or 1", {R("1"), R(""), R("1")}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(odbc::detail::ComparesExactly(c.results), c.exact);
  }
}

}  // namespace
