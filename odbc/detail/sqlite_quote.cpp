/*
 * Turns one literal, as SQLite's quote() spells it, into a typed value. Empty and NULL are taken
 * as null first; then the first character picks the reader: a quote for text, X or x for a blob,
 * anything else for a number. A reader that cannot make sense of the whole literal returns
 * nothing, so an absent result means malformed, while a present one of kind kNull means null.
 */
#include "detail/sqlite_quote.h"

#include <cerrno>
#include <cstdlib>

namespace odbc::detail {
namespace {

int HexDigit(SQLWCHAR c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsNullSpelled(const WideString& spelled) {
  return spelled.empty() ||
         (spelled.size() == 4 && spelled[0] == 'N' && spelled[1] == 'U' && spelled[2] == 'L' && spelled[3] == 'L');
}

// 'text', its inner quotes doubled.
std::optional<QuotedValue> Text(const WideString& spelled) {
  if (spelled.size() < 2 || spelled.back() != '\'') return std::nullopt;
  WideString text;
  text.reserve(spelled.size() - 2);
  const std::size_t end = spelled.size() - 1;
  for (std::size_t i = 1; i < end; ++i) {
    if (spelled[i] == '\'') {
      // The closing quote sits at end and cannot pair with one before it: ''' has end 2, so its
      // quote at 1 is refused.
      if (i + 1 >= end || spelled[i + 1] != '\'') return std::nullopt;
      ++i;  // a doubled quote
    }
    text += spelled[i];
  }
  QuotedValue value;
  value.kind = QuotedValue::Kind::kText;
  value.bytes = Utf8FromUtf16(text);
  return value;
}

// X'hex'.
std::optional<QuotedValue> Blob(const WideString& spelled) {
  // X'0AFF' has 7 units, 3 of them frame, which leaves 4 digits; X'' leaves none and gives an
  // empty blob.
  if (spelled.size() < 3 || spelled[1] != '\'' || spelled.back() != '\'' || (spelled.size() - 3) % 2 != 0) {
    return std::nullopt;
  }
  QuotedValue value;
  value.kind = QuotedValue::Kind::kBinary;
  for (std::size_t i = 2; i + 2 < spelled.size(); i += 2) {
    const int high = HexDigit(spelled[i]), low = HexDigit(spelled[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    value.bytes += static_cast<char>(high * 16 + low);
  }
  return value;
}

std::optional<QuotedValue> Number(const WideString& spelled) {
  const std::string text = Utf8FromUtf16(spelled);
  QuotedValue value;
  errno = 0;
  char* end = nullptr;
  // An n also picks strtod, which reads inf and nan. ERANGE is tested for integers alone: 9.0e+999
  // becomes infinity.
  if (text.find_first_of(".eEnN") != std::string::npos) {
    value.kind = QuotedValue::Kind::kReal;
    value.real = std::strtod(text.c_str(), &end);
  } else {
    value.kind = QuotedValue::Kind::kInteger;
    value.integer = static_cast<std::int64_t>(std::strtoll(text.c_str(), &end, 10));
    if (errno == ERANGE) return std::nullopt;
  }
  if (end == nullptr || end == text.c_str() || end != text.c_str() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<QuotedValue> ParseQuoted(const WideString& spelled) {
  if (IsNullSpelled(spelled)) return QuotedValue{};
  if (spelled.front() == '\'') return Text(spelled);
  if (spelled.front() == 'X' || spelled.front() == 'x') return Blob(spelled);
  return Number(spelled);
}

}  // namespace odbc::detail
