#ifndef KRI_ODBC_DETAIL_TEXT_TRANSFER_H_
#define KRI_ODBC_DETAIL_TEXT_TRANSFER_H_

// Reading a value of a result column whole, in pieces, as wide text
// (SQL_C_WCHAR, UTF-16), narrow text (SQL_C_CHAR, in the driver's narrow
// encoding) or bytes; and the narrow encoding itself. Which of the two
// text forms a driver takes is probed once per connection (DriverProfile).

#include <string>
#include <string_view>

#include "detail/handle.h"
#include "detail/utf16.h"

namespace odbc::detail {

// Reads column number of the current row as text into utf8, through
// SQL_C_WCHAR where wide, else SQL_C_CHAR. Returns false for null.
bool FetchText(const Handle& statement, SQLUSMALLINT number, bool wide, std::string* utf8, const Context& context);
// The same as UTF-16 units, for callers that parse the units themselves.
bool FetchWide(const Handle& statement, SQLUSMALLINT number, WideString* units, const Context& context);
// Reads it as raw bytes (SQL_C_BINARY) or as narrow text bytes unconverted
// (SQL_C_CHAR). Returns false for null.
bool FetchBytes(const Handle& statement, SQLUSMALLINT number, SQLSMALLINT c_type, std::string* bytes,
                const Context& context);

// Narrow text as the driver manager and drivers pass it: UTF-8 on unixODBC
// (the layer makes the locale's characters UTF-8), the ANSI code page on
// Windows.
std::string Utf8FromNarrow(std::string_view narrow);
std::string NarrowFromUtf8(std::string_view utf8);

}  // namespace odbc::detail

#endif  // KRI_ODBC_DETAIL_TEXT_TRANSFER_H_
