#ifndef KRI_ODBC_UTF16_H_
#define KRI_ODBC_UTF16_H_

// Internal to the data layer: text crosses the ODBC boundary as SQLWCHAR
// (UTF-16 on unixODBC and on Windows), so that no driver converts it through
// the process's locale; inside, text is UTF-8.

#include <sql.h>

#include <string>
#include <string_view>

namespace odbc::detail {

using WideString = std::basic_string<SQLWCHAR>;

std::string Utf8FromUtf16(const SQLWCHAR* text, std::size_t length);
WideString Utf16FromUtf8(std::string_view text);

}  // namespace odbc::detail

#endif  // KRI_ODBC_UTF16_H_
