/*
 * Moves wide text between a caller's buffers and the driver, in 2-byte UTF-16 or in 4-byte units
 * as four_byte_ says. Reading ends in UTF-8, writing starts from code points, and the conversions
 * are those of text.h.
 */
#include "wide_text.h"

#include <cstring>

#include "text.h"

namespace kri_test_driver {

std::string WideText::In(const SQLWCHAR* text, SQLLEN chars) const {
  if (text == nullptr) return {};
  std::size_t units16 = 0;
  if (chars == SQL_NTS || chars < 0) {
    while (text[units16] != 0) ++units16;
  } else {
    units16 = static_cast<std::size_t>(chars);
  }
  if (!four_byte_) return Utf8FromCodePoints(CodePointsFromUtf16(std::u16string_view(
                                                reinterpret_cast<const char16_t*>(text), units16)));
  // Two 2-byte units make one 4-byte unit, low half first. A length counts
  // the driver's 4-byte characters, as a real such driver reads it; a
  // terminated text ends at its first 4-byte NUL.
  std::size_t units32 = 0;
  if (chars == SQL_NTS || chars < 0) {
    while (text[2 * units32] != 0 || text[2 * units32 + 1] != 0) ++units32;
  } else {
    units32 = static_cast<std::size_t>(chars);
  }
  std::u32string code_points;
  for (std::size_t i = 0; i < units32; ++i) {
    // 'a' arrives as the units 0x0061 and 0x0000.
    code_points += static_cast<char32_t>(text[2 * i]) | static_cast<char32_t>(text[2 * i + 1]) << 16;
  }
  return Utf8FromCodePoints(code_points);
}

std::size_t WideText::Write(std::u32string_view text, void* buffer, SQLLEN capacity_bytes, bool* cut) const {
  const std::size_t unit = four_byte_ ? 4 : 2;
  std::u16string utf16;
  if (!four_byte_) utf16 = Utf16FromCodePoints(text);
  // A character above U+FFFF counts as one unit here in the 4-byte form but as two in UTF-16.
  const std::size_t units = four_byte_ ? text.size() : utf16.size();
  const std::size_t fit = capacity_bytes > 0 ? static_cast<std::size_t>(capacity_bytes) / unit : 0;
  // Without room for a terminator nothing is written, but the full length is still returned.
  if (fit == 0) {
    *cut = buffer != nullptr && capacity_bytes > 0 && units > 0;
    return units;
  }
  // One unit is kept for the NUL: 8 bytes hold three UTF-16 units and the terminator.
  const std::size_t n = std::min(units, fit - 1);
  const void* source = four_byte_ ? static_cast<const void*>(text.data()) : static_cast<const void*>(utf16.data());
  std::memcpy(buffer, source, n * unit);
  std::memset(static_cast<char*>(buffer) + n * unit, 0, unit);
  *cut = n < units;
  return units;
}

}  // namespace kri_test_driver
