/*
 * Answers requests for diagnostics on a handle from one of two sources: the test driver's own
 * diagnostic kept in the handle's state, or the real driver's records. ReadDiagnostic gives whole
 * records and applies the profile's changes; OwnDiagnosticField answers single fields and uses
 * ReadDiagnostic for the real driver's SQLSTATE, message and native code. The real records of a
 * known handle are read once and kept in its state, so both functions see the same list.
 */
#include "diagnostics.h"

#include <cstring>

#include "out_text.h"
#include "real_driver.h"
#include "registry.h"
#include "text.h"

namespace kri_test_driver {
namespace {

// A handle without state or without a connection, such as an environment, has no profile to apply
// and counts as plain.
Profile ProfileOf(HandleState* state) {
  return state != nullptr && state->connection ? state->connection->profile : Profile::kPlain;
}

// Three characters, one of them a control character: what a driver hands out
// that fills SQLSTATE from a message of its own.
const std::string kBadSqlstate("4\x01" "2", 3);

}  // namespace

namespace {

RealDiagnostic ReadRealRecord(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record, SQLRETURN* rc) {
  RealDiagnostic d;
  // One zeroed byte more than the SQLSTATE needs, so the conversion to a string below finds its
  // end.
  SQLCHAR sqlstate[SQL_SQLSTATE_SIZE + 1] = {};
  *rc = ReadWhole<SQLSMALLINT>(d.message, [&](SQLCHAR* text, SQLSMALLINT capacity, SQLSMALLINT* length) {
    return Real().SQLGetDiagRec(type, handle, record, sqlstate, &d.native, text, capacity, length);
  });
  d.sqlstate = reinterpret_cast<const char*>(sqlstate);
  return d;
}

}  // namespace

DiagnosticRecord ReadDiagnostic(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record) {
  DiagnosticRecord result;
  HandleState* state = Find(handle);
  if (state != nullptr && state->own) {
    // An own diagnostic is the only record on its handle and hides the real driver's; any other
    // number gets the default SQL_NO_DATA.
    if (record != 1) return result;
    result.rc = SQL_SUCCESS;
    result.sqlstate = state->own->sqlstate;
    result.message = state->own->message;
    return result;
  }
  RealDiagnostic real;
  if (state == nullptr) {
    // A handle the driver does not know (a descriptor): read as it is.
    real = ReadRealRecord(type, handle, record, &result.rc);
    if (!SQL_SUCCEEDED(result.rc)) return result;
  } else {
    // The first request reads all records, from 1 up to the first number that fails, and keeps
    // them. An empty list is kept too, so a handle without records is not read again while the
    // list stands.
    if (!state->real_diagnostics) {
      state->real_diagnostics.emplace();
      for (SQLSMALLINT n = 1;; ++n) {
        SQLRETURN rc = SQL_SUCCESS;
        RealDiagnostic d = ReadRealRecord(type, handle, n, &rc);
        if (!SQL_SUCCEEDED(rc)) break;
        state->real_diagnostics->push_back(std::move(d));
      }
    }
    // Records count from 1 and the vector from 0: with two kept, record 2 is index 1 and record 3
    // gives SQL_NO_DATA.
    if (record < 1 || static_cast<std::size_t>(record) > state->real_diagnostics->size()) return result;
    real = (*state->real_diagnostics)[static_cast<std::size_t>(record) - 1];
    result.rc = SQL_SUCCESS;
  }
  result.sqlstate = real.sqlstate;
  result.native = real.native;
  result.message = real.message;
  // Changes the copy only; the kept records stay as the real driver gave them, so a repeated read
  // does not convert a message twice.
  switch (ProfileOf(state)) {
    case Profile::kCodepageDiag:
      result.message = Cp1252FromUtf8(result.message);
      result.in_codepage = true;
      break;
    case Profile::kBadSqlstate:
      result.sqlstate = kBadSqlstate;
      break;
    default:
      break;
  }
  return result;
}

bool OwnDiagnosticField(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record, SQLSMALLINT field,
                        DiagnosticField* answer) {
  HandleState* state = Find(handle);
  if (state != nullptr && state->own) {
    if (record == 0) {
      // Each of these returns stores the answer and then yields true through the comma operator:
      // the field is answered here. The header reports one record, matching ReadDiagnostic.
      if (field == SQL_DIAG_NUMBER) return answer->integer_value = 1, true;
      if (field == SQL_DIAG_RETURNCODE) return answer->integer_value = SQL_ERROR, true;
      return false;  // the statement's row counts and function: the real driver's
    }
    if (record != 1) return answer->rc = SQL_NO_DATA, true;
    switch (field) {
      case SQL_DIAG_SQLSTATE:
        return answer->text = true, answer->string_value = state->own->sqlstate, true;
      case SQL_DIAG_MESSAGE_TEXT:
        return answer->text = true, answer->string_value = state->own->message, true;
      case SQL_DIAG_CLASS_ORIGIN:
      case SQL_DIAG_SUBCLASS_ORIGIN:
        return answer->text = true, answer->string_value = "ODBC 3.0", true;
      case SQL_DIAG_CONNECTION_NAME:
      case SQL_DIAG_SERVER_NAME:
        // Marked as text with string_value left empty: the name is reported as an empty string.
        return answer->text = true, true;
      case SQL_DIAG_NATIVE:
        return answer->integer_value = 0, true;
      case SQL_DIAG_COLUMN_NUMBER:
        return answer->integer_value = SQL_NO_COLUMN_NUMBER, true;
      case SQL_DIAG_ROW_NUMBER:
        return answer->integer_value = SQL_NO_ROW_NUMBER, true;
      default:
        // The record exists but this field is not offered, hence SQL_ERROR and not SQL_NO_DATA.
        return answer->rc = SQL_ERROR, true;
    }
  }
  // The real driver's records, from those kept (ReadDiagnostic).
  if (state == nullptr || record < 1 ||
      (field != SQL_DIAG_SQLSTATE && field != SQL_DIAG_MESSAGE_TEXT && field != SQL_DIAG_NATIVE)) {
    return false;
  }
  const DiagnosticRecord d = ReadDiagnostic(type, handle, record);
  answer->rc = d.rc;
  answer->text = field != SQL_DIAG_NATIVE;
  answer->integer_value = d.native;
  answer->string_value = field == SQL_DIAG_SQLSTATE ? d.sqlstate : d.message;
  // Only the message is ever recoded, so a SQLSTATE never carries the flag.
  answer->in_codepage = field == SQL_DIAG_MESSAGE_TEXT && d.in_codepage;
  return true;
}

void WriteDiagnosticInteger(SQLSMALLINT field, SQLPOINTER info, SQLLEN value) {
  // The caller's variable is only as wide as the field's type. Writing an SQLLEN for every field
  // would overwrite memory behind a smaller one.
  if (info == nullptr) return;
  if (field == SQL_DIAG_RETURNCODE) {
    *static_cast<SQLRETURN*>(info) = static_cast<SQLRETURN>(value);
  } else if (field == SQL_DIAG_ROW_NUMBER || field == SQL_DIAG_CURSOR_ROW_COUNT || field == SQL_DIAG_ROW_COUNT) {
    *static_cast<SQLLEN*>(info) = value;
  } else {
    *static_cast<SQLINTEGER*>(info) = static_cast<SQLINTEGER>(value);
  }
}

// The innermost handle given wins: statement, then connection, then environment.
SQLHANDLE ErrorHandle(SQLHENV env, SQLHDBC dbc, SQLHSTMT stmt, SQLSMALLINT* type) {
  if (stmt != SQL_NULL_HSTMT) return *type = SQL_HANDLE_STMT, stmt;
  if (dbc != SQL_NULL_HDBC) return *type = SQL_HANDLE_DBC, dbc;
  return *type = SQL_HANDLE_ENV, env;
}

}  // namespace kri_test_driver
