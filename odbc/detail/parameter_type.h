#ifndef KRI_ODBC_DETAIL_PARAMETER_TYPE_H_
#define KRI_ODBC_DETAIL_PARAMETER_TYPE_H_

// The C and SQL types a value is bound with as a parameter that is written
// to a column or compared with one, and the probe's verdict on how a driver
// compares integers.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "detail/column_store.h"
#include "detail/connection_state.h"
#include "odbc/value.h"

namespace odbc::detail {

struct ParameterType {
  SQLSMALLINT c_type = SQL_C_CHAR;
  SQLSMALLINT sql_type = SQL_VARCHAR;
  SQLULEN size = 0;
  SQLSMALLINT digits = 0;
  bool operator==(const ParameterType&) const = default;
};

// What SQLDescribeParam told of a parameter.
struct DescribedParameter {
  SQLSMALLINT sql_type = SQL_UNKNOWN_TYPE;
  SQLULEN size = 0;
  SQLSMALLINT digits = 0;
};

// How value is bound for column. Integers cross as the driver was seen to
// compare them exactly (DriverProfile::bigint_compares, digits_type); on
// SQLite every value as what it is; any other value with the SQL type the
// driver described for the parameter where it described one of the same
// kind as the column's (an exact number for an exact number, text for text,
// ...), else with the column's. Wide text becomes narrow where the driver
// takes no SQL_C_WCHAR. size is the column's: the caller widens it to the
// value's length.
ParameterType ChooseParameterType(const Value& value, const ColumnDescription& column,
                                  const std::optional<DescribedParameter>& described, const DriverProfile& driver);

// The way integers as digits are bound, as a SQL type: SQL_BIGINT,
// SQL_DECIMAL (size 19), ...
ParameterType DigitsOfType(SQLSMALLINT sql_type);

// The SQL types the comparison probe tries for integers as digits, in order.
std::span<const SQLSMALLINT> DigitTypeCandidates();

// The comparison probe's statement, with the engine's name for a 64-bit
// integer in its CAST (BIGINT; MariaDB's is SIGNED): three results, each 1
// where its parameter equals the integer named, else 0. The parameters are
// bound as kComparisonValues.
std::string ComparisonProbe(const char* integer_type);
inline constexpr std::int64_t kComparisonValues[3] = {9007199254740993LL, 9007199254740992LL, INT64_MAX};

// Whether the three results the probe read (as text; nothing for a null or
// a value it could not read) prove an exact comparison: 2^53+1 equal to
// itself, 2^53 not equal to it (a comparison as double would take them for
// equal), 2^63-1 equal to itself.
bool ComparesExactly(const std::optional<std::string> (&results)[3]);

// "SQL_C_CHAR as SQL_DECIMAL": for errors that name the parameter types.
std::string DescribeParameterType(const ParameterType& type);

}  // namespace odbc::detail

#endif  // KRI_ODBC_DETAIL_PARAMETER_TYPE_H_
