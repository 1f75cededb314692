// The test driver takes away what each profile says: one case per profile,
// each on the profile's data source (scripts/servers.sh) and with raw ODBC
// calls through the driver manager, W calls where the layer makes them.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "database.h"
#include "detail/odbc_api.h"
#include "detail/utf16.h"

namespace {

using odbc::detail::Utf16FromUtf8;
using odbc::detail::Utf8FromUtf16;
using odbc::detail::WideString;

// Both fields are empty when no record could be read.
struct Diagnostic {
  std::string sqlstate;  // as bytes: the narrow call's, or each wide unit's low byte
  std::string message;   // the narrow call's bytes, or the wide call's UTF-8
};

// Reads the first record only, through the wide call, as the layer would see it.
Diagnostic WideDiagnostic(SQLSMALLINT type, SQLHANDLE handle) {
  SQLWCHAR state[SQL_SQLSTATE_SIZE + 1] = {};
  SQLWCHAR text[1024] = {};
  SQLINTEGER native = 0;
  SQLSMALLINT length = 0;
  if (!SQL_SUCCEEDED(SQLGetDiagRecW(type, handle, 1, state, &native, text, 1024, &length))) return {};
  Diagnostic d;
  // Stops at the first zero unit. Under wide4 an 'H' arrives as the units 0x48 and 0, so only one
  // character is kept.
  for (int i = 0; i < SQL_SQLSTATE_SIZE && state[i] != 0; ++i) d.sqlstate += static_cast<char>(state[i]);
  // The end is found by searching for the terminator, since the reported length can exceed what
  // fits in the buffer.
  d.message = Utf8FromUtf16(text, std::char_traits<char16_t>::length(reinterpret_cast<const char16_t*>(text)));
  return d;
}

// Leaves the bytes as the narrow call gives them, with no conversion to UTF-8, so a test can
// compare a SQLSTATE byte for byte.
Diagnostic NarrowDiagnostic(SQLSMALLINT type, SQLHANDLE handle) {
  SQLCHAR state[SQL_SQLSTATE_SIZE + 1] = {};
  SQLCHAR text[1024] = {};
  SQLINTEGER native = 0;
  SQLSMALLINT length = 0;
  if (!SQL_SUCCEEDED(SQLGetDiagRec(type, handle, 1, state, &native, text, 1024, &length))) return {};
  return {reinterpret_cast<char*>(state), reinterpret_cast<char*>(text)};
}

// A connection of its own, made as the layer makes it (SQLDriverConnectW),
// and one statement on it.
class Session {
 public:
  // The order is ODBC's: the version must be set on the environment before a connection is
  // allocated from it. Nothing is asserted here, so a caller checks connect_rc() before it uses
  // stmt().
  explicit Session(const std::string& data_source) {
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_);
    SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_);
    WideString text = Utf16FromUtf8("DSN=" + data_source + ";");
    SQLSMALLINT out = 0;
    connect_rc_ = SQLDriverConnectW(dbc_, nullptr, text.data(), static_cast<SQLSMALLINT>(text.size()), nullptr, 0,
                                    &out, SQL_DRIVER_NOPROMPT);
    // A failed statement allocation also ends up in connect_rc_. Its diagnostic is on the
    // connection handle, the same place as a failed connect's.
    if (SQL_SUCCEEDED(connect_rc_)) connect_rc_ = SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &stmt_);
  }
  ~Session() {
    // The statement goes first, then the connection, then the environment, because ODBC frees no
    // parent that still has children. The statement is null when the connect failed.
    if (stmt_ != SQL_NULL_HSTMT) SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
    // Once more after a failed disconnect: the driver manager releases no
    // connection that is still open.
    if (!SQL_SUCCEEDED(SQLDisconnect(dbc_))) SQLDisconnect(dbc_);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    SQLFreeHandle(SQL_HANDLE_ENV, env_);
  }
  // A copy would free the same three handles a second time.
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  SQLRETURN connect_rc() const { return connect_rc_; }
  SQLHDBC dbc() const { return dbc_; }
  SQLHSTMT stmt() const { return stmt_; }

  SQLRETURN Run(const std::string& sql) {
    // Closes the cursor an earlier query left open, without which the next execution would be an
    // invalid cursor state. Column bindings, parameters and statement attributes survive this, and
    // some checks bind before they run.
    SQLFreeStmt(stmt_, SQL_CLOSE);
    WideString text = Utf16FromUtf8(sql);
    return SQLExecDirectW(stmt_, text.data(), static_cast<SQLINTEGER>(text.size()));
  }
  void MustRun(const std::string& sql) {
    const SQLRETURN rc = Run(sql);
    // SQL_NO_DATA is what ODBC 3 returns for an update or delete that touched no row, so it is no
    // failure. A failed ASSERT leaves this helper only; the calling check goes on.
    ASSERT_TRUE(SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA) << sql << ": " << WideDiagnostic(SQL_HANDLE_STMT, stmt_).message;
  }
  // Runs a query and stands on its first row.
  void MustSelect(const std::string& sql) {
    MustRun(sql);
    ASSERT_EQ(SQLFetch(stmt_), SQL_SUCCESS) << sql;
  }
  Diagnostic StatementDiagnostic() const { return WideDiagnostic(SQL_HANDLE_STMT, stmt_); }

 private:
  SQLHENV env_ = SQL_NULL_HENV;
  SQLHDBC dbc_ = SQL_NULL_HDBC;
  SQLHSTMT stmt_ = SQL_NULL_HSTMT;
  SQLRETURN connect_rc_ = SQL_ERROR;
};

// The first column's value as UTF-16 text, as the layer reads it.
SQLRETURN WideValue(Session& s, WideString& text, SQLLEN& indicator) {
  SQLWCHAR buffer[64] = {};
  const SQLRETURN rc = SQLGetData(s.stmt(), 1, SQL_C_WCHAR, buffer, sizeof buffer, &indicator);
  // Copies 63 units whatever the value's length, so the text carries zeros behind the value.
  // Callers cut it to the count they expect.
  text.assign(buffer, buffer + 63);
  return rc;
}

// A std::function rather than a plain pointer leaves room for the lambdas that pass CheckCodepage
// its flag.
struct ProfileCase {
  const char* data_source;
  std::function<void(Session&)> check;
};

// The same queries on the plain data source, where nothing is taken away.
void CheckPlain(Session& s) {
  // The two escaped bytes are one character in UTF-8, so the text has 6 bytes but 5 characters.
  s.MustSelect("SELECT 'h\xC3\xA9llo', CAST(5 AS BIGINT)");
  WideString text;
  SQLLEN indicator = 0;
  EXPECT_EQ(WideValue(s, text, indicator), SQL_SUCCESS);
  // The indicator counts bytes without the terminator: 5 UTF-16 units of 2 bytes are 10.
  EXPECT_EQ(indicator, 10);
  EXPECT_EQ(Utf8FromUtf16(text.data(), 5), "h\xC3\xA9llo");
  SQLBIGINT value = 0;
  EXPECT_EQ(SQLGetData(s.stmt(), 2, SQL_C_SBIGINT, &value, 0, &indicator), SQL_SUCCESS);
  EXPECT_EQ(value, 5);
  // Starts as the opposite of the expected answer, so the call has to write it.
  SQLUSMALLINT supported = SQL_FALSE;
  EXPECT_EQ(SQLGetFunctions(s.dbc(), SQL_API_SQLPRIMARYKEYS, &supported), SQL_SUCCESS);
  EXPECT_EQ(supported, SQL_TRUE);
}

void CheckAnsi(Session& s) {
  // Only the ANSI entry points exist...
  const std::string library = kri_test::RequiredEnvironment("KRI_TEST_SHIM_DIR") + "/libkri_test_driver_ansi.so";
  // RTLD_LOCAL keeps the library's SQL functions out of the process's global symbols, where they
  // could be taken for the driver manager's.
  void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  EXPECT_NE(dlsym(handle, "SQLExecDirect"), nullptr);
  EXPECT_EQ(dlsym(handle, "SQLExecDirectW"), nullptr);
  EXPECT_EQ(dlsym(handle, "SQLGetDiagRecW"), nullptr);
  dlclose(handle);
  // ... and the driver manager converts the W calls for them.
  s.MustSelect("SELECT 'h\xC3\xA9llo'");
  WideString text;
  SQLLEN indicator = 0;
  // This is the same wide read as on the plain source, and the value must come out the same
  // although the driver has no wide entry point.
  EXPECT_EQ(WideValue(s, text, indicator), SQL_SUCCESS);
  EXPECT_EQ(Utf8FromUtf16(text.data(), 5), "h\xC3\xA9llo");
}

void CheckNoWchar(Session& s) {
  s.MustSelect("SELECT 'x'");
  WideString text;
  SQLLEN indicator = 0;
  EXPECT_EQ(WideValue(s, text, indicator), SQL_ERROR);
  EXPECT_EQ(s.StatementDiagnostic().sqlstate, "07006");
  char narrow[8] = {};
  // The refusal concerns the C type and not the row: the same column can still be read as narrow
  // text afterwards.
  EXPECT_EQ(SQLGetData(s.stmt(), 1, SQL_C_CHAR, narrow, sizeof narrow, &indicator), SQL_SUCCESS);
  EXPECT_STREQ(narrow, "x");
  // Catalog results as well.
  s.MustRun("CREATE TABLE IF NOT EXISTS tblNoWchar (Id INTEGER PRIMARY KEY)");
  SQLFreeStmt(s.stmt(), SQL_CLOSE);
  // The table created above guarantees at least one row for the fetch.
  ASSERT_TRUE(SQL_SUCCEEDED(SQLTablesW(s.stmt(), nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0)));
  ASSERT_EQ(SQLFetch(s.stmt()), SQL_SUCCESS);
  SQLWCHAR name[64];
  // Column 3 of a SQLTables result is the table's name.
  EXPECT_EQ(SQLGetData(s.stmt(), 3, SQL_C_WCHAR, name, sizeof name, &indicator), SQL_ERROR);
  SQLFreeStmt(s.stmt(), SQL_CLOSE);
  WideString wide = Utf16FromUtf8("x");
  indicator = 2;
  // The temporary UTF-16 string lives until the full expression ends, which covers the call.
  ASSERT_TRUE(SQL_SUCCEEDED(SQLPrepareW(s.stmt(), Utf16FromUtf8("SELECT ?").data(), SQL_NTS)));
  // The refusal comes at the bind, so no execution is needed to see it. The length of 2 is one
  // UTF-16 unit in bytes.
  EXPECT_EQ(SQLBindParameter(s.stmt(), 1, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR, 1, 0, wide.data(), 2,
                             &indicator),
            SQL_ERROR);
}

// 4-byte units, as a driver built with a 4-byte wchar_t hands them out.
std::vector<std::uint32_t> Units32(const void* data, std::size_t bytes) {
  std::vector<std::uint32_t> units(bytes / 4);
  // Copied instead of cast, since the source may be a byte array with no alignment for 4-byte
  // reads. A remainder of fewer than 4 bytes is dropped.
  std::memcpy(units.data(), data, units.size() * 4);
  return units;
}

// A statement in 4-byte units, its length in the driver's characters.
SQLRETURN RunUtf32(Session& s, std::u32string sql) {
  SQLFreeStmt(s.stmt(), SQL_CLOSE);
  return SQLExecDirectW(s.stmt(), reinterpret_cast<SQLWCHAR*>(sql.data()), static_cast<SQLINTEGER>(sql.size() * 2));
}

void CheckWide4(Session& s) {
  // A statement's text in UTF-16 comes out garbled: the driver reads 4-byte
  // units. So does its diagnostic: read as UTF-16, "HY000" is "H".
  EXPECT_EQ(s.Run("SELECT 'ab'"), SQL_ERROR);
  EXPECT_EQ(s.StatementDiagnostic().sqlstate, "H");
  // In 4-byte units it is read right.
  ASSERT_TRUE(SQL_SUCCEEDED(RunUtf32(s, U"CREATE TABLE IF NOT EXISTS tblWide (Id INTEGER PRIMARY KEY)")));
  ASSERT_TRUE(SQL_SUCCEEDED(RunUtf32(s, U"SELECT 'ab\u00E9'")));
  ASSERT_EQ(SQLFetch(s.stmt()), SQL_SUCCESS);
  unsigned char buffer[64];
  // The filler makes the zero unit expected below proof that the driver wrote a terminator.
  std::memset(buffer, 0xAA, sizeof buffer);
  SQLLEN indicator = 0;
  EXPECT_EQ(SQLGetData(s.stmt(), 1, SQL_C_WCHAR, buffer, sizeof buffer, &indicator), SQL_SUCCESS);
  // Three characters of 4 bytes make 12. The comparison takes 16 bytes to include the terminator.
  EXPECT_EQ(indicator, 12);
  EXPECT_EQ(Units32(buffer, 16), (std::vector<std::uint32_t>{'a', 'b', 0xE9, 0}));
  // Catalog results and descriptions too: read as UTF-16, "tblWide" is "t".
  SQLFreeStmt(s.stmt(), SQL_CLOSE);
  std::u32string table = U"tblWide";
  // The primary key declared on tblWide gives this call a row to return. The name's length is
  // doubled for the same reason as in RunUtf32.
  ASSERT_TRUE(SQL_SUCCEEDED(SQLPrimaryKeysW(s.stmt(), nullptr, 0, nullptr, 0, reinterpret_cast<SQLWCHAR*>(table.data()),
                                            static_cast<SQLSMALLINT>(table.size() * 2))));
  ASSERT_EQ(SQLFetch(s.stmt()), SQL_SUCCESS);
  EXPECT_EQ(SQLGetData(s.stmt(), 3, SQL_C_WCHAR, buffer, sizeof buffer, &indicator), SQL_SUCCESS);
  // The 7 characters of the table name at 4 bytes each.
  EXPECT_EQ(indicator, 28);
  EXPECT_EQ(Utf8FromUtf16(reinterpret_cast<SQLWCHAR*>(buffer), 1), "t");
  // 't' is stored as the bytes 74 00 00 00, so the third byte belongs to the upper half of the
  // first unit and must be zero.
  EXPECT_EQ(buffer[2], 0);
  SQLWCHAR column[64] = {};
  SQLSMALLINT length = 0, type = 0, digits = 0, nullable = 0;
  SQLULEN size = 0;
  ASSERT_TRUE(SQL_SUCCEEDED(SQLDescribeColW(s.stmt(), 3, column, 64, &length, &type, &size, &digits, &nullable)));
  // Only the first 16 bytes are compared, the first four characters of the column's name
  // TABLE_NAME.
  EXPECT_EQ(Units32(column, 4 * 4), (std::vector<std::uint32_t>{'T', 'A', 'B', 'L'}));
}

void CheckNoBigint(Session& s) {
  s.MustSelect("SELECT 5");
  SQLBIGINT value = 0;
  SQLLEN indicator = 0;
  EXPECT_EQ(SQLGetData(s.stmt(), 1, SQL_C_SBIGINT, &value, 0, &indicator), SQL_ERROR);
  EXPECT_EQ(s.StatementDiagnostic().sqlstate, "HY003");
  SQLINTEGER small = 0;
  // The value itself is no obstacle: the same 5 can be had as a 4-byte integer after the refusal.
  EXPECT_EQ(SQLGetData(s.stmt(), 1, SQL_C_SLONG, &small, 0, &indicator), SQL_SUCCESS);
  EXPECT_EQ(small, 5);
  SQLFreeStmt(s.stmt(), SQL_CLOSE);
  // The parameter direction is refused as well, already at the bind. 19 is the number of digits a
  // BIGINT can have.
  EXPECT_EQ(SQLBindParameter(s.stmt(), 1, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 19, 0, &value, 0, nullptr),
            SQL_ERROR);
}

void CheckBigintIgnored(Session& s) {
  s.MustSelect("SELECT 5, 6");
  // A value the query does not return, so an untouched buffer can be told from a written one.
  SQLBIGINT value = -1;
  SQLLEN indicator = 0;
  EXPECT_EQ(SQLGetData(s.stmt(), 1, SQL_C_SBIGINT, &value, 0, &indicator), SQL_SUCCESS);
  EXPECT_EQ(value, -1);  // untouched
  // The call reports success and a full 8 bytes, so neither the return code nor the indicator
  // reveals that nothing was stored.
  EXPECT_EQ(indicator, 8);
  // SQL_C_SLONG is written 8 bytes wide.
  std::int32_t halves[2] = {-1, -1};
  // An 8-byte little-endian 6 puts 6 in the first half and 0 in the second, replacing both -1s. A
  // single 4-byte variable would be overrun here, hence the pair.
  EXPECT_EQ(SQLGetData(s.stmt(), 2, SQL_C_SLONG, halves, 0, &indicator), SQL_SUCCESS);
  EXPECT_EQ(halves[0], 6);
  EXPECT_EQ(halves[1], 0);
  // A parameter reaches the database as an empty text.
  s.MustRun("DROP TABLE IF EXISTS tblIgnored");
  // SQLite's INTEGER affinity converts text only if it looks like a number, so an empty text is
  // stored as it is.
  s.MustRun("CREATE TABLE tblIgnored (v INTEGER)");
  SQLFreeStmt(s.stmt(), SQL_CLOSE);
  ASSERT_TRUE(SQL_SUCCEEDED(SQLPrepareW(s.stmt(), Utf16FromUtf8("INSERT INTO tblIgnored VALUES (?)").data(), SQL_NTS)));
  value = 42;
  // For a fixed-size C type ODBC takes no length from the indicator, so 0 does not ask for an
  // empty value.
  indicator = 0;
  ASSERT_EQ(SQLBindParameter(s.stmt(), 1, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 19, 0, &value, 0, &indicator),
            SQL_SUCCESS);
  ASSERT_TRUE(SQL_SUCCEEDED(SQLExecute(s.stmt())));
  // The binding points at locals of this function, and the next statement has no parameter.
  SQLFreeStmt(s.stmt(), SQL_RESET_PARAMS);
  // quote() shows the stored type too: an empty text prints as '', a NULL as NULL and the bound
  // number would print as 42.
  s.MustSelect("SELECT quote(v) FROM tblIgnored");
  char quoted[16] = {};
  EXPECT_EQ(SQLGetData(s.stmt(), 1, SQL_C_CHAR, quoted, sizeof quoted, &indicator), SQL_SUCCESS);
  EXPECT_STREQ(quoted, "''");
}

void CheckNoCatalog(Session& s) {
  for (SQLUSMALLINT function : {SQL_API_SQLPRIMARYKEYS, SQL_API_SQLSPECIALCOLUMNS, SQL_API_SQLSTATISTICS}) {
    // Reset to true on each round, so the driver must write the false.
    SQLUSMALLINT supported = SQL_TRUE;
    EXPECT_EQ(SQLGetFunctions(s.dbc(), function, &supported), SQL_SUCCESS);
    EXPECT_EQ(supported, SQL_FALSE) << function;
  }
  // The same question in its second form: one call that fills a bitmap for all functions. Both
  // forms have to agree.
  SQLUSMALLINT all[SQL_API_ODBC3_ALL_FUNCTIONS_SIZE] = {};
  EXPECT_EQ(SQLGetFunctions(s.dbc(), SQL_API_ODBC3_ALL_FUNCTIONS, all), SQL_SUCCESS);
  EXPECT_FALSE(SQL_FUNC_EXISTS(all, SQL_API_SQLPRIMARYKEYS));
  // A function the profile leaves alone is still reported, which rules out a bitmap that is merely
  // blank.
  EXPECT_TRUE(SQL_FUNC_EXISTS(all, SQL_API_SQLTABLES));
  WideString table = Utf16FromUtf8("tblAny");
  const SQLSMALLINT n = static_cast<SQLSMALLINT>(table.size());
  // The table is not created here; the expected error is about the function, whatever name is
  // passed.
  EXPECT_EQ(SQLPrimaryKeysW(s.stmt(), nullptr, 0, nullptr, 0, table.data(), n), SQL_ERROR);
  EXPECT_EQ(s.StatementDiagnostic().sqlstate, "IM001");
  EXPECT_EQ(SQLSpecialColumnsW(s.stmt(), SQL_BEST_ROWID, nullptr, 0, nullptr, 0, table.data(), n, SQL_SCOPE_CURROW,
                               SQL_NULLABLE),
            SQL_ERROR);
  EXPECT_EQ(s.StatementDiagnostic().sqlstate, "IM001");
  EXPECT_EQ(SQLStatisticsW(s.stmt(), nullptr, 0, nullptr, 0, table.data(), n, SQL_INDEX_ALL, SQL_QUICK), SQL_ERROR);
  EXPECT_EQ(s.StatementDiagnostic().sqlstate, "IM001");
}

void CheckBigintAsInteger(Session& s) {
  s.MustRun("DROP TABLE IF EXISTS tblBig");
  s.MustRun("CREATE TABLE tblBig (Big BIGINT, Small INTEGER)");
  // No row is needed: the columns of the empty table can be described once the query has run.
  s.MustRun("SELECT Big, Small FROM tblBig");
  SQLWCHAR name[32];
  SQLSMALLINT length = 0, type = 0, digits = 0, nullable = 0;
  SQLULEN size = 0;
  ASSERT_TRUE(SQL_SUCCEEDED(SQLDescribeColW(s.stmt(), 1, name, 32, &length, &type, &size, &digits, &nullable)));
  EXPECT_EQ(type, SQL_INTEGER);
  // The size is what still gives the column away: 19 digits here against the 10 of the genuine
  // INTEGER below.
  EXPECT_EQ(size, 19u);
  SQLLEN attribute = 0;
  // The type can be asked for in two ways, and the attribute must tell the same story as
  // SQLDescribeColW.
  ASSERT_TRUE(SQL_SUCCEEDED(SQLColAttributeW(s.stmt(), 1, SQL_DESC_CONCISE_TYPE, nullptr, 0, nullptr, &attribute)));
  EXPECT_EQ(attribute, SQL_INTEGER);
  ASSERT_TRUE(SQL_SUCCEEDED(SQLDescribeColW(s.stmt(), 2, name, 32, &length, &type, &size, &digits, &nullable)));
  EXPECT_EQ(type, SQL_INTEGER);
  EXPECT_EQ(size, 10u);
}

// The real driver's message names the missing table, "tblNoSuch€": in
// Windows-1252 the euro sign is 0x80, which widened one to one is U+0080.
void CheckCodepage(Session& s, bool ansi_build) {
  // The last three bytes are the euro sign in UTF-8.
  EXPECT_EQ(s.Run("SELECT * FROM tblNoSuch\xE2\x82\xAC"), SQL_ERROR);
  const Diagnostic wide = WideDiagnostic(SQL_HANDLE_STMT, s.stmt());
  EXPECT_EQ(wide.sqlstate, "HY000");
  EXPECT_NE(wide.message.find("no such table: tblNoSuch"), std::string::npos) << wide.message;
  // Checked for both builds: the euro sign must not come through intact.
  EXPECT_EQ(wide.message.find("tblNoSuch\xE2\x82\xAC"), std::string::npos) << wide.message;
  if (!ansi_build) {
    // U+0080 is the two bytes C2 80 in UTF-8. This is asked only of the wide build, because in the
    // ANSI build the driver manager does the widening and its conversion decides the character.
    EXPECT_NE(wide.message.find("tblNoSuch\xC2\x80"), std::string::npos) << wide.message;
  }
}

void CheckBadSqlstate(Session& s) {
  EXPECT_EQ(s.Run("SELECT * FROM tblNoSuchTable"), SQL_ERROR);
  // The literal is split because a hex escape takes every hex digit after it: unsplit, the 2 would
  // become part of the escape. The state is the three bytes '4', 1 and '2'.
  EXPECT_EQ(NarrowDiagnostic(SQL_HANDLE_STMT, s.stmt()).sqlstate, std::string("4\x01" "2"));
  EXPECT_EQ(s.StatementDiagnostic().sqlstate, std::string("4\x01" "2"));
}

// The same digits match an integer as SQL_DECIMAL and as SQL_INTEGER, and
// match none as SQL_BIGINT; SQL_C_SBIGINT parameters reach it as ''.
void CheckBigintAsText(Session& s) {
  s.MustRun("DROP TABLE IF EXISTS tblAsText");
  s.MustRun("CREATE TABLE tblAsText (v INTEGER)");
  // This is 2 to the power 53 plus 1, the first whole number a double cannot hold, so a detour
  // through floating point would turn it into 9007199254740992.
  s.MustRun("INSERT INTO tblAsText VALUES (9007199254740993)");
  struct Case {
    SQLSMALLINT sql_type;
    const char* count;
  };
  // Only the declared SQL type changes between the rounds; the digits and the C type stay the
  // same. The expected count is 1 where the parameter equals the stored integer.
  for (const Case c : {Case{SQL_BIGINT, "0"}, Case{SQL_DECIMAL, "1"}, Case{SQL_INTEGER, "1"}}) {
    SCOPED_TRACE(c.sql_type);
    SQLFreeStmt(s.stmt(), SQL_CLOSE);
    ASSERT_TRUE(SQL_SUCCEEDED(
        SQLPrepareW(s.stmt(), Utf16FromUtf8("SELECT COUNT(*) FROM tblAsText WHERE v = ?").data(), SQL_NTS)));
    char digits[] = "9007199254740993";
    // Leaves out the terminator: 16 digits.
    SQLLEN length = sizeof digits - 1;
    ASSERT_TRUE(SQL_SUCCEEDED(SQLBindParameter(s.stmt(), 1, SQL_PARAM_INPUT, SQL_C_CHAR, c.sql_type, 20, 0, digits,
                                               length, &length)));
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecute(s.stmt())));
    ASSERT_TRUE(SQL_SUCCEEDED(SQLFetch(s.stmt())));
    char count[8] = {};
    SQLLEN indicator = 0;
    EXPECT_TRUE(SQL_SUCCEEDED(SQLGetData(s.stmt(), 1, SQL_C_CHAR, count, sizeof count, &indicator)));
    EXPECT_STREQ(count, c.count);
    // digits and length end with this round of the loop, so the binding to them must go first.
    SQLFreeStmt(s.stmt(), SQL_RESET_PARAMS);
  }
  SQLFreeStmt(s.stmt(), SQL_CLOSE);
  // The integer side of this profile behaves as bigint_ignored does, so that whole check is run
  // again. It relies on the cursor being closed and the parameters reset.
  CheckBigintIgnored(s);
}

void CheckGeneric(Session& s) {
  char name[64] = {};
  SQLSMALLINT length = 0;
  ASSERT_TRUE(SQL_SUCCEEDED(SQLGetInfo(s.dbc(), SQL_DBMS_NAME, name, sizeof name, &length)));
  EXPECT_STREQ(name, "Kri Test DBMS");
  SQLUSMALLINT supported = SQL_TRUE;
  EXPECT_EQ(SQLGetFunctions(s.dbc(), SQL_API_SQLPRIMARYKEYS, &supported), SQL_SUCCESS);
  // Only the primary key function is missing here, whereas no_catalog lacks SQLStatistics too.
  EXPECT_EQ(supported, SQL_FALSE);
  EXPECT_EQ(SQLGetFunctions(s.dbc(), SQL_API_SQLSTATISTICS, &supported), SQL_SUCCESS);
  // The variable holds false from the question before, so the true must come from this call.
  EXPECT_EQ(supported, SQL_TRUE);
}

SQLRETURN SetRowArraySize(Session& s, SQLULEN rows) {
  // The attribute is an integer passed in the pointer argument itself, not the address of one. It
  // stays set on the statement across later queries.
  return SQLSetStmtAttr(s.stmt(), SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(rows), 0);
}

void CheckGetDataInOrder(Session& s) {
  // A nonzero start, so that 0, meaning no extension offered, has to be written by the call.
  SQLUINTEGER extensions = 99;
  ASSERT_TRUE(SQL_SUCCEEDED(SQLGetInfoW(s.dbc(), SQL_GETDATA_EXTENSIONS, &extensions, sizeof extensions, nullptr)));
  EXPECT_EQ(extensions, 0u);
  char name[64] = {};
  ASSERT_TRUE(SQL_SUCCEEDED(SQLGetInfo(s.dbc(), SQL_DBMS_NAME, name, sizeof name, nullptr)));
  EXPECT_STREQ(name, "Kri Test DBMS");
  // After the last bound column only, and in increasing order.
  SQLBIGINT bound = 0, value = 0;
  SQLLEN bound_indicator = 0, indicator = 0;
  // Bound before the query runs; the fetch in MustSelect then fills it. Column 2 becomes the last
  // bound column.
  ASSERT_EQ(SQLBindCol(s.stmt(), 2, SQL_C_SBIGINT, &bound, 0, &bound_indicator), SQL_SUCCESS);
  s.MustSelect("SELECT 1, 2, 3, 4");
  EXPECT_EQ(bound, 2);
  // Column 1 lies before bound column 2, so it is refused.
  EXPECT_EQ(SQLGetData(s.stmt(), 1, SQL_C_SBIGINT, &value, 0, &indicator), SQL_ERROR);
  EXPECT_EQ(s.StatementDiagnostic().sqlstate, "07009");
  // Column 4 lies behind the bound one. Skipping column 3 is allowed, but going back to it
  // afterwards is not.
  EXPECT_EQ(SQLGetData(s.stmt(), 4, SQL_C_SBIGINT, &value, 0, &indicator), SQL_SUCCESS);
  EXPECT_EQ(value, 4);
  EXPECT_EQ(SQLGetData(s.stmt(), 3, SQL_C_SBIGINT, &value, 0, &indicator), SQL_ERROR);
  EXPECT_EQ(s.StatementDiagnostic().sqlstate, "07009");
  // Unbound, every column from the first, in the next row as well.
  ASSERT_EQ(SQLFreeStmt(s.stmt(), SQL_UNBIND), SQL_SUCCESS);
  s.MustRun("SELECT 1, 2 UNION ALL SELECT 3, 4");
  // The rows are (1, 2) and (3, 4). Reading column 1 of the second row after column 2 of the first
  // works only if the order starts afresh with each fetch.
  for (SQLBIGINT first : {1, 3}) {
    ASSERT_EQ(SQLFetch(s.stmt()), SQL_SUCCESS);
    EXPECT_EQ(SQLGetData(s.stmt(), 1, SQL_C_SBIGINT, &value, 0, &indicator), SQL_SUCCESS);
    EXPECT_EQ(value, first);
    EXPECT_EQ(SQLGetData(s.stmt(), 2, SQL_C_SBIGINT, &value, 0, &indicator), SQL_SUCCESS);
    EXPECT_EQ(value, first + 1);
  }
  // One row a fetch, whatever is asked.
  EXPECT_EQ(SetRowArraySize(s, 64), SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(s.StatementDiagnostic().sqlstate, "01S02");
  SQLULEN rows = 0;
  EXPECT_EQ(SQLGetStmtAttr(s.stmt(), SQL_ATTR_ROW_ARRAY_SIZE, &rows, sizeof rows, nullptr), SQL_SUCCESS);
  EXPECT_EQ(rows, 1u);
}

void CheckRowError(Session& s) {
  // Gives the numbers 1 to 600, so each value is also its row's number.
  const std::string rows =
      "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 600) SELECT x FROM n";
  // One row a fetch: the 300th fails.
  SQLBIGINT value = 0;
  SQLLEN indicator = 0;
  ASSERT_EQ(SQLBindCol(s.stmt(), 1, SQL_C_SBIGINT, &value, 0, &indicator), SQL_SUCCESS);
  s.MustRun(rows);
  // Fetches rows 1 to 299, which must all succeed.
  for (int row = 1; row < 300; ++row) ASSERT_EQ(SQLFetch(s.stmt()), SQL_SUCCESS) << "row " << row;
  EXPECT_EQ(SQLFetch(s.stmt()), SQL_ERROR);
  EXPECT_EQ(s.StatementDiagnostic().sqlstate, "22003");
  // In blocks of 256: the row's status in the second block, the fetch with information.
  std::vector<SQLBIGINT> values(256);
  std::vector<SQLLEN> indicators(256);
  std::vector<SQLUSMALLINT> status(256);
  SQLULEN fetched = 0;
  // From here on each fetch writes up to 256 elements, so every bound array must have at least
  // that many. The single variable bound above is replaced before the next fetch.
  ASSERT_EQ(SetRowArraySize(s, 256), SQL_SUCCESS);
  ASSERT_EQ(SQLSetStmtAttr(s.stmt(), SQL_ATTR_ROW_STATUS_PTR, status.data(), 0), SQL_SUCCESS);
  ASSERT_EQ(SQLSetStmtAttr(s.stmt(), SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0), SQL_SUCCESS);
  ASSERT_EQ(SQLBindCol(s.stmt(), 1, SQL_C_SBIGINT, values.data(), 0, indicators.data()), SQL_SUCCESS);
  // Running the query again closes the old cursor and starts the count of rows from the beginning.
  s.MustRun(rows);
  ASSERT_EQ(SQLFetch(s.stmt()), SQL_SUCCESS);
  EXPECT_EQ(fetched, 256u);
  ASSERT_EQ(SQLFetch(s.stmt()), SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(s.StatementDiagnostic().sqlstate, "22003");
  // The failed row is counted among those fetched.
  EXPECT_EQ(fetched, 256u);
  // The second block holds rows 257 to 512, so index i is row 257 + i: 42 is row 299, and 43 is
  // row 300, the one that fails. Its neighbours on both sides are unharmed.
  EXPECT_EQ(status[42], SQL_ROW_SUCCESS);
  EXPECT_EQ(values[42], 299);
  EXPECT_EQ(status[43], SQL_ROW_ERROR);
  EXPECT_EQ(values[43], 300) << "the value is there: only its status tells";
  EXPECT_EQ(status[44], SQL_ROW_SUCCESS);
}

// Each data source is set up for one profile. The names share a prefix of 7 characters, which the
// test names below leave out.
const ProfileCase kCases[] = {
    {"KriShimPlain", CheckPlain},
    {"KriShimAnsi", CheckAnsi},
    {"KriShimNoWchar", CheckNoWchar},
    {"KriShimWide4", CheckWide4},
    {"KriShimNoBigint", CheckNoBigint},
    {"KriShimBigintIgnored", CheckBigintIgnored},
    {"KriShimNoCatalog", CheckNoCatalog},
    {"KriShimBigintAsInteger", CheckBigintAsInteger},
    {"KriShimCodepage", [](Session& s) { CheckCodepage(s, false); }},
    {"KriShimCodepageAnsi", [](Session& s) { CheckCodepage(s, true); }},
    {"KriShimBadSqlstate", CheckBadSqlstate},
    {"KriShimGeneric", CheckGeneric},
    {"KriShimGetDataInOrder", CheckGetDataInOrder},
    {"KriShimRowError", CheckRowError},
    {"KriShimBigintAsText", CheckBigintAsText},
};

class TestDriverProfile : public testing::TestWithParam<ProfileCase> {};

TEST_P(TestDriverProfile, TakesAwayWhatItSays) {
  kri_test::RequiredEnvironment("KRI_TEST_SHIM");
  Session session(GetParam().data_source);
  // Must come before the check, which uses the statement without asking whether there is one.
  ASSERT_TRUE(SQL_SUCCEEDED(session.connect_rc())) << WideDiagnostic(SQL_HANDLE_DBC, session.dbc()).message;
  GetParam().check(session);
}

INSTANTIATE_TEST_SUITE_P(Profiles, TestDriverProfile, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ProfileCase>& info) {
                           // "KriShimWide4" becomes "Wide4". What remains must be unique and made
                           // of letters and digits, as googletest requires of test names.
                           return std::string(info.param.data_source).substr(7);
                         });

// --- fault ----------------------------------------------------------------------------------------------------------

class FaultFiles {
 public:
  FaultFiles()
      : fail_at_(kri_test::RequiredEnvironment("KRI_TEST_SHIM_FAIL_AT_FILE")),
        calls_(kri_test::RequiredEnvironment("KRI_TEST_SHIM_CALLS_FILE")) {}
  ~FaultFiles() {
    // Both files go, so that a number left behind cannot make a call of a later test's connection
    // fail.
    std::remove(fail_at_.c_str());
    std::remove(calls_.c_str());
  }
  // The temporary stream is closed at the end of the statement, so the number is in the file
  // before the next connection is made.
  void FailAt(long n) { std::ofstream(fail_at_) << n << "\n"; }
  long Calls() const {
    // Stays -1 when the file cannot be opened, which no real count can be.
    long n = -1;
    std::ifstream(calls_) >> n;
    return n;
  }

 private:
  std::string fail_at_, calls_;
};

// What the layer does in small: connect, prepare, bind, execute, read.
// Returns the first diagnostic of the first failed step, empty if none failed.
std::string RunOnce() {
  // The session ends when the function returns, so its disconnect and the freeing of its handles
  // are part of each run. The message is copied out before that.
  Session s("KriShimFault");
  // Covers the statement's allocation too, whose diagnostic is also on the connection.
  if (!SQL_SUCCEEDED(s.connect_rc())) return WideDiagnostic(SQL_HANDLE_DBC, s.dbc()).message + " (connect)";
  WideString sql = Utf16FromUtf8("SELECT ? + 1");
  if (!SQL_SUCCEEDED(SQLPrepareW(s.stmt(), sql.data(), SQL_NTS))) return s.StatementDiagnostic().message;
  SQLBIGINT in = 41, out = 0;
  SQLLEN indicator = 0;
  // The chain stops at the first failed step, so the diagnostic read next is still that step's: a
  // further call on the statement would clear it.
  if (!SQL_SUCCEEDED(SQLBindParameter(s.stmt(), 1, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 19, 0, &in, 0,
                                      &indicator)) ||
      !SQL_SUCCEEDED(SQLExecute(s.stmt())) || !SQL_SUCCEEDED(SQLFetch(s.stmt())) ||
      !SQL_SUCCEEDED(SQLGetData(s.stmt(), 1, SQL_C_SBIGINT, &out, 0, &indicator))) {
    return s.StatementDiagnostic().message;
  }
  // 41 + 1 is 42. A wrong result with no error reported comes back as a failure text of its own.
  return out == 42 ? "" : "wrong value " + std::to_string(out);
}

TEST(TestDriverFault, FailsEachCallInTurnAndCountsThem) {
  FaultFiles files;
  // The run without a fault comes first: it proves the steps work and leaves the number of calls
  // that bounds the loop.
  ASSERT_EQ(RunOnce(), "");
  const long calls = files.Calls();
  ASSERT_GT(calls, 8);
  long seen = 0;
  for (long n = 1; n <= calls; ++n) {
    files.FailAt(n);
    const std::string failure = RunOnce();
    // Some failures show nowhere: those of the calls the driver manager makes
    // for itself and ignores (SQLGetFunctions after the connect, which it then
    // asks function by function; a new statement's descriptors), the release
    // (never failed), and the disconnect's, which the run tries again.
    // (KRI_TEST_DRIVER_TRACE lists the calls.)
    if (failure.empty()) continue;
    ++seen;
    // The words behind the number keep call 1 from matching the message of call 12.
    EXPECT_NE(failure.find("injected failure at call " + std::to_string(n) + " of SQL"), std::string::npos)
        << "call " << n << ": " << failure;
  }
  // Seven steps: connect, statement allocation, prepare, bind, execute, fetch and SQLGetData.
  EXPECT_GE(seen, 7);  // each of the run's own calls, connect to SQLGetData
  // And nothing fails once the file is gone.
  files.FailAt(0);
  // The file now holds 0, which no call can match because the count starts at 1.
  EXPECT_EQ(RunOnce(), "");
  // An equal count shows that the run makes the same calls each time, which the loop depends on
  // when it picks a call by its number.
  EXPECT_EQ(files.Calls(), calls);
}

}  // namespace
