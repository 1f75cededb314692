/*
 * Converts text between UTF-8 and the wide units drivers exchange. Outgoing text goes through
 * AssignUtf16, and ToDriver then widens its units for a 4-byte driver. Incoming text goes through
 * DecodeDriverWide, which works out the driver's width from the buffer and hands over to the
 * UTF-16 or UTF-32 decoder. Both decoders replace what is malformed before AppendUtf8 encodes it.
 * No state is kept between calls.
 */
#include "detail/utf16.h"

namespace odbc::detail {
namespace {
constexpr char32_t kReplacement = 0xFFFD;
}

namespace {
// Checks nothing itself: callers must first replace surrogates and values above 0x10FFFF. The
// ranges pick the shortest form, so U+00E9 becomes C3 A9.
void AppendUtf8(std::string& out, char32_t c) {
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
}  // namespace

std::string Utf8FromUtf32(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) AppendUtf8(out, c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF) ? kReplacement : c);
  return out;
}

std::string Utf8FromUtf16(const SQLWCHAR* text, std::size_t length) {
  std::string out;
  out.reserve(length);
  for (std::size_t i = 0; i < length; ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      // Each half carries ten bits above the 0x10000 offset: D83D DE00 gives 0x10000 + 0xF400 +
      // 0x200 = U+1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = kReplacement;  // a lone surrogate
    }
    AppendUtf8(out, c);
  }
  return out;
}

std::optional<std::string> DecodeDriverWide(const SQLWCHAR* units, std::size_t count, std::size_t room,
                                            bool* four_byte) {
  if (four_byte) *four_byte = false;
  std::size_t nul = 0;
  while (nul < room && units[nul] != 0) ++nul;
  // The first NUL unit elsewhere than after the reported count: a 4-byte
  // driver (a character of the BMP has a NUL high half; one beyond it does
  // not, so the NUL may come late), if every character reads so.
  if (nul != count && count >= 1 && 2 * count <= room) {
    // For "AB" a 4-byte driver writes 41 0 42 0 0 0 with count 2: the first NUL is at 1, and both
    // pairs read as characters. A zero or out-of-range pair leaves wide short, and the text is
    // read as UTF-16 instead.
    std::u32string wide;
    for (std::size_t i = 0; i < count; ++i) {
      const char32_t c = units[2 * i] | (static_cast<char32_t>(units[2 * i + 1]) << 16);
      if (c == 0 || c > 0x10FFFF) break;
      wide += c;
    }
    if (wide.size() == count) {
      if (four_byte) *four_byte = true;
      return Utf8FromUtf32(wide);
    }
  }
  if (nul == room) return std::nullopt;
  // Ends at the terminator found, not at the reported count, which may differ.
  return Utf8FromUtf16(units, nul);
}

DriverText ToDriver(std::string_view utf8, bool four_byte) {
  DriverText text;
  text.units = Utf16FromUtf8(utf8);
  if (!four_byte) {
    // Counts UTF-16 units, so a surrogate pair counts as two.
    text.characters = static_cast<SQLINTEGER>(text.units.size());
    return text;
  }
  WideString wide;
  for (std::size_t i = 0; i < text.units.size(); ++i) {
    char32_t c = text.units[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.units.size()) {
      // The low half needs no check, because AssignUtf16 writes surrogates only as pairs.
      c = 0x10000 + ((c - 0xD800) << 10) + (text.units[++i] - 0xDC00);
    }
    wide += static_cast<SQLWCHAR>(c & 0xFFFF);
    wide += static_cast<SQLWCHAR>(c >> 16);
  }
  // Taken before the terminator is appended, so the count leaves it out.
  text.characters = static_cast<SQLINTEGER>(wide.size() / 2);
  wide.append(2, SQLWCHAR{0});  // a terminator of the driver's width, for drivers that look for one
  text.units = std::move(wide);
  return text;
}

WideString Utf16FromUtf8(std::string_view text) {
  WideString out;
  AssignUtf16(out, text);
  return out;
}

void AssignUtf16(WideString& out, std::string_view text) {
  out.clear();
  // Enough for the whole result, as no byte yields more than one unit.
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char lead = byte(i);
    // 4 marks a byte that cannot lead: a stray continuation byte, or F8 and above.
    std::size_t extra = lead < 0x80 ? 0 : (lead >> 5) == 0x6 ? 1 : (lead >> 4) == 0xE ? 2 : (lead >> 3) == 0x1E ? 3 : 4;
    char32_t c = extra == 0 ? lead : extra == 1 ? lead & 0x1F : extra == 2 ? lead & 0x0F : lead & 0x07;
    bool valid = extra < 4;
    for (std::size_t k = 1; valid && k <= extra; ++k) {
      if (i + k >= text.size() || (byte(i + k) & 0xC0) != 0x80) {
        valid = false;
      } else {
        c = (c << 6) | (byte(i + k) & 0x3F);
      }
    }
    // The shortest form only: an overlong one (C0 80 for U+0000, E0 80 AF
    // for "/") would smuggle a character past whoever read the bytes.
    static constexpr char32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
    // Testing valid first keeps an extra of 4 from indexing past kLeast.
    if (valid && (c < kLeast[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))) valid = false;
    if (!valid) {
      out += static_cast<SQLWCHAR>(kReplacement);
      // Skips one byte only, so that E2 41 gives U+FFFD and still keeps the "A".
      ++i;
      continue;
    }
    i += extra + 1;
    if (c >= 0x10000) {
      c -= 0x10000;
      out += static_cast<SQLWCHAR>(0xD800 + (c >> 10));
      out += static_cast<SQLWCHAR>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<SQLWCHAR>(c);
    }
  }
}

}  // namespace odbc::detail
