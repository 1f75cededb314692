// A value as SQLite's quote() spells it, read back as what it is.

#include "detail/sqlite_quote.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace {

using odbc::detail::ParseQuoted;
using odbc::detail::QuotedValue;
using odbc::detail::Utf16FromUtf8;
using Kind = QuotedValue::Kind;

// Each spelling goes through Utf16FromUtf8 first, because ParseQuoted takes UTF-16. All four
// members are then compared, so the ones a kind does not use must come back as zero or empty.
TEST(SqliteQuoteTest, ReadsEachSpellingAsTheValueItSpells) {
  struct Case {
    const char* spelled;
    Kind kind;
    std::int64_t integer;
    double real;
    // A std::string rather than a const char*, so that the three bytes of X'00FF7a' keep their
    // leading NUL.
    std::string bytes;
  };
  // 9007199254740993.0 is 2^53 + 1, which no double holds; it reads as the even neighbour,
  // 9007199254740992.
  const Case cases[] = {
      {"NULL", Kind::kNull, 0, 0, ""},
      {"", Kind::kNull, 0, 0, ""},
      {"0", Kind::kInteger, 0, 0, ""},
      {"-5", Kind::kInteger, -5, 0, ""},
      {"9223372036854775807", Kind::kInteger, std::numeric_limits<std::int64_t>::max(), 0, ""},
      {"-9223372036854775808", Kind::kInteger, std::numeric_limits<std::int64_t>::min(), 0, ""},
      {"1.5", Kind::kReal, 0, 1.5, ""},
      {"-0.0", Kind::kReal, 0, -0.0, ""},
      {"9007199254740993.0", Kind::kReal, 0, 9007199254740992.0, ""},
      {"1.0e+20", Kind::kReal, 0, 1e20, ""},
      {"9.0e+999", Kind::kReal, 0, std::numeric_limits<double>::infinity(), ""},  // quote() of an infinity
      {"'abc'", Kind::kText, 0, 0, "abc"},
      {"''", Kind::kText, 0, 0, ""},
      {"'it''s'", Kind::kText, 0, 0, "it's"},
      {"''''", Kind::kText, 0, 0, "'"},
      {"'NULL'", Kind::kText, 0, 0, "NULL"},
      {"'12'", Kind::kText, 0, 0, "12"},
      {"'Zoë'", Kind::kText, 0, 0, "Zo\xC3\xAB"},
      {"X'00FF7a'", Kind::kBinary, 0, 0, std::string("\x00\xFF\x7A", 3)},
      {"x'41'", Kind::kBinary, 0, 0, "A"},
      {"X''", Kind::kBinary, 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spelled);
    const std::optional<QuotedValue> value = ParseQuoted(Utf16FromUtf8(c.spelled));
    // Ends the test at the first refused spelling, since the lines below dereference the optional.
    ASSERT_TRUE(value);
    EXPECT_EQ(value->kind, c.kind);
    EXPECT_EQ(value->integer, c.integer);
    // Compared by bits, because == takes -0.0 and 0.0 as equal and would miss a lost sign.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(value->real), std::bit_cast<std::uint64_t>(c.real));
    EXPECT_EQ(value->bytes, c.bytes);
  }
}

TEST(SqliteQuoteTest, RefusesWhatQuoteNeverSpells) {
  // Integers one past either end of the 64-bit range are refused, not turned into reals. In 'it's'
  // the undoubled quote closes the text after it, which leaves s' over.
  for (const char* spelled : {"12x", "9223372036854775808", "-9223372036854775809", "abc", "1.5.", "'abc", "'",
                              "'a'b'", "'it's'", "X'0'", "X'GG'", "X'41", "X", "Xyz", "+"}) {
    SCOPED_TRACE(spelled);
    EXPECT_FALSE(ParseQuoted(Utf16FromUtf8(spelled)));
  }
}

}  // namespace
