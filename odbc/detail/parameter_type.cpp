/*
 * Chooses how a value is bound as a parameter: its C type, SQL type, size and digits.
 * ChooseParameterType starts from the column, lets the driver's description refine it, and then
 * adapts the result to what the driver accepts. Integers go through IntegerType, which relies on
 * what the driver profile says of exact comparison. ComparisonProbe and ComparesExactly are the
 * two halves of testing that, with DigitTypeCandidates as the types to try.
 */
#include "detail/parameter_type.h"
#include "detail/texts.h"

#include <array>
#include <cstdint>

namespace odbc::detail {
namespace {

// Kinds within which a described type may replace the column's. Exact and approximate numbers are
// kept apart, so a decimal column is not bound as SQL_DOUBLE because a driver described it so.
enum class TypeClass { kExactNumber, kApproximateNumber, kText, kBinary, kDateTime, kOther };

TypeClass ClassOf(SQLSMALLINT sql_type) {
  switch (sql_type) {
    case SQL_TINYINT:
    case SQL_SMALLINT:
    case SQL_INTEGER:
    case SQL_BIGINT:
    case SQL_DECIMAL:
    case SQL_NUMERIC:
      return TypeClass::kExactNumber;
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE:
      return TypeClass::kApproximateNumber;
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR:
    case SQL_WCHAR:
    case SQL_WVARCHAR:
    case SQL_WLONGVARCHAR:
      return TypeClass::kText;
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
      return TypeClass::kBinary;
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME:
    case SQL_TYPE_TIMESTAMP:
      return TypeClass::kDateTime;
    default:
      // Two types that both land here still do not count as the same kind: ChooseParameterType
      // excludes kOther and keeps the column's type.
      return TypeClass::kOther;
  }
}

bool IsWideType(SQLSMALLINT sql_type) {
  return sql_type == SQL_WCHAR || sql_type == SQL_WVARCHAR || sql_type == SQL_WLONGVARCHAR;
}

ParameterType IntegerType(const DriverProfile& driver) {
  // Both flags must hold for a native 64-bit binding. The size 19 is the digit count of
  // 9223372036854775807. Otherwise the value crosses as characters, with SQL_BIGINT standing in
  // when no digits type is known.
  if (driver.bigint && driver.bigint_compares) return {SQL_C_SBIGINT, SQL_BIGINT, 19, 0};
  // No type compared exactly: the digits as the driver's own 64-bit type;
  // every write is then read back, and a row not found is reported as such.
  return DigitsOfType(driver.digits_type == SQL_UNKNOWN_TYPE ? SQL_BIGINT : driver.digits_type);
}

const char* SqlTypeName(SQLSMALLINT sql_type) {
  switch (sql_type) {
    case SQL_TINYINT: return "SQL_TINYINT";
    case SQL_SMALLINT: return "SQL_SMALLINT";
    case SQL_INTEGER: return "SQL_INTEGER";
    case SQL_BIGINT: return "SQL_BIGINT";
    case SQL_DECIMAL: return "SQL_DECIMAL";
    case SQL_NUMERIC: return "SQL_NUMERIC";
    case SQL_REAL: return "SQL_REAL";
    case SQL_FLOAT: return "SQL_FLOAT";
    case SQL_DOUBLE: return "SQL_DOUBLE";
    case SQL_CHAR: return "SQL_CHAR";
    case SQL_VARCHAR: return "SQL_VARCHAR";
    case SQL_LONGVARCHAR: return "SQL_LONGVARCHAR";
    case SQL_WCHAR: return "SQL_WCHAR";
    case SQL_WVARCHAR: return "SQL_WVARCHAR";
    case SQL_WLONGVARCHAR: return "SQL_WLONGVARCHAR";
    case SQL_BINARY: return "SQL_BINARY";
    case SQL_VARBINARY: return "SQL_VARBINARY";
    case SQL_LONGVARBINARY: return "SQL_LONGVARBINARY";
    case SQL_TYPE_DATE: return "SQL_TYPE_DATE";
    case SQL_TYPE_TIME: return "SQL_TYPE_TIME";
    case SQL_TYPE_TIMESTAMP: return "SQL_TYPE_TIMESTAMP";
    default: return nullptr;
  }
}

// Covers the C types ChooseParameterType can produce. A new one there needs a case here, or errors
// will show its number instead of its name.
const char* CTypeName(SQLSMALLINT c_type) {
  switch (c_type) {
    case SQL_C_SBIGINT: return "SQL_C_SBIGINT";
    case SQL_C_DOUBLE: return "SQL_C_DOUBLE";
    case SQL_C_CHAR: return "SQL_C_CHAR";
    case SQL_C_WCHAR: return "SQL_C_WCHAR";
    case SQL_C_BINARY: return "SQL_C_BINARY";
    default: return nullptr;
  }
}

}  // namespace

ParameterType DigitsOfType(SQLSMALLINT sql_type) {
  // A decimal's size is its precision: 19 digits hold every 64-bit integer.
  const bool decimal = sql_type == SQL_DECIMAL || sql_type == SQL_NUMERIC;
  // Other types count characters, sign included: -9223372036854775808 takes 20.
  return {SQL_C_CHAR, sql_type, static_cast<SQLULEN>(decimal ? 19 : 20), 0};
}

std::span<const SQLSMALLINT> DigitTypeCandidates() {
  // Static, because the returned span only points at the array and must stay valid after the call.
  static constexpr std::array<SQLSMALLINT, 5> kCandidates = {SQL_BIGINT, SQL_DECIMAL, SQL_NUMERIC, SQL_INTEGER,
                                                             SQL_VARCHAR};
  return kCandidates;
}

ParameterType ChooseParameterType(const Value& value, const ColumnDescription& column,
                                  const std::optional<DescribedParameter>& described, const DriverProfile& driver) {
  ParameterType p;
  if (column.representation == Representation::kDynamic) {
    // SQLite: a value bound as what it is, so that it is stored as it was
    // read and compares equal to itself. The driver binds a double as a
    // double, exactly.
    if (value.IsNull()) {
      p = {SQL_C_CHAR, SQL_VARCHAR, 1, 0};
    } else if (value.IsInteger()) {
      p = IntegerType(driver);
    } else if (value.IsReal()) {
      p = {SQL_C_DOUBLE, SQL_DOUBLE, 15, 0};
    } else if (value.IsText()) {
      // Size 0 here and for binary is a starting value, which the caller raises to the value's
      // length.
      p = {SQL_C_WCHAR, SQL_WVARCHAR, 0, 0};
    } else {
      p = {SQL_C_BINARY, SQL_VARBINARY, 0, 0};
    }
  } else {
    p.sql_type = column.sql_type;
    p.size = column.size;
    p.digits = column.digits;
    // Type, size and digits are taken together, since a size only has meaning with its type. A
    // SQL_VARCHAR column described as SQL_WVARCHAR takes the description; described as
    // SQL_INTEGER, it keeps its own three.
    if (described && ClassOf(described->sql_type) != TypeClass::kOther &&
        ClassOf(described->sql_type) == ClassOf(column.sql_type)) {
      p.sql_type = described->sql_type;
      p.size = described->size;
      p.digits = described->digits;
    }
    // Integers and reals replace the whole of p, so the description has no effect on them. Text
    // and binary keep the SQL type chosen above and set only the C type.
    switch (column.representation) {
      case Representation::kInteger:
        // As a 64-bit integer whatever the column's width: the database,
        // not the driver, then refuses a value its column cannot hold.
        p = IntegerType(driver);
        break;
      case Representation::kReal:
        p = {SQL_C_DOUBLE, SQL_DOUBLE, 15, 0};
        break;
      case Representation::kWideText:
        p.c_type = SQL_C_WCHAR;
        break;
      case Representation::kNarrowText:
        p.c_type = SQL_C_CHAR;
        break;
      case Representation::kBinary:
        p.c_type = SQL_C_BINARY;
        break;
      case Representation::kDynamic:
        break;
    }
  }
  // What the driver does not take, it is given as text: wide text as
  // narrow.
  if (p.c_type == SQL_C_WCHAR && !driver.wide_text) {
    p.c_type = SQL_C_CHAR;
    if (IsWideType(p.sql_type)) p.sql_type = SQL_VARCHAR;
  }
  return p;
}

// 9007199254740993 is 2^53+1, the first positive integer a double cannot hold; it rounds to 2^53.
// The type name is pasted in as SQL text because a CAST's type cannot be a parameter, so it must
// come from the program and not from data.
std::string ComparisonProbe(const char* integer_type) {
  const std::string t = integer_type;
  return "SELECT CASE WHEN ? = CAST(9007199254740993 AS " + t + ") THEN 1 ELSE 0 END, CASE WHEN ? = CAST(" +
         "9007199254740993 AS " + t + ") THEN 1 ELSE 0 END, CASE WHEN ? = CAST(9223372036854775807 AS " + t +
         ") THEN 1 ELSE 0 END";
}

// A driver that compares as double answers 1, 1, 1 and fails on the second result. The match is on
// the exact text, so a missing result or a form such as "1.0" also counts as not exact.
bool ComparesExactly(const std::optional<std::string> (&results)[3]) {
  static const char* const kExpected[3] = {"1", "0", "1"};
  for (int i = 0; i < 3; ++i) {
    if (!results[i] || *results[i] != kExpected[i]) return false;
  }
  return true;
}

// A type without a known name is given by its number, so the message still identifies it. Size and
// digits are left out.
std::string DescribeParameterType(const ParameterType& type) {
  const char* c = CTypeName(type.c_type);
  const char* sql = SqlTypeName(type.sql_type);
  return language::Say(texts::kParameterType,
                       {c ? std::string(c) : language::Say(texts::kCType, {std::to_string(type.c_type)}),
                        sql ? std::string(sql) : language::Say(texts::kSqlType, {std::to_string(type.sql_type)})});
}

}  // namespace odbc::detail
