/*
 * Decides from a buffer and its reported length whether a driver's read can be relied on. The
 * functions keep no state; NarrowReadBack's text can serve as the reference WideReadBack compares
 * with.
 */
#include "detail/probe_verdicts.h"

#include <algorithm>

#include "detail/utf16.h"

namespace odbc::detail {

bool BigintReadBack(std::int64_t expected, const std::array<std::int64_t, 2>& buffer, SQLLEN indicator) {
  if (buffer[0] != expected || buffer[1] != kBigintFill) return false;
  return indicator == static_cast<SQLLEN>(sizeof(std::int64_t)) || indicator == 0;
}

std::optional<std::string> NarrowReadBack(const char* text, std::size_t room, SQLLEN indicator) {
  // The terminator needs a byte too: with room 8, at most 7 are accepted. A null, an untouched
  // kIndicatorFill and an empty text all fail as not positive.
  if (indicator <= 0 || indicator >= static_cast<SQLLEN>(room)) return std::nullopt;
  return std::string(text, static_cast<std::size_t>(indicator));
}

bool WideReadBack(const std::string& narrow, const SQLWCHAR* wide, SQLLEN indicator) {
  // Checked before decoding, as it bounds how many units are read: "abc" needs exactly 6 bytes.
  if (indicator != static_cast<SQLLEN>(narrow.size() * sizeof(SQLWCHAR))) return false;
  return Utf8FromUtf16(wide, narrow.size()) == narrow;
}

std::string InfoTextOf(const std::array<SQLWCHAR, 512>& buffer, SQLSMALLINT bytes, bool* four_byte) {
  const std::size_t count = bytes > 0 ? static_cast<std::size_t>(bytes) / sizeof(SQLWCHAR) : 0;
  bool wide32 = false;
  std::optional<std::string> text = DecodeDriverWide(buffer.data(), std::min<std::size_t>(count, 255), 256, &wide32);
  // A 4-byte driver reports the length of its own units: twice as many.
  if (!wide32 && count >= 2 && buffer[1] == 0 && buffer[0] != 0) {
    text = DecodeDriverWide(buffer.data(), count / 2, buffer.size(), &wide32);
  }
  // Only ever set, so one flag can gather the answer over several calls.
  if (four_byte && wide32) *four_byte = true;
  return text.value_or(std::string());
}

}  // namespace odbc::detail
