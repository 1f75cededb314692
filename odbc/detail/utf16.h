#ifndef KRI_ODBC_DETAIL_UTF16_H_
#define KRI_ODBC_DETAIL_UTF16_H_

// Text crosses the ODBC boundary as SQLWCHAR, UTF-16 on unixODBC and on
// Windows, so that neither a driver nor the driver manager converts it
// through the process's locale or code page; inside, text is UTF-8.

#include <optional>
#include <string>
#include <string_view>

#include "detail/odbc_api.h"

namespace odbc::detail {

using WideString = std::basic_string<SQLWCHAR>;

// Malformed input (a lone surrogate, a bad UTF-8 sequence) becomes U+FFFD.
std::string Utf8FromUtf16(const SQLWCHAR* text, std::size_t length);
inline std::string Utf8FromUtf16(const WideString& text) { return Utf8FromUtf16(text.data(), text.size()); }
WideString Utf16FromUtf8(std::string_view text);
// Code points (a driver's 4-byte wide characters) as UTF-8; an invalid one
// becomes U+FFFD.
std::string Utf8FromUtf32(std::u32string_view text);
// The same into out, reusing its storage.
void AssignUtf16(WideString& out, std::string_view text);

// The text a driver wrote into room units for count characters, up to its
// terminator: UTF-16, or UTF-32 where the driver was built with a 4-byte
// wide character (every second unit is then the NUL high half of one);
// *four_byte, if given, says which. Nothing when no terminator ends it.
std::optional<std::string> DecodeDriverWide(const SQLWCHAR* units, std::size_t count, std::size_t room,
                                            bool* four_byte = nullptr);

// Text as a driver's W calls take it: UTF-16, or for a driver built with a
// 4-byte wide character each character as two units, its low half first.
struct DriverText {
  WideString units;
  SQLINTEGER characters = 0;
  SQLWCHAR* data() { return units.data(); }
  SQLSMALLINT short_length() const { return static_cast<SQLSMALLINT>(characters); }
};
DriverText ToDriver(std::string_view utf8, bool four_byte);

// For the W calls: a text and its length in characters, as they take them.
inline SQLWCHAR* Chars(WideString& text) { return text.data(); }
inline SQLSMALLINT ShortLength(const WideString& text) { return static_cast<SQLSMALLINT>(text.size()); }
inline SQLINTEGER Length(const WideString& text) { return static_cast<SQLINTEGER>(text.size()); }

}  // namespace odbc::detail

#endif  // KRI_ODBC_DETAIL_UTF16_H_
