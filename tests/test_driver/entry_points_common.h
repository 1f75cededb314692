#ifndef KRI_TESTS_TEST_DRIVER_ENTRY_POINTS_COMMON_H_
#define KRI_TESTS_TEST_DRIVER_ENTRY_POINTS_COMMON_H_

// What the ANSI and the W entry points share: connecting, and the profiles'
// changes to descriptions and to wide parameters.

#include <array>
#include <string>

#include "registry.h"

namespace kri_test_driver {

// What the generic profile says the DBMS is: no engine the program knows.
inline constexpr const char* kGenericDbmsName = "Kri Test DBMS";

// The profiles that name a DBMS the program has no code for (kGenericDbmsName).
inline bool IsGeneric(Profile profile) { return profile == Profile::kGeneric || profile == Profile::kGetDataInOrder; }

inline constexpr std::array<SQLUSMALLINT, 3> kCatalogFunctions = {SQL_API_SQLPRIMARYKEYS, SQL_API_SQLSPECIALCOLUMNS,
                                                                  SQL_API_SQLSTATISTICS};

// Whether the profile takes that catalog function away: all three for
// no_catalog; SQLPrimaryKeys for generic, whose tables are then told apart by
// what the other two say (the SQLite driver's SQLPrimaryKeys reports a
// unique index as the key where a table has none).
inline bool Lacks(Profile profile, SQLUSMALLINT function) {
  return profile == Profile::kNoCatalog || (IsGeneric(profile) && function == SQL_API_SQLPRIMARYKEYS);
}

// What SQLGetInfo answers for SQL_GETDATA_EXTENSIONS under the profile, for
// the real driver's answer: none of them for getdata_in_order.
inline SQLUINTEGER GetDataExtensions(Profile profile, SQLUINTEGER real) {
  return profile == Profile::kGetDataInOrder ? 0 : real;
}

// A statement's new result: nothing read of it yet.
void BeginResult(HandleState* state);
// Before a statement runs: slow_execute waits kSlowExecuteMicroseconds.
void SlowExecute(const Entry& entry);
// After a fetch that returned rc: a new row to read. row_error: the error
// row among the rows fetched fails, in its block's row status (the fetch
// then returns SQL_SUCCESS_WITH_INFO), or with SQL_ERROR where the rows
// come one at a time; its diagnostic is 22003.
SQLRETURN AfterFetch(const Entry& entry, SQLHSTMT stmt, SQLRETURN rc);

// getdata_in_order: SQL_ATTR_ROW_ARRAY_SIZE other than 1 is answered with
// 01S02 and set to 1. Else forwarded.
SQLRETURN SetStatementAttribute(const Entry& entry, SQLHSTMT stmt, SQLINTEGER attribute, SQLPOINTER value,
                                SQLINTEGER length);

std::string Text(const SQLCHAR* text, SQLINTEGER length);

// Reads the connection's settings and counts the connect. False: the connect
// fails without reaching the real driver (bad settings, or injected), its
// diagnostic posted.
bool BeginConnect(const char* function, SQLHDBC dbc, const std::string& connection_string,
                  const std::string& data_source);
SQLRETURN EndConnect(SQLHDBC dbc, SQLRETURN rc);

SQLRETURN NoSuchFunction(HandleState* state);

// bigint_as_integer: a BIGINT column described as an INTEGER of 19 digits.
void DescribeAsProfile(Profile profile, SQLSMALLINT* type, SQLULEN* size);
void ColumnAttributeAsProfile(Profile profile, SQLHSTMT stmt, SQLUSMALLINT column, SQLUSMALLINT field,
                              SQLLEN* number);

// wide4: binds the real driver to UTF-16 copies of the statement's
// SQL_C_WCHAR parameters, whose buffers hold 4-byte units; before each
// execution, as the real driver reads bound parameters then.
void BindWideParameters(HandleState* state);

}  // namespace kri_test_driver

#endif  // KRI_TESTS_TEST_DRIVER_ENTRY_POINTS_COMMON_H_
