// The driver probes' verdicts, fed with what a driver wrote into their
// buffers: the misbehaviours the probes exist to catch, without a driver.

#include "detail/probe_verdicts.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "detail/utf16.h"

namespace {

using odbc::detail::kBigintFill;
using odbc::detail::kIndicatorFill;

TEST(ProbeVerdictsTest, ABigintIsTakenOnlyWhenExactlyEightBytesHoldIt) {
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  // The second element of the buffer is a guard behind the 8 bytes asked for: it must still hold
  // kBigintFill afterwards, or the driver wrote too far.
  struct Case {
    const char* what;
    std::int64_t expected;
    std::array<std::int64_t, 2> buffer;
    SQLLEN indicator;
    bool taken;
  };
  // The right value is not enough. With kMin and a guard of 0 the indicator says 8, yet the
  // overwritten guard refuses it. Where nothing was written, the expected value is the fill itself
  // and would match, so the untouched indicator has to refuse it. An indicator of 0 is accepted
  // beside a right value and an intact guard, but 4 is not, even though the 5 reads back
  // correctly.
  const Case cases[] = {
      {"8 bytes written", 9007199254740993LL, {9007199254740993LL, kBigintFill}, 8, true},
      {"indicator set to 0", kMin, {kMin, kBigintFill}, 0, true},
      {"more than 8 bytes written", kMin, {kMin, 0}, 8, false},
      {"more than 8 bytes written, sign extended", -1, {-1, -1}, 16, false},
      {"another value", 9007199254740993LL, {9007199254740992LL, kBigintFill}, 8, false},
      {"nothing written, success reported", kBigintFill, {kBigintFill, kBigintFill}, kIndicatorFill, false},
      {"4 bytes said", 5, {5, kBigintFill}, 4, false},
      {"null", 0, {0, kBigintFill}, SQL_NULL_DATA, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(odbc::detail::BigintReadBack(c.expected, c.buffer, c.indicator), c.taken);
  }
}

TEST(ProbeVerdictsTest, WideTextIsTakenOnlyAsTheSameTextInTwoByteUnits) {
  const std::array<char, 8> narrow = {'b', 'i', 'g', 'i', 'n', 't', 0, 0};
  EXPECT_EQ(odbc::detail::NarrowReadBack(narrow.data(), narrow.size(), 6), "bigint");
  // Only a length that fits is believed. The buffer has 8 bytes, so a text of 8 would leave no
  // room for its terminator, and 9 would run past the end.
  for (SQLLEN indicator : {SQLLEN{0}, SQLLEN{SQL_NULL_DATA}, SQLLEN{SQL_NO_TOTAL}, SQLLEN{8}, SQLLEN{9}}) {
    SCOPED_TRACE(indicator);
    EXPECT_EQ(odbc::detail::NarrowReadBack(narrow.data(), narrow.size(), indicator), std::nullopt);
  }

  const odbc::detail::WideString wide = odbc::detail::Utf16FromUtf8("bigint");
  const odbc::detail::WideString changed = odbc::detail::Utf16FromUtf8("BIGINT");
  struct Case {
    const char* what;
    const odbc::detail::WideString* units;
    SQLLEN indicator;
    bool taken;
  };
  // The indicator must be the length in bytes: 6 letters of 2 bytes make 12. The same correct
  // units are refused with 24 or 6, and a right length does not save a text that differs only in
  // case.
  const Case cases[] = {
      {"2-byte units", &wide, 12, true},
      {"4-byte units", &wide, 24, false},
      {"units counted, not bytes", &wide, 6, false},
      {"another text", &changed, 12, false},
      {"no total", &wide, SQL_NO_TOTAL, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(odbc::detail::WideReadBack("bigint", c.units->data(), c.indicator), c.taken);
  }
}

// A buffer as SQLGetInfoW leaves it: text in 2-byte units, or in 4-byte
// units of a driver built with a 4-byte wide character.
std::array<SQLWCHAR, 512> InfoBuffer(const std::string& text, bool four_byte) {
  // The zeros matter: they end the text and, for 4-byte units, form the upper half of each
  // character.
  std::array<SQLWCHAR, 512> buffer{};
  const odbc::detail::WideString units = odbc::detail::Utf16FromUtf8(text);
  // With 4-byte units "Po" becomes P, 0, o, 0, which is how a little-endian machine lays them out.
  for (std::size_t i = 0; i < units.size(); ++i) buffer[four_byte ? 2 * i : i] = units[i];
  return buffer;
}

TEST(ProbeVerdictsTest, InfoTextIsReadInTheDriversOwnUnits) {
  struct Case {
    const char* what;
    std::array<SQLWCHAR, 512> buffer;
    SQLSMALLINT bytes;
    const char* text;
    bool four_byte;
  };
  // All 512 units are filled, so no end can be found, and the reported 40 bytes must not be taken
  // as one.
  std::array<SQLWCHAR, 512> unterminated;
  unterminated.fill('a');
  // The length cannot settle the unit size, as "PostgreSQL" in 4-byte units comes with 20 or with
  // 40; the layout of the buffer has to.
  const Case cases[] = {
      {"2-byte units", InfoBuffer("SQLite", false), 12, "SQLite", false},
      {"4-byte units, length in characters", InfoBuffer("PostgreSQL", true), 20, "PostgreSQL", true},
      {"4-byte units, length in its own bytes", InfoBuffer("PostgreSQL", true), 40, "PostgreSQL", true},
      {"one 2-byte character", InfoBuffer("X", false), 2, "X", false},
      {"nothing", InfoBuffer("", false), 0, "", false},
      {"no terminator", unterminated, 40, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bool four_byte = false;
    EXPECT_EQ(odbc::detail::InfoTextOf(c.buffer, c.bytes, &four_byte), c.text);
    EXPECT_EQ(four_byte, c.four_byte);
  }
}

}  // namespace
