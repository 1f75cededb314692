#ifndef KRI_ODBC_DETAIL_EXACT_CONVERSION_H_
#define KRI_ODBC_DETAIL_EXACT_CONVERSION_H_

// Whether a column holds a value exactly as it is written to it. The
// engines do not refuse what they can convert: a server rounds a decimal to
// its column's scale, and SQLite turns the text '007' into the integer 7 in
// a column declared INTEGER. Each such conversion is found here, before
// anything is written.

#include <optional>
#include <string>
#include <string_view>

#include "detail/column_store.h"
#include "odbc/value.h"

namespace odbc::detail {

// The value as the column will hold it, or nothing when the column cannot
// hold it exactly: out of its type's range, more digits than its precision
// or scale, not exactly representable in its floating-point type, or, on
// SQLite, converted by the column's affinity into another value. On refusal
// *why (if given) says what the column would have held; nothing is
// allocated otherwise.
std::optional<Value> ConvertForColumn(const Value& value, const ColumnDescription& column, std::string* why = nullptr);

// Whether a column of the engine's type type_name (SQL_DESC_TYPE_NAME:
// "bigint", "int4", "varchar", "numeric", "double precision"; a size, an
// "unsigned" and letter case aside) holds any value of its kind exactly as
// written: the plain integer, decimal, floating-point, text and binary
// types. Not so MariaDB's YEAR (50 is stored as 2050), SET and ENUM (2 is
// stored as the second member's name), BIT, a date, a boolean, a uuid
// (PostgreSQL spells it in lower case), a user type. True for an empty
// name: a driver that does not tell is taken at its SQL type.
bool IsPlainTypeName(std::string_view type_name);

// SQLite's affinity of a column declared as declared_type, by SQLite's own
// rules (a name holding INT is INTEGER, CHAR/CLOB/TEXT is TEXT, BLOB or no
// type is BLOB, REAL/FLOA/DOUB is REAL, anything else NUMERIC).
Affinity AffinityOf(std::string_view declared_type);

// A decimal number as digits: "-001.2300" gives negative, "1" and "23".
struct DecimalDigits {
  bool negative = false;
  std::string integer;   // without leading zeros; empty for 0
  std::string fraction;  // without trailing zeros
};
// The digits of text if it is a plain decimal number (an optional sign,
// digits, an optional point and digits), else nothing.
std::optional<DecimalDigits> ParseDecimal(std::string_view text);

}  // namespace odbc::detail

#endif  // KRI_ODBC_DETAIL_EXACT_CONVERSION_H_
