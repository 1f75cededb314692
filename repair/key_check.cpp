#include "repair/key_check.h"

#include <cstddef>
#include <string_view>

namespace {

// An exact number's text that is zero: blanks, an optional sign, digits
// with at most one point (at least one digit), blanks; every digit a 0.
bool IsZeroText(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  std::size_t i = 0, end = text.size();
  while (i < end && blank(text[i])) ++i;
  while (end > i && blank(text[end - 1])) --end;
  if (i < end && (text[i] == '+' || text[i] == '-')) ++i;
  bool digit = false, point = false;
  for (; i < end; ++i) {
    if (text[i] == '0') {
      digit = true;
    } else if (text[i] == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  return digit;
}

}  // namespace

bool SourceLeavesKeyBroken(const odbc::Value& source) {
  if (source.IsNull()) return true;
  if (source.IsInteger()) return source.AsInteger() == 0;
  if (source.IsReal()) return source.AsReal() == 0.0;
  if (source.IsText()) return IsZeroText(source.AsText());
  return false;
}

void CheckKeys(const ConnectionSettings& settings, CheckReport& report) {
  CheckKeysWith<odbc::Recordset, odbc::Connection>(settings, report);
}
