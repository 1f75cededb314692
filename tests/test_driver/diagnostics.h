#ifndef KRI_TESTS_TEST_DRIVER_DIAGNOSTICS_H_
#define KRI_TESTS_TEST_DRIVER_DIAGNOSTICS_H_

// Diagnostic records as the test driver reports them: its own diagnostic if
// it posted one on the handle, else the real driver's, changed as the
// profile says (codepage_diag, bad_sqlstate).

#include <string>

#include "odbc.h"

namespace kri_test_driver {

struct DiagnosticRecord {
  SQLRETURN rc = SQL_NO_DATA;
  std::string sqlstate;  // bytes, normally five characters
  SQLINTEGER native = 0;
  std::string message;  // UTF-8, or Windows-1252 when in_codepage
  bool in_codepage = false;
};

DiagnosticRecord ReadDiagnostic(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record);

// SQLGetDiagField's answer for a field the test driver reports itself
// rather than the real driver: the own diagnostic's fields and header, and
// the SQLSTATE and message of any record. False: ask the real driver.
struct DiagnosticField {
  bool text = false;     // string_value, else integer_value
  std::string string_value;
  bool in_codepage = false;
  SQLLEN integer_value = 0;
  SQLRETURN rc = SQL_SUCCESS;
};
bool OwnDiagnosticField(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record, SQLSMALLINT field,
                        DiagnosticField* answer);

// Writes an integer diagnostic field in the width the field has.
void WriteDiagnosticInteger(SQLSMALLINT field, SQLPOINTER info, SQLLEN value);

// The handle of SQLError's three that it reports on, and its type.
SQLHANDLE ErrorHandle(SQLHENV env, SQLHDBC dbc, SQLHSTMT stmt, SQLSMALLINT* type);

}  // namespace kri_test_driver

#endif  // KRI_TESTS_TEST_DRIVER_DIAGNOSTICS_H_
