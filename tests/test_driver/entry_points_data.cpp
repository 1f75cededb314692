// The test driver's entry points for values (SQLGetData, SQLBindCol,
// SQLBindParameter) and for diagnostics, where most profiles take effect.

#include <cstring>

#include "diagnostics.h"
#include "entry_points_common.h"
#include "out_text.h"
#include "real_driver.h"
#include "registry.h"
#include "text.h"

using namespace kri_test_driver;

namespace {

// The unsigned type counts too, so no_bigint refuses SQL_C_UBIGINT as well. The bigint_ignored and
// bigint_as_text branches further down compare with SQL_C_SBIGINT themselves and let an unsigned
// target through to the real driver.
bool IsBigint(SQLSMALLINT c_type) { return c_type == SQL_C_SBIGINT || c_type == SQL_C_UBIGINT; }

// bigint_as_text takes SQL_C_SBIGINT away as bigint_ignored does.
bool IgnoresBigint(Profile profile) { return profile == Profile::kBigintIgnored || profile == Profile::kBigintAsText; }

// The refusals of no_wchar and no_bigint, for columns and parameters alike.
bool Refused(const Entry& entry, SQLSMALLINT c_type, SQLRETURN* rc) {
  // rc is written only when the answer is true. The caller must then return it at once, before the
  // real driver sees the call, so that the posted diagnostic belongs to this failure.
  if (entry.profile() == Profile::kNoWchar && c_type == SQL_C_WCHAR) {
    *rc = Fail(entry.state(), "07006", "Restricted data type attribute violation: no SQL_C_WCHAR");
    return true;
  }
  if (entry.profile() == Profile::kNoBigint && IsBigint(c_type)) {
    *rc = Fail(entry.state(), "HY003", "Invalid application buffer type: no SQL_C_SBIGINT");
    return true;
  }
  return false;
}

// wide4: the column's value read whole as UTF-16 from the real driver, then
// handed out in 4-byte units, piece by piece as SQLGetData does.
SQLRETURN GetWideValue(HandleState* state, SQLUSMALLINT column, SQLPOINTER target, SQLLEN capacity,
                       SQLLEN* indicator) {
  // The cached value is keyed by column number alone: a second call for the same column continues
  // it, and another column replaces it. The row is not part of the key, so the cache has to be
  // dropped whenever a new row is fetched, or the old row's text would be handed out again.
  if (!state->wide_value || state->wide_value->column != column) {
    WideValue value;
    value.column = column;
    std::u16string units;
    // Each pass takes at most 2047 units, the last of the 2048 being the terminator. A text of
    // 5000 units reports 10000 bytes and gives 2047 units, then reports 5906 bytes and gives 2047,
    // then reports 1812 bytes, which fit, and the last 906 units end the loop.
    for (;;) {
      char16_t buffer[2048];
      SQLLEN got = 0;
      const SQLRETURN rc = Real().SQLGetData(state->handle, column, SQL_C_WCHAR, buffer, sizeof buffer, &got);
      // No data on the first pass means the real driver has nothing left for this column, and the
      // caller is told so. After some units have arrived, the same code merely ends the text.
      if (rc == SQL_NO_DATA && units.empty()) return rc;
      if (rc == SQL_NO_DATA) break;
      if (!SQL_SUCCEEDED(rc)) return rc;
      if (got == SQL_NULL_DATA) {
        value.null = true;
        break;
      }
      const std::size_t room = sizeof buffer / sizeof buffer[0] - 1;
      // got counts the bytes that were left before this pass, not those written. SQL_NO_TOTAL is
      // negative, so it is tested before the cast, which would turn it into a huge size.
      const bool whole = got != SQL_NO_TOTAL && static_cast<std::size_t>(got) / 2 <= room;
      units.append(buffer, whole ? static_cast<std::size_t>(got) / 2 : room);
      if (whole) break;
    }
    // Converted only once all the pieces are joined: a surrogate pair may be split between two
    // passes, and neither half is a character alone.
    value.text = CodePointsFromUtf16(units);
    state->wide_value = std::move(value);
  }
  WideValue& value = *state->wide_value;
  // An empty text has given 0 of 0 characters from the beginning. The started flag lets it, like a
  // null, be reported once with success before SQL_NO_DATA follows.
  if (value.started && (value.null || value.given >= value.text.size())) return SQL_NO_DATA;
  value.started = true;
  if (value.null) {
    if (indicator != nullptr) *indicator = SQL_NULL_DATA;
    return SQL_SUCCESS;
  }
  const std::size_t remaining = value.text.size() - value.given;
  // capacity is in bytes and one unit is kept for the terminator. With 16 bytes, fit is 4 and a
  // text of 5 characters gives 3, with indicator 20 and 01004; the next call gives 2 with
  // indicator 8, and the one after that SQL_NO_DATA. Below 4 bytes nothing is written and given
  // stays put, so a caller can ask for the length first and read the whole text afterwards.
  const std::size_t fit = target != nullptr && capacity > 0 ? static_cast<std::size_t>(capacity) / 4 : 0;
  const std::size_t n = fit > 0 ? std::min(remaining, fit - 1) : 0;
  if (fit > 0) {
    std::memcpy(target, value.text.data() + value.given, n * 4);
    std::memset(static_cast<char*>(target) + n * 4, 0, 4);
  }
  if (indicator != nullptr) *indicator = static_cast<SQLLEN>(remaining * 4);
  value.given += n;
  if (n == remaining) return SQL_SUCCESS;
  Post(state, "01004", "String data, right truncated");
  return SQL_SUCCESS_WITH_INFO;
}

// bigint_ignored: the value is read (so the next column can be), and nothing
// written; SQL_C_SLONG gets the 64-bit value, all 8 bytes of it.
SQLRETURN GetIgnoredBigint(HandleState* state, SQLUSMALLINT column, SQLSMALLINT c_type, SQLPOINTER target,
                           SQLLEN* indicator) {
  SQLBIGINT value = 0;
  SQLLEN got = 0;
  const SQLRETURN rc = Real().SQLGetData(state->handle, column, SQL_C_SBIGINT, &value, sizeof value, &got);
  if (!SQL_SUCCEEDED(rc)) return rc;
  // With SQL_C_SBIGINT the target keeps whatever the caller had in it, although the call succeeds
  // and the indicator reports 8 bytes. A null leaves the target alone for both types.
  if (c_type == SQL_C_SLONG && got != SQL_NULL_DATA && target != nullptr) std::memcpy(target, &value, sizeof value);
  if (indicator != nullptr) *indicator = got == SQL_NULL_DATA ? SQL_NULL_DATA : static_cast<SQLLEN>(sizeof value);
  return rc;
}

// getdata_in_order: ODBC's base rules for SQLGetData, without
// SQL_GD_ANY_COLUMN and SQL_GD_ANY_ORDER: only a column after the last bound
// one, and none before the last one read in the row (07009).
bool OutOfOrder(const Entry& entry, SQLUSMALLINT column, SQLRETURN* rc) {
  HandleState* state = entry.state();
  if (entry.profile() != Profile::kGetDataInOrder || state == nullptr) return false;
  // The set is ordered, so its last element is the highest bound column. With columns 1 and 3
  // bound, column 2 is refused and 4 is allowed. With none bound the limit is 0, which still
  // refuses column 0.
  const SQLUSMALLINT last_bound = state->bound_columns.empty() ? 0 : *state->bound_columns.rbegin();
  if (column <= last_bound) {
    *rc = Fail(state, "07009", "Invalid descriptor index: SQLGetData of column " + std::to_string(column) +
                                   ", not after the last bound column " + std::to_string(last_bound));
    return true;
  }
  // An equal column passes, since a long value is read by repeated calls for the same column.
  // After column 6, another call for 6 is accepted and one for 5 is refused.
  if (column < state->last_read_column) {
    *rc = Fail(state, "07009", "Invalid descriptor index: SQLGetData of column " + std::to_string(column) +
                                   " after column " + std::to_string(state->last_read_column));
    return true;
  }
  // Moved before the real driver is called, so a read that fails there still counts. A refused
  // call returns earlier and leaves the position as it was.
  state->last_read_column = column;
  return false;
}

// True when the records must go through ReadDiagnostic instead of straight from the real driver:
// the handle holds diagnostics of its own or stored real ones, or its profile rewrites them. A
// handle without a connection is treated as plain.
bool ChangesDiagnostics(HandleState* state) {
  if (state == nullptr) return false;
  if (state->own || state->real_diagnostics) return true;
  const Profile profile = state->connection ? state->connection->profile : Profile::kPlain;
  return profile == Profile::kCodepageDiag || profile == Profile::kBadSqlstate;
}

}  // namespace

// --- values -------------------------------------------------------------------------------------------------------

SQLRETURN SQL_API SQLGetData(SQLHSTMT stmt, SQLUSMALLINT column, SQLSMALLINT c_type, SQLPOINTER target,
                             SQLLEN capacity, SQLLEN* indicator) {
  KRI_ENTER("SQLGetData", stmt);
  if (SQLRETURN rc; Refused(entry, c_type, &rc)) return rc;
  // Comes after the type check because it records the column as read: a call refused for its C
  // type must not move the position in the row.
  if (SQLRETURN rc; OutOfOrder(entry, column, &rc)) return rc;
  if (IgnoresBigint(entry.profile()) && (c_type == SQL_C_SBIGINT || c_type == SQL_C_SLONG)) {
    return GetIgnoredBigint(entry.state(), column, c_type, target, indicator);
  }
  if (entry.profile() == Profile::kWide4 && c_type == SQL_C_WCHAR) {
    return GetWideValue(entry.state(), column, target, capacity, indicator);
  }
  return Real().SQLGetData(stmt, column, c_type, target, capacity, indicator);
}

SQLRETURN SQL_API SQLBindCol(SQLHSTMT stmt, SQLUSMALLINT column, SQLSMALLINT c_type, SQLPOINTER target,
                             SQLLEN capacity, SQLLEN* indicator) {
  KRI_ENTER("SQLBindCol", stmt);
  if (SQLRETURN rc; Refused(entry, c_type, &rc)) return rc;
  if (IgnoresBigint(entry.profile()) && c_type == SQL_C_SBIGINT) {
    // Accepted, and the column left unbound: fetches never write it.
    return Real().SQLBindCol(stmt, column, c_type, nullptr, 0, nullptr);
  }
  // A null target is let through, as that is how a column is unbound.
  if (entry.profile() == Profile::kWide4 && c_type == SQL_C_WCHAR && target != nullptr) {
    return Fail(entry.state(), "HYC00", "wide4 does not model SQLBindCol with SQL_C_WCHAR: use SQLGetData");
  }
  const SQLRETURN rc = Real().SQLBindCol(stmt, column, c_type, target, capacity, indicator);
  // Keeps the set that OutOfOrder compares with. Only a successful call changes it, because a
  // failed one leaves the real driver's bindings as they were.
  if (HandleState* state = entry.state(); state != nullptr && SQL_SUCCEEDED(rc)) {
    if (target != nullptr) {
      state->bound_columns.insert(column);
    } else {
      state->bound_columns.erase(column);
    }
  }
  return rc;
}

SQLRETURN SQL_API SQLBindParameter(SQLHSTMT stmt, SQLUSMALLINT number, SQLSMALLINT io_type, SQLSMALLINT c_type,
                                   SQLSMALLINT sql_type, SQLULEN size, SQLSMALLINT digits, SQLPOINTER data,
                                   SQLLEN capacity, SQLLEN* indicator) {
  KRI_ENTER("SQLBindParameter", stmt);
  if (SQLRETURN rc; Refused(entry, c_type, &rc)) return rc;
  HandleState* state = entry.state();
  // Binding a parameter again replaces what was recorded for it. A stale record would make the
  // next execution bind the old wide buffer over the new binding.
  if (state != nullptr) state->wide_parameters.erase(number);
  if (IgnoresBigint(entry.profile()) && c_type == SQL_C_SBIGINT) {
    // What reaches the server is an empty text, whatever the value.
    static SQLCHAR empty[1] = {0};
    // Static, like the empty text, because the real driver keeps both pointers and reads them at
    // execution, long after this call has returned.
    static SQLLEN nts = SQL_NTS;
    return Real().SQLBindParameter(stmt, number, io_type, SQL_C_CHAR, sql_type, size, digits, empty, 0, &nts);
  }
  if (entry.profile() == Profile::kBigintAsText && c_type == SQL_C_CHAR && sql_type == SQL_BIGINT) {
    // Accepted, and the digits reach the database as bytes: stored as a
    // blob, and equal to no integer.
    return Real().SQLBindParameter(stmt, number, io_type, SQL_C_BINARY, SQL_VARBINARY, size, digits, data, capacity,
                                   indicator);
  }
  if (entry.profile() == Profile::kWide4 && c_type == SQL_C_WCHAR && state != nullptr) {
    WideParameter& p = state->wide_parameters[number];
    // The values follow the struct's field order, in which digits come before size, unlike in the
    // arguments here. The caller's buffer is noted but not read, since its content may still
    // change until execution.
    p = WideParameter{io_type, sql_type, digits, size, data, capacity, indicator, {}, 0};
    // Bound now to check the arguments; bound again to the copy at execution.
    return Real().SQLBindParameter(stmt, number, io_type, c_type, sql_type, size, digits, p.copy.data(), 0,
                                   &p.copy_indicator);
  }
  return Real().SQLBindParameter(stmt, number, io_type, c_type, sql_type, size, digits, data, capacity, indicator);
}

SQLRETURN SQL_API SQLBindParam(SQLHSTMT stmt, SQLUSMALLINT number, SQLSMALLINT c_type, SQLSMALLINT sql_type,
                               SQLULEN size, SQLSMALLINT digits, SQLPOINTER data, SQLLEN* indicator) {
  // The refusals apply here, but not the other parameter changes: nothing is recorded for wide4,
  // and a bigint is forwarded as it is.
  KRI_ENTER("SQLBindParam", stmt);
  if (SQLRETURN rc; Refused(entry, c_type, &rc)) return rc;
  return Real().SQLBindParam(stmt, number, c_type, sql_type, size, digits, data, indicator);
}

SQLRETURN SQL_API SQLSetParam(SQLHSTMT stmt, SQLUSMALLINT number, SQLSMALLINT c_type, SQLSMALLINT sql_type,
                              SQLULEN size, SQLSMALLINT digits, SQLPOINTER data, SQLLEN* indicator) {
  KRI_ENTER("SQLSetParam", stmt);
  if (SQLRETURN rc; Refused(entry, c_type, &rc)) return rc;
  return Real().SQLSetParam(stmt, number, c_type, sql_type, size, digits, data, indicator);
}

// --- diagnostics: never counted nor failed, as the driver manager reads them after every failure -----------------

SQLRETURN SQL_API SQLGetDiagRec(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record, SQLCHAR* sqlstate,
                                SQLINTEGER* native, SQLCHAR* message, SQLSMALLINT capacity, SQLSMALLINT* length) {
  // Handles with nothing to change take the direct path, so the real driver fills the caller's
  // buffers itself.
  if (!ChangesDiagnostics(Find(handle))) {
    return Real().SQLGetDiagRec(type, handle, record, sqlstate, native, message, capacity, length);
  }
  const DiagnosticRecord d = ReadDiagnostic(type, handle, record);
  if (!SQL_SUCCEEDED(d.rc)) return d.rc;
  if (sqlstate != nullptr) {
    // The buffer must hold six bytes. They are zeroed first and at most five are copied, so the
    // state is terminated even if it is shorter.
    std::memset(sqlstate, 0, SQL_SQLSTATE_SIZE + 1);
    std::memcpy(sqlstate, d.sqlstate.data(), std::min<std::size_t>(d.sqlstate.size(), SQL_SQLSTATE_SIZE));
  }
  if (native != nullptr) *native = d.native;
  // A cut message is reported through the return code alone. Posting a diagnostic here would
  // change the very records being read.
  return CopyOut(d.message, message, capacity, length) ? SQL_SUCCESS_WITH_INFO : d.rc;
}

SQLRETURN SQL_API SQLGetDiagField(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record, SQLSMALLINT field,
                                  SQLPOINTER info, SQLSMALLINT capacity, SQLSMALLINT* length) {
  DiagnosticField answer;
  if (!OwnDiagnosticField(type, handle, record, field, &answer)) {
    return Real().SQLGetDiagField(type, handle, record, field, info, capacity, length);
  }
  if (answer.rc != SQL_SUCCESS) return answer.rc;
  // Capacity and length matter for texts only; an integer answer is written without looking at
  // them.
  if (answer.text) return CopyOut(answer.string_value, info, capacity, length) ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
  WriteDiagnosticInteger(field, info, answer.integer_value);
  return SQL_SUCCESS;
}

// The driver manager reads diagnostics through SQLGetDiagRec; SQLError
// reports the test driver's own diagnostic once, the real driver's as they
// are.
SQLRETURN SQL_API SQLError(SQLHENV env, SQLHDBC dbc, SQLHSTMT stmt, SQLCHAR* sqlstate, SQLINTEGER* native,
                           SQLCHAR* message, SQLSMALLINT capacity, SQLSMALLINT* length) {
  SQLSMALLINT type = 0;
  HandleState* state = Find(ErrorHandle(env, dbc, stmt, &type));
  if (state == nullptr || !state->own) return Real().SQLError(env, dbc, stmt, sqlstate, native, message, capacity, length);
  // Copies six bytes including the terminator, so the driver's own states must be exactly five
  // characters long.
  if (sqlstate != nullptr) std::memcpy(sqlstate, state->own->sqlstate.c_str(), SQL_SQLSTATE_SIZE + 1);
  if (native != nullptr) *native = 0;
  const bool cut = CopyOut(state->own->message, message, capacity, length);
  // Dropped only after state and message are copied out. The next SQLError then reaches the real
  // driver's records, even if this message was cut.
  state->own.reset();
  return cut ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
}
