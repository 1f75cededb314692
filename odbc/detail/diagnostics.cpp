#include "detail/diagnostics.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "detail/handle.h"
#include "detail/utf16.h"

namespace odbc::detail {
namespace {

// Room for a message in one piece: psqlODBC cuts its messages into records
// of the size the first call asked for, and holds no more than 4 KB of one.
constexpr std::size_t kMessageUnits = 4096;

// A driver built with a 4-byte wchar_t hands out UTF-32 where UTF-16 was
// asked for: each character's high half then reads as a NUL unit. Buffers
// have room for that, so that such a driver cannot write past them.
constexpr std::size_t kWideSlack = 2;

bool IsSqlstateChar(SQLWCHAR c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'); }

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
  // A driver that cuts its message may cut it inside a character.
  if (auto whole = Utf8Prefix(bytes); whole && *whole + 3 >= bytes.size()) text = bytes.substr(0, *whole);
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

Diagnostics ReadDiagnostics(SQLSMALLINT type, SQLHANDLE handle) {
  Diagnostics diagnostics;
  std::string previous_state;
  long previous_native = 0;
  bool previous_full = false;
  WideString text(kMessageUnits * kWideSlack, SQLWCHAR{0});
  for (SQLSMALLINT record = 1;; ++record) {
    SQLWCHAR state[(SQL_SQLSTATE_SIZE + 1) * kWideSlack] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    text.assign(kMessageUnits * kWideSlack, SQLWCHAR{0});
    SQLRETURN rc = SQLGetDiagRecW(type, handle, record, state, &native, text.data(),
                                  static_cast<SQLSMALLINT>(kMessageUnits), &length);
    if (!Succeeded(rc)) break;
    // A longer message: ask again with room for the length reported.
    std::size_t room_units = kMessageUnits;
    if (rc == SQL_SUCCESS_WITH_INFO && static_cast<std::size_t>(std::max<SQLSMALLINT>(length, 0)) >= kMessageUnits) {
      room_units = std::min<std::size_t>(static_cast<std::size_t>(length) + 1, 32767);
      text.assign(room_units * kWideSlack, SQLWCHAR{0});
      rc = SQLGetDiagRecW(type, handle, record, state, &native, text.data(), static_cast<SQLSMALLINT>(room_units),
                          &length);
      if (!Succeeded(rc)) break;
    }
    // Drivers disagree on the length (MariaDB counts UTF-8 bytes), so the
    // text ends at its terminator where that comes first.
    const std::size_t reported = std::min<std::size_t>(std::max<SQLSMALLINT>(length, 0), room_units - 1);
    std::optional<std::string> message = DecodeDriverWide(text.data(), reported, text.size());
    std::optional<std::string> sqlstate = DecodeDriverWide(state, SQL_SQLSTATE_SIZE, std::size(state));
    const bool state_ok = sqlstate && sqlstate->size() == SQL_SQLSTATE_SIZE &&
                          std::all_of(sqlstate->begin(), sqlstate->end(),
                                      [](char c) { return IsSqlstateChar(static_cast<unsigned char>(c)); });
    if (message) UndoDoubleEncoding(*message);
    if (!message || !Readable(*message)) message = "(the driver's message could not be read as text)";
    const std::string state_text = state_ok ? *sqlstate : std::string();
    if (record == 1) {
      diagnostics.sqlstate = state_text;
      diagnostics.native_code = native;
      if (!state_ok) diagnostics.message = "(the driver's SQLSTATE could not be read) ";
    } else if (previous_full && state_text == previous_state && native == previous_native) {
      // The rest of the record before, which filled its buffer to the brim.
    } else {
      diagnostics.message += "\n";
    }
    const std::size_t units = Utf16FromUtf8(*message).size();
    previous_full = units >= room_units - 1;
    previous_state = state_text;
    previous_native = native;
    diagnostics.message += *message;
  }
  return diagnostics;
}

}  // namespace odbc::detail
