#include "detail/message_text.h"
#include "detail/texts.h"

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <utility>

namespace odbc::detail {
namespace {

// The length of bytes' longest prefix that is whole UTF-8, if all of it
// is, but for a sequence cut short at its end.
std::optional<std::size_t> Utf8Prefix(std::string_view bytes) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    const unsigned char lead = static_cast<unsigned char>(bytes[at]);
    const std::size_t extra = lead < 0x80              ? 0
                              : (lead >> 5) == 0x6     ? 1
                              : (lead >> 4) == 0xE     ? 2
                              : (lead >> 3) == 0x1E    ? 3
                                                       : 9;
    if (extra == 9) return std::nullopt;
    for (std::size_t offset = 1; offset <= extra; ++offset) {
      if (at + offset >= bytes.size()) return at;  // cut short
      if ((static_cast<unsigned char>(bytes[at + offset]) & 0xC0) != 0x80) return std::nullopt;
    }
    at += extra + 1;
  }
  return at;
}

// A message whose UTF-8 was taken for Latin-1 and encoded again (SQLite's
// driver hands out a trigger's RAISE text so: "Ã©" for "é"), made right.
// Only where every character is below U+0100 and their bytes are UTF-8
// with at least one character beyond ASCII, which no message of another
// kind is.
void UndoDoubleEncoding(std::string& text) {
  std::string bytes;
  bool beyond_ascii = false;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    if (c < 0x80) {
      bytes += static_cast<char>(c);
    } else if ((c == 0xC2 || c == 0xC3) && at + 1 < text.size()) {
      bytes += static_cast<char>(((c & 0x03) << 6) | (static_cast<unsigned char>(text[++at]) & 0x3F));
      beyond_ascii = true;
    } else {
      return;  // a character at or above U+0100
    }
  }
  if (!beyond_ascii) return;
  // A driver that cuts its message may cut it inside a character. What is
  // left before the cut must hold a character beyond ASCII itself: else a
  // message that ends in a Latin-1 letter whose byte leads a UTF-8 sequence
  // ("tblCafé") would lose it, with nothing to tell it was encoded twice.
  const std::optional<std::size_t> whole = Utf8Prefix(bytes);
  if (!whole || *whole + 3 < bytes.size()) return;
  const bool whole_beyond_ascii = std::any_of(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(*whole),
                                              [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
  if (whole_beyond_ascii) text = bytes.substr(0, *whole);
}

// Whether a decoded message reads as text: no replacement character from a
// failed conversion, no control character but line breaks and tabs.
bool Readable(const std::string& text) {
  if (text.find("\xEF\xBF\xBD") != std::string::npos) return false;
  for (unsigned char c : text) {
    if (c < 0x20 && c != '\n' && c != '\r' && c != '\t') return false;
  }
  return true;
}

}  // namespace

std::string MessageText(std::optional<std::string> decoded) {
  if (decoded) UndoDoubleEncoding(*decoded);
  if (!decoded || !Readable(*decoded)) return language::Say(texts::kMessageUnreadable);
  return std::move(*decoded);
}

}  // namespace odbc::detail
