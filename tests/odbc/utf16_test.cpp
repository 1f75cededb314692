// Text between UTF-8 inside and the wide units of the W calls: valid text
// exactly, anything malformed as U+FFFD and never more than it was given.

#include "detail/utf16.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace {

using odbc::detail::WideString;

WideString Units(std::initializer_list<unsigned> units) {
  WideString out;
  for (unsigned u : units) out += static_cast<SQLWCHAR>(u);
  return out;
}

constexpr unsigned kFffd = 0xFFFD;
const std::string kFffdUtf8 = "\xEF\xBF\xBD";

TEST(Utf16Test, Utf8BecomesUtf16WithEachMalformedByteReplaced) {
  struct Case {
    const char* what;
    std::string utf8;
    WideString units;
  };
  const Case cases[] = {
      {"ASCII", "Az", Units({'A', 'z'})},
      {"2 bytes", "\xC3\xA9", Units({0xE9})},
      {"3 bytes", "\xE2\x82\xAC", Units({0x20AC})},
      {"outside the BMP, as a surrogate pair", "\xF0\x9F\x98\x80", Units({0xD83D, 0xDE00})},
      {"the last code point", "\xF4\x8F\xBF\xBF", Units({0xDBFF, 0xDFFF})},
      {"a lone continuation byte", "\x80" "A", Units({kFffd, 'A'})},
      {"a 3-byte sequence cut short", "\xE2\x82" "A", Units({kFffd, kFffd, 'A'})},
      {"a 3-byte sequence cut by the end", "A\xE2\x82", Units({'A', kFffd, kFffd})},
      {"a 4-byte lead alone at the end", "\xF0", Units({kFffd})},
      {"an encoded surrogate", "\xED\xA0\x80", Units({kFffd, kFffd, kFffd})},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", Units({kFffd, kFffd, kFffd, kFffd})},
      {"a 5-byte lead", "\xF8" "A", Units({kFffd, 'A'})},
      {"an overlong NUL", "\xC0\x80" "A", Units({kFffd, kFffd, 'A'})},
      {"an overlong slash in 2 bytes", "\xC0\xAF", Units({kFffd, kFffd})},
      {"an overlong slash in 3 bytes", "\xE0\x80\xAF", Units({kFffd, kFffd, kFffd})},
      {"an overlong BMP character in 4 bytes", "\xF0\x8F\xBF\xBF", Units({kFffd, kFffd, kFffd, kFffd})},
      {"the least 2-, 3- and 4-byte forms", "\xC2\x80\xE0\xA0\x80\xF0\x90\x80\x80",
       Units({0x80, 0x800, 0xD800, 0xDC00})},
      {"an embedded NUL kept", std::string("A\0B", 3), Units({'A', 0, 'B'})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(odbc::detail::Utf16FromUtf8(c.utf8), c.units);
    WideString reused = Units({'x', 'y', 'z', 'w', 'v'});
    odbc::detail::AssignUtf16(reused, c.utf8);
    EXPECT_EQ(reused, c.units);
  }
}

TEST(Utf16Test, Utf16AndCodePointsBecomeUtf8WithEachLoneSurrogateReplaced) {
  struct Case {
    const char* what;
    WideString units;
    std::size_t length;
    std::string utf8;
  };
  const Case cases[] = {
      {"2 and 3 bytes", Units({0xE9, 0x20AC, 0xFFFF}), 3, "\xC3\xA9\xE2\x82\xAC\xEF\xBF\xBF"},
      {"a surrogate pair", Units({0xD83D, 0xDE00}), 2, "\xF0\x9F\x98\x80"},
      {"a lone high surrogate before text", Units({0xD83D, 'A'}), 2, kFffdUtf8 + "A"},
      {"a lone high surrogate at the end", Units({'A', 0xD83D}), 2, "A" + kFffdUtf8},
      {"a lone low surrogate", Units({0xDE00, 'A'}), 2, kFffdUtf8 + "A"},
      {"a pair in the wrong order", Units({0xDE00, 0xD83D}), 2, kFffdUtf8 + kFffdUtf8},
      // The low half lies beyond the length given: it is not read.
      {"a pair cut by the length", Units({0xD83D, 0xDE00}), 1, kFffdUtf8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(odbc::detail::Utf8FromUtf16(c.units.data(), c.length), c.utf8);
  }

  EXPECT_EQ(odbc::detail::Utf8FromUtf32(U"A\U0001F600\U0010FFFF"), "A\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF");
  const char32_t invalid[] = {0xD800, 0xDFFF, 0x110000, 0xFFFFFFFF};
  for (char32_t c : invalid) {
    SCOPED_TRACE(static_cast<unsigned long>(c));
    EXPECT_EQ(odbc::detail::Utf8FromUtf32(std::u32string_view(&c, 1)), kFffdUtf8);
  }
}

TEST(Utf16Test, TextGoesToADriverInItsOwnWidth) {
  const std::string text = "A\xC3\xA9\xF0\x9F\x98\x80";  // A, é, U+1F600

  odbc::detail::DriverText two = odbc::detail::ToDriver(text, false);
  EXPECT_EQ(two.units, Units({'A', 0xE9, 0xD83D, 0xDE00}));
  EXPECT_EQ(two.characters, 4);

  // Each character as two units, its low half first, then a terminator of
  // the same width.
  odbc::detail::DriverText four = odbc::detail::ToDriver(text, true);
  EXPECT_EQ(four.units, Units({'A', 0, 0xE9, 0, 0xF600, 0x1, 0, 0}));
  EXPECT_EQ(four.characters, 3);

  // And back, as a 4-byte driver writes it.
  bool four_byte = false;
  EXPECT_EQ(odbc::detail::DecodeDriverWide(four.units.data(), 3, four.units.size(), &four_byte), text);
  EXPECT_TRUE(four_byte);
  EXPECT_EQ(odbc::detail::DecodeDriverWide(two.units.c_str(), 4, two.units.size() + 1, &four_byte), text);
  EXPECT_FALSE(four_byte);

  // A 4-byte text that starts beyond the BMP has no NUL unit after its first
  // character; one character alone, too.
  const WideString late = Units({0xF600, 0x1, 'A', 0, 0, 0});
  EXPECT_EQ(odbc::detail::DecodeDriverWide(late.data(), 2, late.size(), &four_byte), "\xF0\x9F\x98\x80" "A");
  EXPECT_TRUE(four_byte);
  const WideString alone = Units({0xF600, 0x1, 0, 0});
  EXPECT_EQ(odbc::detail::DecodeDriverWide(alone.data(), 1, alone.size(), &four_byte), "\xF0\x9F\x98\x80");
  // A 2-byte text whose driver reports its length in bytes stays 2-byte.
  const WideString bytes = Units({'A', 'B', 0, 0, 0});
  EXPECT_EQ(odbc::detail::DecodeDriverWide(bytes.data(), 4, bytes.size(), &four_byte), "AB");
  EXPECT_FALSE(four_byte);
}

}  // namespace
