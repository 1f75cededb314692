#ifndef KRI_TESTS_TEST_DRIVER_TEXT_H_
#define KRI_TESTS_TEST_DRIVER_TEXT_H_

// Text conversions of the test driver: the real driver speaks UTF-8 through
// its ANSI entry points; the driver manager speaks UTF-16 (2-byte SQLWCHAR).

#include <string>
#include <string_view>

namespace kri_test_driver {

// Code points of UTF-8 text; a byte that starts no valid sequence becomes
// U+FFFD.
std::u32string CodePointsFromUtf8(std::string_view text);
// UTF-8 of code points; one that is no Unicode scalar value becomes U+FFFD.
std::string Utf8FromCodePoints(std::u32string_view code_points);
std::u16string Utf16FromCodePoints(std::u32string_view code_points);
// A lone surrogate becomes U+FFFD.
std::u32string CodePointsFromUtf16(std::u16string_view units);

// Windows-1252 bytes of UTF-8 text, '?' for what that code page lacks.
std::string Cp1252FromUtf8(std::string_view text);
// Each byte taken as the code point of its value, as a driver does that
// widens its code page's bytes without knowing them.
std::u32string CodePointsFromBytes(std::string_view bytes);

}  // namespace kri_test_driver

#endif  // KRI_TESTS_TEST_DRIVER_TEXT_H_
