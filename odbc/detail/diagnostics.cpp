#include "detail/diagnostics.h"

#include <algorithm>
#include <optional>
#include <string>

#include "detail/handle.h"
#include "detail/message_text.h"
#include "detail/utf16.h"
#include "detail/texts.h"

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
    const std::string message = MessageText(DecodeDriverWide(text.data(), reported, text.size()));
    std::optional<std::string> sqlstate = DecodeDriverWide(state, SQL_SQLSTATE_SIZE, std::size(state));
    const bool state_ok = sqlstate && sqlstate->size() == SQL_SQLSTATE_SIZE &&
                          std::all_of(sqlstate->begin(), sqlstate->end(),
                                      [](char c) { return IsSqlstateChar(static_cast<unsigned char>(c)); });
    const std::string state_text = state_ok ? *sqlstate : std::string();
    if (record == 1) {
      diagnostics.sqlstate = state_text;
      diagnostics.native_code = native;
      if (!state_ok) diagnostics.message = language::Say(texts::kSqlstateUnreadable);
    } else if (previous_full && state_text == previous_state && native == previous_native) {
      // The rest of the record before, which filled its buffer to the brim.
    } else {
      diagnostics.message += "\n";
    }
    const std::size_t units = Utf16FromUtf8(message).size();
    previous_full = units >= room_units - 1;
    previous_state = state_text;
    previous_native = native;
    diagnostics.message += message;
  }
  return diagnostics;
}

}  // namespace odbc::detail
