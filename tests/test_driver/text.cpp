/*
 * Converts text between UTF-8, UTF-16 and Windows-1252, with a string of code points as the form
 * in between: a caller decodes into code points and encodes from them. Malformed input does not
 * stop a conversion and is not reported; U+FFFD takes its place, or '?' in Windows-1252 output.
 * The functions share constants but no changing state, so they can be called in any order.
 */
#include "text.h"

#include <array>

namespace kri_test_driver {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsScalarValue(char32_t c) { return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF); }

// A copy on purpose of the data layer's (odbc/detail/utf16.cpp): the driver links nothing of the program, so a fault
// in the layer's conversion cannot hide in the driver its tests go through.
void AppendUtf8(std::string& out, char32_t c) {
  if (!IsScalarValue(c)) c = kReplacement;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Windows-1252's characters at 0x80..0x9F (0 where it has none); the other
// bytes are ISO-8859-1, that is their own code points.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

}  // namespace

std::u32string CodePointsFromUtf8(std::string_view text) {
  std::u32string out;
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    // The lead byte's high bits give the sequence length: 0xE2 >> 4 is 0xE, so 3 bytes. A
    // continuation byte, or 0xF8 and above, gives 0 and is refused below.
    std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    char32_t c = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
    // Checked before the loop, so a sequence cut off by the end of the text is never read past it.
    bool valid = length != 0 && i + length <= text.size();
    for (std::size_t k = 1; valid && k < length; ++k) {
      const unsigned char next = static_cast<unsigned char>(text[i + k]);
      valid = (next & 0xC0) == 0x80;
      c = (c << 6) | (next & 0x3F);
    }
    if (!valid) {
      out += kReplacement;
      // Skips one byte, not the length the lead promised, so the good text after a broken lead
      // survives: 0xE2 then 'A' gives U+FFFD and 'A'.
      ++i;
      continue;
    }
    // A surrogate written as UTF-8 has well-formed bytes, so it is caught here: ED A0 80 gives
    // 0xD800 and becomes one U+FFFD for all three bytes.
    out += IsScalarValue(c) ? c : kReplacement;
    i += length;
  }
  return out;
}

std::string Utf8FromCodePoints(std::u32string_view code_points) {
  std::string out;
  for (char32_t c : code_points) AppendUtf8(out, c);
  return out;
}

std::u16string Utf16FromCodePoints(std::u32string_view code_points) {
  std::u16string out;
  for (char32_t c : code_points) {
    if (!IsScalarValue(c)) c = kReplacement;
    if (c < 0x10000) {
      out += static_cast<char16_t>(c);
    } else {
      // U+1F600 less 0x10000 is 0xF600: its upper bits 0x3D give 0xD83D, its low ten bits 0x200
      // give 0xDE00.
      out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
  }
  return out;
}

std::u32string CodePointsFromUtf16(std::u16string_view units) {
  std::u32string out;
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char16_t u = units[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      // The increment also consumes the low surrogate, so the loop does not meet it again as a
      // lone one.
      out += 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (units[++i] - 0xDC00);
    } else {
      out += (u >= 0xD800 && u <= 0xDFFF) ? kReplacement : u;
    }
  }
  return out;
}

std::string Cp1252FromUtf8(std::string_view text) {
  std::string out;
  for (char32_t c : CodePointsFromUtf8(text)) {
    // Code points 0x80 to 0x9F are left out because those bytes mean other characters here; they
    // end as '?'. The euro sign, 0x20AC, is entry 0 of the table and becomes byte 0x80.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
      out += static_cast<char>(c);
      continue;
    }
    char byte = '?';
    for (std::size_t i = 0; i < kCp1252High.size(); ++i) {
      if (kCp1252High[i] != 0 && kCp1252High[i] == c) byte = static_cast<char>(0x80 + i);
    }
    out += byte;
  }
  return out;
}

std::u32string CodePointsFromBytes(std::string_view bytes) {
  std::u32string out;
  // Without the cast, a signed char such as 0xE9 would be sign-extended to 0xFFFFFFE9.
  for (char b : bytes) out += static_cast<unsigned char>(b);
  return out;
}

}  // namespace kri_test_driver
