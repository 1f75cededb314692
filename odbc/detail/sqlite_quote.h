#ifndef KRI_ODBC_DETAIL_SQLITE_QUOTE_H_
#define KRI_ODBC_DETAIL_SQLITE_QUOTE_H_

// A value as SQLite's quote() spells it, read back exactly: SQLite's driver
// reads a value of another kind than its column's declared one wrongly,
// quote() spells every value exactly (column_store.h, kDynamic).

#include <cstdint>
#include <optional>
#include <string>

#include "detail/utf16.h"

namespace odbc::detail {

struct QuotedValue {
  enum class Kind : std::uint8_t { kNull, kInteger, kReal, kText, kBinary };
  Kind kind = Kind::kNull;
  std::int64_t integer = 0;  // kInteger
  double real = 0;           // kReal
  std::string bytes;         // kText in UTF-8, kBinary raw
};

// The value spelled: NULL (or nothing), an integer within 64 bits, a real
// (with a point or an exponent, as many digits as read back the same
// double), 'text' with inner quotes doubled, or X'hex' for a blob. Nothing
// where spelled is none of these: a number that does not read whole, an
// integer out of 64 bits, an unterminated text, a quote not doubled, a blob
// of an odd number of digits or one that is no hex digit.
std::optional<QuotedValue> ParseQuoted(const WideString& spelled);

}  // namespace odbc::detail

#endif  // KRI_ODBC_DETAIL_SQLITE_QUOTE_H_
