/*
 * Reads a column value by calling SQLGetData into a fixed buffer until the driver has delivered it
 * all, appending each piece to the caller's string. The public fetchers share that loop and differ
 * in the C type they ask for and in whether the result is then converted. The narrow conversions
 * go through UTF-16 on Windows and copy the bytes elsewhere.
 */
#include "detail/text_transfer.h"

#include <array>

namespace odbc::detail {
namespace {

// Reads a variable-length value in pieces until the driver has no more.
// Returns false for null.
template <typename Unit>
bool FetchPieces(const Handle& statement, SQLUSMALLINT number, SQLSMALLINT c_type, std::basic_string<Unit>* out,
                 const Context& context) {
  out->clear();
  std::array<Unit, 2048> buffer;
  // Character data comes with a terminator that takes one unit of each piece.
  const std::size_t terminator = c_type == SQL_C_BINARY ? 0 : 1;
  for (;;) {
    SQLLEN indicator = 0;
    SQLRETURN rc = SQLGetData(statement.get(), number, c_type, buffer.data(), sizeof buffer, &indicator);
    if (rc == SQL_NO_DATA) return true;
    Check(rc, statement, context);
    // An empty value has length 0 and returns true, so only the result tells it from null; out is
    // empty either way.
    if (indicator == SQL_NULL_DATA) return false;
    const std::size_t capacity = buffer.size() - terminator;
    std::size_t units = capacity;
    // The indicator counts the bytes left before this call, not those in this piece. For 5000
    // two-byte units it gives 10000, 5906 and 1812, that is 5000, 2953 and 906 units against a
    // capacity of 2047: two full pieces, then 906.
    if (indicator != SQL_NO_TOTAL && indicator >= 0 && static_cast<std::size_t>(indicator) / sizeof(Unit) <= capacity) {
      units = static_cast<std::size_t>(indicator) / sizeof(Unit);
    }
    out->append(buffer.data(), units);
    if (rc == SQL_SUCCESS) return true;
    if (units < capacity) return true;  // SUCCESS_WITH_INFO that was not a truncation
  }
}

}  // namespace

bool FetchWide(const Handle& statement, SQLUSMALLINT number, WideString* units, const Context& context) {
  return FetchPieces(statement, number, SQL_C_WCHAR, units, context);
}

bool FetchText(const Handle& statement, SQLUSMALLINT number, bool wide, std::string* utf8, const Context& context) {
  if (wide) {
    // A surrogate pair may be split between two pieces, so the units are joined before they are
    // converted.
    WideString units;
    const bool present = FetchPieces(statement, number, SQL_C_WCHAR, &units, context);
    *utf8 = present ? Utf8FromUtf16(units) : std::string();
    return present;
  }
  std::string narrow;
  const bool present = FetchPieces(statement, number, SQL_C_CHAR, &narrow, context);
  *utf8 = present ? Utf8FromNarrow(narrow) : std::string();
  return present;
}

bool FetchBytes(const Handle& statement, SQLUSMALLINT number, SQLSMALLINT c_type, std::string* bytes,
                const Context& context) {
  return FetchPieces(statement, number, c_type, bytes, context);
}

#ifdef _WIN32
std::string Utf8FromNarrow(std::string_view narrow) {
  if (narrow.empty()) return {};
  // The first call has no output buffer and only returns the size needed; the second fills a
  // string of that size. Passing the input length keeps a terminator out of the count.
  const int units = MultiByteToWideChar(CP_ACP, 0, narrow.data(), static_cast<int>(narrow.size()), nullptr, 0);
  WideString wide(static_cast<std::size_t>(units), SQLWCHAR{0});
  MultiByteToWideChar(CP_ACP, 0, narrow.data(), static_cast<int>(narrow.size()), reinterpret_cast<wchar_t*>(wide.data()),
                      units);
  return Utf8FromUtf16(wide);
}

std::string NarrowFromUtf8(std::string_view utf8) {
  WideString wide = Utf16FromUtf8(utf8);
  if (wide.empty()) return {};
  const wchar_t* units = reinterpret_cast<const wchar_t*>(wide.data());
  const int bytes = WideCharToMultiByte(CP_ACP, 0, units, static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_ACP, 0, units, static_cast<int>(wide.size()), narrow.data(), bytes, nullptr, nullptr);
  return narrow;
}
#else
std::string Utf8FromNarrow(std::string_view narrow) { return std::string(narrow); }
std::string NarrowFromUtf8(std::string_view utf8) { return std::string(utf8); }
#endif

}  // namespace odbc::detail
