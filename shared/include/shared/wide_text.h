#ifndef KRI_SHARED_WIDE_TEXT_H_
#define KRI_SHARED_WIDE_TEXT_H_

#include <string>
#include <string_view>

namespace win32 {

// The program's text is UTF-8; Windows' W functions take UTF-16. Malformed
// input becomes U+FFFD rather than being dropped.
std::wstring WideFromUtf8(std::string_view text);
std::string Utf8FromWide(std::wstring_view text);

}  // namespace win32

#endif  // KRI_SHARED_WIDE_TEXT_H_
