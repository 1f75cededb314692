// The test driver's W entry points (not in the ANSI build). The real driver
// has only ANSI ones, which take and give UTF-8: each W call converts its
// texts to UTF-8, calls the real ANSI function, and converts what comes back,
// in the profile's units (wide_text.h).
//
// The connect calls read their texts as UTF-16 whatever the profile: the
// profile is known only from them, and a wide4 driver that did not connect
// would show nothing else.

#include <cstring>

#include "connection_settings.h"
#include "diagnostics.h"
#include "entry_points_common.h"
#include "out_text.h"
#include "real_driver.h"
#include "registry.h"
#include "text.h"
#include "wide_text.h"

using namespace kri_test_driver;

namespace {

// Asked for anew in each call, since the width of a unit depends on the profile of the handle's
// connection.
WideText Wide(const Entry& entry) { return WideText::For(entry.state()); }

// For the incoming texts of the connect calls only. What they give back goes through
// WideText::For, as the profile is known by then.
const WideText kUtf16(false);

// For texts of the real driver, which are UTF-8. SQLSTATEs and messages in a code page go through
// CodePointsFromBytes instead.
std::u32string CodePoints(const std::string& utf8) { return CodePointsFromUtf8(utf8); }

// A cut text is a warning, 01004, unless the call already reported one.
SQLRETURN Cut(const Entry& entry, SQLRETURN rc, bool cut) {
  // A call that already returned SQL_SUCCESS_WITH_INFO keeps that code, and no second record is
  // added to its diagnostics.
  if (!cut || rc != SQL_SUCCESS) return rc;
  Post(entry.state(), "01004", "String data, right truncated");
  return SQL_SUCCESS_WITH_INFO;
}

// Decides whether SQLGetInfoW converts an answer. A text type left out of the list would reach the
// caller as UTF-8 bytes, and a numeric type put in it would be read as characters. Anything not
// listed counts as a number.
bool IsTextInfo(SQLUSMALLINT type) {
  switch (type) {
    case SQL_ACCESSIBLE_PROCEDURES: case SQL_ACCESSIBLE_TABLES: case SQL_CATALOG_NAME:
    case SQL_CATALOG_NAME_SEPARATOR: case SQL_CATALOG_TERM: case SQL_COLLATION_SEQ: case SQL_COLUMN_ALIAS:
    case SQL_DATA_SOURCE_NAME: case SQL_DATA_SOURCE_READ_ONLY: case SQL_DATABASE_NAME: case SQL_DBMS_NAME:
    case SQL_DBMS_VER: case SQL_DESCRIBE_PARAMETER: case SQL_DM_VER: case SQL_DRIVER_NAME: case SQL_DRIVER_ODBC_VER:
    case SQL_DRIVER_VER: case SQL_EXPRESSIONS_IN_ORDERBY: case SQL_IDENTIFIER_QUOTE_CHAR: case SQL_INTEGRITY:
    case SQL_KEYWORDS: case SQL_LIKE_ESCAPE_CLAUSE: case SQL_MAX_ROW_SIZE_INCLUDES_LONG: case SQL_MULT_RESULT_SETS:
    case SQL_MULTIPLE_ACTIVE_TXN: case SQL_NEED_LONG_DATA_LEN: case SQL_ODBC_VER: case SQL_ORDER_BY_COLUMNS_IN_SELECT:
    case SQL_OUTER_JOINS: case SQL_PROCEDURE_TERM: case SQL_PROCEDURES: case SQL_ROW_UPDATES: case SQL_SCHEMA_TERM:
    case SQL_SEARCH_PATTERN_ESCAPE: case SQL_SERVER_NAME: case SQL_SPECIAL_CHARACTERS: case SQL_TABLE_TERM:
    case SQL_USER_NAME: case SQL_XOPEN_CLI_YEAR:
      return true;
    default:
      return false;
  }
}

// Text fields of SQLColAttribute and of descriptors.
bool IsTextField(SQLUSMALLINT field) {
  // SQL_COLUMN_NAME is the ODBC 2 number of the column name and differs from SQL_DESC_NAME, so
  // both are listed. The other ODBC 2 names of these texts share their values with the SQL_DESC
  // ones.
  switch (field) {
    case SQL_DESC_BASE_COLUMN_NAME: case SQL_DESC_BASE_TABLE_NAME: case SQL_DESC_CATALOG_NAME: case SQL_DESC_LABEL:
    case SQL_DESC_LITERAL_PREFIX: case SQL_DESC_LITERAL_SUFFIX: case SQL_DESC_LOCAL_TYPE_NAME: case SQL_DESC_NAME:
    case SQL_DESC_SCHEMA_NAME: case SQL_DESC_TABLE_NAME: case SQL_DESC_TYPE_NAME: case SQL_COLUMN_NAME:
      return true;
    default:
      return false;
  }
}

// Asked only for fields the test driver does not answer itself. The fields not listed here are
// forwarded with the caller's buffer untouched.
bool IsTextDiagnosticField(SQLSMALLINT field) {
  return field == SQL_DIAG_SQLSTATE || field == SQL_DIAG_MESSAGE_TEXT || field == SQL_DIAG_CLASS_ORIGIN ||
         field == SQL_DIAG_SUBCLASS_ORIGIN || field == SQL_DIAG_CONNECTION_NAME || field == SQL_DIAG_SERVER_NAME ||
         field == SQL_DIAG_DYNAMIC_FUNCTION;
}

// The same test serves reading and setting, so an attribute added here is converted in both
// directions.
bool IsTextConnectAttribute(SQLINTEGER attribute) {
  return attribute == SQL_ATTR_CURRENT_CATALOG || attribute == SQL_ATTR_TRACEFILE ||
         attribute == SQL_ATTR_TRANSLATE_LIB;
}

// A message in a code page is not valid UTF-8, so decoding it as such would damage its non-ASCII
// characters.
std::u32string MessageCodePoints(const DiagnosticRecord& d) {
  return d.in_codepage ? CodePointsFromBytes(d.message) : CodePoints(d.message);
}

}  // namespace

// --- connecting ---------------------------------------------------------------------------------------------------

SQLRETURN SQL_API SQLConnectW(SQLHDBC dbc, SQLWCHAR* dsn, SQLSMALLINT dsn_length, SQLWCHAR* user,
                              SQLSMALLINT user_length, SQLWCHAR* password, SQLSMALLINT password_length) {
  // The three objects own the converted texts and have to outlive the real call, which gets
  // pointers into them.
  Narrow d(kUtf16, dsn, dsn_length), u(kUtf16, user, user_length), p(kUtf16, password, password_length);
  // Comes before the real connect because it may refuse the call, with its diagnostic already
  // posted. There is no connection string here, so the settings can come from the data source name
  // alone.
  if (!BeginConnect("SQLConnectW", dbc, "", d.value())) return SQL_ERROR;
  return EndConnect(dbc, Real().SQLConnect(dbc, d.get(), d.length(), u.get(), u.length(), p.get(), p.length()));
}

SQLRETURN SQL_API SQLDriverConnectW(SQLHDBC dbc, SQLHWND window, SQLWCHAR* in, SQLSMALLINT in_length, SQLWCHAR* out,
                                    SQLSMALLINT out_capacity, SQLSMALLINT* out_length, SQLUSMALLINT completion) {
  Narrow text(kUtf16, in, in_length);
  // The DSN value is taken out of the converted string and passed separately, the same argument
  // SQLConnectW fills with its data source name.
  if (!BeginConnect("SQLDriverConnectW", dbc, text.value(), ConnectionStringValue(text.value(), "DSN"))) {
    return SQL_ERROR;
  }
  std::string result;
  // The completed string is collected in UTF-8 first. The caller's capacity counts wide units, so
  // it cannot be handed to the ANSI function as a number of bytes.
  const SQLRETURN rc = ReadWhole<SQLSMALLINT>(result, [&](SQLCHAR* b, SQLSMALLINT cap, SQLSMALLINT* len) {
    return Real().SQLDriverConnect(dbc, window, text.get(), text.length(), b, cap, len, completion);
  });
  // Called for a failed connect too, so it has to stand before the return below.
  EndConnect(dbc, rc);
  if (!SQL_SUCCEEDED(rc)) return rc;
  HandleState* state = Find(dbc);
  // OutChars is the first operand so that it runs whatever rc is; swapping the two would leave the
  // caller's buffer unwritten after a warning. The rule is that of Cut, written out because this
  // call has no entry.
  if (!WideText::For(state).OutChars(CodePoints(result), out, out_capacity, out_length) || rc != SQL_SUCCESS) return rc;
  Post(state, "01004", "String data, right truncated");
  return SQL_SUCCESS_WITH_INFO;
}

SQLRETURN SQL_API SQLBrowseConnectW(SQLHDBC dbc, SQLWCHAR* in, SQLSMALLINT in_length, SQLWCHAR* out,
                                    SQLSMALLINT out_capacity, SQLSMALLINT* out_length) {
  Narrow text(kUtf16, in, in_length);
  if (!BeginConnect("SQLBrowseConnectW", dbc, text.value(), ConnectionStringValue(text.value(), "DSN"))) {
    return SQL_ERROR;
  }
  std::string result;
  const SQLRETURN rc = ReadWhole<SQLSMALLINT>(result, [&](SQLCHAR* b, SQLSMALLINT cap, SQLSMALLINT* len) {
    return Real().SQLBrowseConnect(dbc, text.get(), text.length(), b, cap, len);
  });
  EndConnect(dbc, rc);
  // SQL_NEED_DATA is not a success code, yet it comes with the text that says which attributes are
  // still wanted. The caller needs that text for its next call.
  if (SQL_SUCCEEDED(rc) || rc == SQL_NEED_DATA) {
    WideText::For(Find(dbc)).OutChars(CodePoints(result), out, out_capacity, out_length);
  }
  return rc;
}

// --- statements ---------------------------------------------------------------------------------------------------

SQLRETURN SQL_API SQLPrepareW(SQLHSTMT stmt, SQLWCHAR* text, SQLINTEGER length) {
  KRI_ENTER("SQLPrepareW", stmt);
  Narrow sql(Wide(entry), text, length);
  // Statement texts use long_length, which suits the SQLINTEGER argument. Names and patterns use
  // length, as their functions take a SQLSMALLINT.
  return Real().SQLPrepare(stmt, sql.get(), sql.long_length());
}

SQLRETURN SQL_API SQLExecDirectW(SQLHSTMT stmt, SQLWCHAR* text, SQLINTEGER length) {
  KRI_ENTER("SQLExecDirectW", stmt);
  SlowExecute(entry);
  Narrow sql(Wide(entry), text, length);
  // Has to come after the application has filled its buffers and before the real execution, which
  // reads the parameters. Binding any earlier would send old values.
  BindWideParameters(entry.state());
  // Forgets what was read of the previous result, so that the first column of the new one is not
  // taken for a continuation or refused as out of order.
  BeginResult(entry.state());
  return Real().SQLExecDirect(stmt, sql.get(), sql.long_length());
}

SQLRETURN SQL_API SQLNativeSqlW(SQLHDBC dbc, SQLWCHAR* in, SQLINTEGER in_length, SQLWCHAR* out, SQLINTEGER capacity,
                                SQLINTEGER* length) {
  KRI_ENTER("SQLNativeSqlW", dbc);
  Narrow sql(Wide(entry), in, in_length);
  std::string result;
  // The template argument has to match the length type of the real function: SQLINTEGER here,
  // SQLSMALLINT for most descriptions and names.
  const SQLRETURN rc = ReadWhole<SQLINTEGER>(result, [&](SQLCHAR* b, SQLINTEGER cap, SQLINTEGER* len) {
    return Real().SQLNativeSql(dbc, sql.get(), sql.long_length(), b, cap, len);
  });
  if (!SQL_SUCCEEDED(rc)) return rc;
  // Capacity and length are in characters here, hence OutChars. Functions whose buffer is a plain
  // pointer count bytes and use OutBytes.
  return Cut(entry, rc, Wide(entry).OutChars(CodePoints(result), out, capacity, length));
}

SQLRETURN SQL_API SQLGetCursorNameW(SQLHSTMT stmt, SQLWCHAR* name, SQLSMALLINT capacity, SQLSMALLINT* length) {
  KRI_ENTER("SQLGetCursorNameW", stmt);
  std::string result;
  const SQLRETURN rc = ReadWhole<SQLSMALLINT>(result, [&](SQLCHAR* b, SQLSMALLINT cap, SQLSMALLINT* len) {
    return Real().SQLGetCursorName(stmt, b, cap, len);
  });
  // After a failure or SQL_NO_DATA, result holds nothing meaningful, so the caller's buffer is
  // left alone. The other reading calls keep to this as well.
  if (!SQL_SUCCEEDED(rc)) return rc;
  return Cut(entry, rc, Wide(entry).OutChars(CodePoints(result), name, capacity, length));
}

SQLRETURN SQL_API SQLSetCursorNameW(SQLHSTMT stmt, SQLWCHAR* name, SQLSMALLINT length) {
  KRI_ENTER("SQLSetCursorNameW", stmt);
  // The name is converted with its own length, so the caller may pass a counted text or SQL_NTS as
  // ODBC allows.
  Narrow n(Wide(entry), name, length);
  return Real().SQLSetCursorName(stmt, n.get(), n.length());
}

// --- descriptions -------------------------------------------------------------------------------------------------

SQLRETURN SQL_API SQLDescribeColW(SQLHSTMT stmt, SQLUSMALLINT column, SQLWCHAR* name, SQLSMALLINT capacity,
                                  SQLSMALLINT* length, SQLSMALLINT* type, SQLULEN* size, SQLSMALLINT* digits,
                                  SQLSMALLINT* nullable) {
  KRI_ENTER("SQLDescribeColW", stmt);
  std::string result;
  const SQLRETURN rc = ReadWhole<SQLSMALLINT>(result, [&](SQLCHAR* b, SQLSMALLINT cap, SQLSMALLINT* len) {
    // Only the name takes the detour through result. The real driver writes type, size, digits and
    // nullable straight into the caller's variables.
    return Real().SQLDescribeCol(stmt, column, b, cap, len, type, size, digits, nullable);
  });
  if (!SQL_SUCCEEDED(rc)) return rc;
  // Changes the caller's type and size in place, so it must wait until the real driver has filled
  // them and succeeded.
  DescribeAsProfile(entry.profile(), type, size);
  return Cut(entry, rc, Wide(entry).OutChars(CodePoints(result), name, capacity, length));
}

namespace {

// Shared by the ODBC 3 and the ODBC 2 function, which differ only in the real function passed as
// call. It is a template so that each may have its own pointer type.
template <class RealCall>
SQLRETURN ColumnAttribute(const Entry& entry, SQLHSTMT stmt, SQLUSMALLINT column, SQLUSMALLINT field,
                          SQLPOINTER text, SQLSMALLINT capacity, SQLSMALLINT* length, SQLLEN* number, RealCall call) {
  // A numeric field needs no conversion, but a profile may report another number for it. That
  // change follows a successful call, when number has been set.
  if (!IsTextField(field)) {
    const SQLRETURN rc = call(stmt, column, field, text, capacity, length, number);
    if (SQL_SUCCEEDED(rc)) ColumnAttributeAsProfile(entry.profile(), stmt, column, field, number);
    return rc;
  }
  std::string result;
  const SQLRETURN rc = ReadWhole<SQLSMALLINT>(result, [&](SQLCHAR* b, SQLSMALLINT cap, SQLSMALLINT* len) {
    return call(stmt, column, field, b, cap, len, number);
  });
  if (!SQL_SUCCEEDED(rc)) return rc;
  // Capacity and length of this buffer are in bytes: a name of 10 characters takes 20 bytes in
  // UTF-16, if none needs a surrogate pair, and 40 in 4-byte units, plus the terminator.
  return Cut(entry, rc, Wide(entry).OutBytes(CodePoints(result), text, capacity, length));
}

}  // namespace

SQLRETURN SQL_API SQLColAttributeW(SQLHSTMT stmt, SQLUSMALLINT column, SQLUSMALLINT field, SQLPOINTER text,
                                   SQLSMALLINT capacity, SQLSMALLINT* length, SQLLEN* number) {
  KRI_ENTER("SQLColAttributeW", stmt);
  return ColumnAttribute(entry, stmt, column, field, text, capacity, length, number, Real().SQLColAttribute);
}

SQLRETURN SQL_API SQLColAttributesW(SQLHSTMT stmt, SQLUSMALLINT column, SQLUSMALLINT field, SQLPOINTER text,
                                    SQLSMALLINT capacity, SQLSMALLINT* length, SQLLEN* number) {
  KRI_ENTER("SQLColAttributesW", stmt);
  // Goes to the real ODBC 2 function rather than to SQLColAttribute, as the two number some fields
  // differently.
  return ColumnAttribute(entry, stmt, column, field, text, capacity, length, number, Real().SQLColAttributes);
}

SQLRETURN SQL_API SQLGetDescFieldW(SQLHDESC desc, SQLSMALLINT record, SQLSMALLINT field, SQLPOINTER value,
                                   SQLINTEGER capacity, SQLINTEGER* length) {
  KRI_ENTER("SQLGetDescFieldW", desc);
  // The cast only matches the parameter type of IsTextField, which serves column attributes and
  // descriptor fields alike. The real driver still gets the signed field.
  if (!IsTextField(static_cast<SQLUSMALLINT>(field))) {
    return Real().SQLGetDescField(desc, record, field, value, capacity, length);
  }
  std::string result;
  const SQLRETURN rc = ReadWhole<SQLINTEGER>(result, [&](SQLCHAR* b, SQLINTEGER cap, SQLINTEGER* len) {
    return Real().SQLGetDescField(desc, record, field, b, cap, len);
  });
  if (!SQL_SUCCEEDED(rc)) return rc;
  return Cut(entry, rc, Wide(entry).OutBytes(CodePoints(result), value, capacity, length));
}

SQLRETURN SQL_API SQLSetDescFieldW(SQLHDESC desc, SQLSMALLINT record, SQLSMALLINT field, SQLPOINTER value,
                                   SQLINTEGER length) {
  KRI_ENTER("SQLSetDescFieldW", desc);
  // A null value has no text to convert, so it is forwarded even for a text field.
  if (!IsTextField(static_cast<SQLUSMALLINT>(field)) || value == nullptr) {
    return Real().SQLSetDescField(desc, record, field, value, length);
  }
  // The length given is in bytes of wide text, and the one passed on is in bytes of UTF-8. The
  // name ab comes in as 4 bytes of UTF-16, or 8 in 4-byte units, and goes on as 2.
  std::string text = Wide(entry).InBytes(static_cast<SQLWCHAR*>(value), length);
  return Real().SQLSetDescField(desc, record, field, text.data(), static_cast<SQLINTEGER>(text.size()));
}

SQLRETURN SQL_API SQLGetDescRecW(SQLHDESC desc, SQLSMALLINT record, SQLWCHAR* name, SQLSMALLINT capacity,
                                 SQLSMALLINT* length, SQLSMALLINT* type, SQLSMALLINT* subtype, SQLLEN* size,
                                 SQLSMALLINT* precision, SQLSMALLINT* scale, SQLSMALLINT* nullable) {
  KRI_ENTER("SQLGetDescRecW", desc);
  std::string result;
  const SQLRETURN rc = ReadWhole<SQLSMALLINT>(result, [&](SQLCHAR* b, SQLSMALLINT cap, SQLSMALLINT* len) {
    // As in SQLDescribeColW, the numbers go directly to the caller and only the name is converted.
    return Real().SQLGetDescRec(desc, record, b, cap, len, type, subtype, size, precision, scale, nullable);
  });
  if (!SQL_SUCCEEDED(rc)) return rc;
  return Cut(entry, rc, Wide(entry).OutChars(CodePoints(result), name, capacity, length));
}

// --- information and attributes -----------------------------------------------------------------------------------

SQLRETURN SQL_API SQLGetInfoW(SQLHDBC dbc, SQLUSMALLINT type, SQLPOINTER value, SQLSMALLINT capacity,
                              SQLSMALLINT* length) {
  KRI_ENTER("SQLGetInfoW", dbc);
  if (type == SQL_GETDATA_EXTENSIONS) {
    // Read into a local variable because the profile may replace the answer, and because the
    // caller may pass a null value just to learn the length.
    SQLUINTEGER real = 0;
    const SQLRETURN rc = Real().SQLGetInfo(dbc, type, &real, sizeof real, length);
    // Under getdata_in_order the answer is 0, which agrees with the order SQLGetData then
    // enforces. Other profiles pass the real bits on.
    if (SQL_SUCCEEDED(rc) && value != nullptr) *static_cast<SQLUINTEGER*>(value) = GetDataExtensions(entry.profile(), real);
    return rc;
  }
  // Numeric answers are written by the real driver at their own width, so the caller's buffer goes
  // through unconverted.
  if (!IsTextInfo(type)) return Real().SQLGetInfo(dbc, type, value, capacity, length);
  std::string result;
  const SQLRETURN rc = ReadWhole<SQLSMALLINT>(result, [&](SQLCHAR* b, SQLSMALLINT cap, SQLSMALLINT* len) {
    return Real().SQLGetInfo(dbc, type, b, cap, len);
  });
  if (!SQL_SUCCEEDED(rc)) return rc;
  // Replaced before the conversion, so that the length and the cut describe the new name: 13
  // characters, which are 26 bytes in UTF-16 and 52 in 4-byte units.
  if (type == SQL_DBMS_NAME && IsGeneric(entry.profile())) result = kGenericDbmsName;
  return Cut(entry, rc, Wide(entry).OutBytes(CodePoints(result), value, capacity, length));
}

SQLRETURN SQL_API SQLGetConnectAttrW(SQLHDBC dbc, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER capacity,
                                     SQLINTEGER* length) {
  KRI_ENTER("SQLGetConnectAttrW", dbc);
  // Numbers and handles must not pass through a text buffer, so only the listed attributes are
  // converted.
  if (!IsTextConnectAttribute(attribute)) return Real().SQLGetConnectAttr(dbc, attribute, value, capacity, length);
  std::string result;
  const SQLRETURN rc = ReadWhole<SQLINTEGER>(result, [&](SQLCHAR* b, SQLINTEGER cap, SQLINTEGER* len) {
    return Real().SQLGetConnectAttr(dbc, attribute, b, cap, len);
  });
  if (!SQL_SUCCEEDED(rc)) return rc;
  // Attribute buffers are measured in bytes, so a current catalog of 4 ASCII characters reports 8
  // bytes in UTF-16 and 16 in 4-byte units.
  return Cut(entry, rc, Wide(entry).OutBytes(CodePoints(result), value, capacity, length));
}

SQLRETURN SQL_API SQLSetConnectAttrW(SQLHDBC dbc, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length) {
  KRI_ENTER("SQLSetConnectAttrW", dbc);
  // For a numeric attribute, value may be the number itself cast to a pointer. Reading it as text
  // would then follow an address that does not exist.
  if (!IsTextConnectAttribute(attribute) || value == nullptr) {
    return Real().SQLSetConnectAttr(dbc, attribute, value, length);
  }
  // The converted string has its own byte count, which replaces the caller's; passing the old
  // length on would reach past the end of the shorter text.
  std::string text = Wide(entry).InBytes(static_cast<SQLWCHAR*>(value), length);
  return Real().SQLSetConnectAttr(dbc, attribute, text.data(), static_cast<SQLINTEGER>(text.size()));
}

// No statement attribute is text.
SQLRETURN SQL_API SQLGetStmtAttrW(SQLHSTMT stmt, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER capacity,
                                  SQLINTEGER* length) {
  KRI_ENTER("SQLGetStmtAttrW", stmt);
  return Real().SQLGetStmtAttr(stmt, attribute, value, capacity, length);
}

SQLRETURN SQL_API SQLSetStmtAttrW(SQLHSTMT stmt, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length) {
  KRI_ENTER("SQLSetStmtAttrW", stmt);
  // Not forwarded directly, because getdata_in_order has to step in when an application asks for
  // more than one row at a time.
  return SetStatementAttribute(entry, stmt, attribute, value, length);
}

SQLRETURN SQL_API SQLGetTypeInfoW(SQLHSTMT stmt, SQLSMALLINT type) {
  KRI_ENTER("SQLGetTypeInfoW", stmt);
  // The type is a plain number, so there is no text to convert on the way in.
  return Real().SQLGetTypeInfo(stmt, type);
}

// --- catalog ------------------------------------------------------------------------------------------------------

SQLRETURN SQL_API SQLTablesW(SQLHSTMT s, SQLWCHAR* c, SQLSMALLINT cl, SQLWCHAR* sc, SQLSMALLINT scl, SQLWCHAR* t,
                             SQLSMALLINT tl, SQLWCHAR* ty, SQLSMALLINT tyl) {
  KRI_ENTER("SQLTablesW", s);
  const WideText w = Wide(entry);
  // One object for each pair of text and length, in the order of the arguments. ODBC tells a null
  // argument, which sets no restriction, from an empty text, so a conversion has to keep the two
  // apart.
  Narrow a(w, c, cl), b(w, sc, scl), d(w, t, tl), e(w, ty, tyl);
  return Real().SQLTables(s, a.get(), a.length(), b.get(), b.length(), d.get(), d.length(), e.get(), e.length());
}

SQLRETURN SQL_API SQLColumnsW(SQLHSTMT s, SQLWCHAR* c, SQLSMALLINT cl, SQLWCHAR* sc, SQLSMALLINT scl, SQLWCHAR* t,
                              SQLSMALLINT tl, SQLWCHAR* col, SQLSMALLINT coll) {
  KRI_ENTER("SQLColumnsW", s);
  const WideText w = Wide(entry);
  // The column pattern comes last, where SQLTablesW has its list of table types.
  Narrow a(w, c, cl), b(w, sc, scl), d(w, t, tl), e(w, col, coll);
  return Real().SQLColumns(s, a.get(), a.length(), b.get(), b.length(), d.get(), d.length(), e.get(), e.length());
}

SQLRETURN SQL_API SQLColumnPrivilegesW(SQLHSTMT s, SQLWCHAR* c, SQLSMALLINT cl, SQLWCHAR* sc, SQLSMALLINT scl,
                                       SQLWCHAR* t, SQLSMALLINT tl, SQLWCHAR* col, SQLSMALLINT coll) {
  KRI_ENTER("SQLColumnPrivilegesW", s);
  const WideText w = Wide(entry);
  // The four texts must stay alive through the call below, so they are named objects rather than
  // temporaries built for each pointer.
  Narrow a(w, c, cl), b(w, sc, scl), d(w, t, tl), e(w, col, coll);
  return Real().SQLColumnPrivileges(s, a.get(), a.length(), b.get(), b.length(), d.get(), d.length(), e.get(),
                                    e.length());
}

SQLRETURN SQL_API SQLTablePrivilegesW(SQLHSTMT s, SQLWCHAR* c, SQLSMALLINT cl, SQLWCHAR* sc, SQLSMALLINT scl,
                                      SQLWCHAR* t, SQLSMALLINT tl) {
  KRI_ENTER("SQLTablePrivilegesW", s);
  const WideText w = Wide(entry);
  // Takes no column, so three texts are enough.
  Narrow a(w, c, cl), b(w, sc, scl), d(w, t, tl);
  return Real().SQLTablePrivileges(s, a.get(), a.length(), b.get(), b.length(), d.get(), d.length());
}

SQLRETURN SQL_API SQLPrimaryKeysW(SQLHSTMT s, SQLWCHAR* c, SQLSMALLINT cl, SQLWCHAR* sc, SQLSMALLINT scl, SQLWCHAR* t,
                                  SQLSMALLINT tl) {
  KRI_ENTER("SQLPrimaryKeysW", s);
  // Refused before any conversion, under no_catalog and under the generic profiles. The real
  // driver is not asked, and so cannot answer with a key the profile hides.
  if (Lacks(entry.profile(), SQL_API_SQLPRIMARYKEYS)) return NoSuchFunction(entry.state());
  const WideText w = Wide(entry);
  Narrow a(w, c, cl), b(w, sc, scl), d(w, t, tl);
  return Real().SQLPrimaryKeys(s, a.get(), a.length(), b.get(), b.length(), d.get(), d.length());
}

SQLRETURN SQL_API SQLSpecialColumnsW(SQLHSTMT s, SQLUSMALLINT kind, SQLWCHAR* c, SQLSMALLINT cl, SQLWCHAR* sc,
                                     SQLSMALLINT scl, SQLWCHAR* t, SQLSMALLINT tl, SQLUSMALLINT scope,
                                     SQLUSMALLINT nullable) {
  KRI_ENTER("SQLSpecialColumnsW", s);
  // In effect a test for no_catalog: the generic profiles lose SQLPrimaryKeys only and still get
  // an answer here.
  if (Lacks(entry.profile(), SQL_API_SQLSPECIALCOLUMNS)) return NoSuchFunction(entry.state());
  const WideText w = Wide(entry);
  Narrow a(w, c, cl), b(w, sc, scl), d(w, t, tl);
  return Real().SQLSpecialColumns(s, kind, a.get(), a.length(), b.get(), b.length(), d.get(), d.length(), scope,
                                  nullable);
}

SQLRETURN SQL_API SQLStatisticsW(SQLHSTMT s, SQLWCHAR* c, SQLSMALLINT cl, SQLWCHAR* sc, SQLSMALLINT scl, SQLWCHAR* t,
                                 SQLSMALLINT tl, SQLUSMALLINT unique, SQLUSMALLINT accuracy) {
  KRI_ENTER("SQLStatisticsW", s);
  // Like SQLSpecialColumnsW, this stays available under the generic profiles, whose tables are
  // told apart by these two.
  if (Lacks(entry.profile(), SQL_API_SQLSTATISTICS)) return NoSuchFunction(entry.state());
  const WideText w = Wide(entry);
  Narrow a(w, c, cl), b(w, sc, scl), d(w, t, tl);
  return Real().SQLStatistics(s, a.get(), a.length(), b.get(), b.length(), d.get(), d.length(), unique, accuracy);
}

SQLRETURN SQL_API SQLForeignKeysW(SQLHSTMT s, SQLWCHAR* pc, SQLSMALLINT pcl, SQLWCHAR* ps, SQLSMALLINT psl,
                                  SQLWCHAR* pt, SQLSMALLINT ptl, SQLWCHAR* fc, SQLSMALLINT fcl, SQLWCHAR* fs,
                                  SQLSMALLINT fsl, SQLWCHAR* ft, SQLSMALLINT ftl) {
  KRI_ENTER("SQLForeignKeysW", s);
  const WideText w = Wide(entry);
  // The first three texts name the table with the primary key, the last three the one with the
  // foreign key. Mixing up the halves would reverse the direction of the question.
  Narrow a(w, pc, pcl), b(w, ps, psl), c(w, pt, ptl), d(w, fc, fcl), e(w, fs, fsl), f(w, ft, ftl);
  return Real().SQLForeignKeys(s, a.get(), a.length(), b.get(), b.length(), c.get(), c.length(), d.get(), d.length(),
                               e.get(), e.length(), f.get(), f.length());
}

SQLRETURN SQL_API SQLProceduresW(SQLHSTMT s, SQLWCHAR* c, SQLSMALLINT cl, SQLWCHAR* sc, SQLSMALLINT scl, SQLWCHAR* p,
                                 SQLSMALLINT pl) {
  KRI_ENTER("SQLProceduresW", s);
  const WideText w = Wide(entry);
  // The procedure name stands where the table functions have their table name.
  Narrow a(w, c, cl), b(w, sc, scl), d(w, p, pl);
  return Real().SQLProcedures(s, a.get(), a.length(), b.get(), b.length(), d.get(), d.length());
}

SQLRETURN SQL_API SQLProcedureColumnsW(SQLHSTMT s, SQLWCHAR* c, SQLSMALLINT cl, SQLWCHAR* sc, SQLSMALLINT scl,
                                       SQLWCHAR* p, SQLSMALLINT pl, SQLWCHAR* col, SQLSMALLINT coll) {
  KRI_ENTER("SQLProcedureColumnsW", s);
  const WideText w = Wide(entry);
  // All four conversions share one w, so the arguments of a call are read in the same unit width.
  Narrow a(w, c, cl), b(w, sc, scl), d(w, p, pl), e(w, col, coll);
  return Real().SQLProcedureColumns(s, a.get(), a.length(), b.get(), b.length(), d.get(), d.length(), e.get(),
                                    e.length());
}

// --- diagnostics: never counted nor failed --------------------------------------------------------------------------

SQLRETURN SQL_API SQLGetDiagRecW(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record, SQLWCHAR* sqlstate,
                                 SQLINTEGER* native, SQLWCHAR* message, SQLSMALLINT capacity, SQLSMALLINT* length) {
  // Goes through ReadDiagnostic for every handle, while the ANSI function forwards those it need
  // not change: here the texts have to be converted in any case.
  const DiagnosticRecord d = ReadDiagnostic(type, handle, record);
  // SQL_NO_DATA ends the list of records and is returned before anything is written to the
  // caller's buffers.
  if (!SQL_SUCCEEDED(d.rc)) return d.rc;
  const WideText w = WideText::For(Find(handle));
  // The capacity is six units, five characters and the terminator, whatever their width.
  // SQLGetDiagRecW reports no length for the state; the cast gives the null pointer the type
  // OutChars needs.
  w.OutChars(CodePointsFromBytes(d.sqlstate), sqlstate, SQL_SQLSTATE_SIZE + 1, static_cast<SQLSMALLINT*>(nullptr));
  if (native != nullptr) *native = d.native;
  // A cut message changes the return code but posts no 01004, as that would alter the diagnostics
  // the caller is reading.
  return w.OutChars(MessageCodePoints(d), message, capacity, length) ? SQL_SUCCESS_WITH_INFO : d.rc;
}

SQLRETURN SQL_API SQLGetDiagFieldW(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record, SQLSMALLINT field,
                                   SQLPOINTER info, SQLSMALLINT capacity, SQLSMALLINT* length) {
  const WideText w = WideText::For(Find(handle));
  DiagnosticField answer;
  // The test driver's own answer comes first. The real driver is asked only when there is none for
  // this field.
  if (OwnDiagnosticField(type, handle, record, field, &answer)) {
    if (answer.rc != SQL_SUCCESS) return answer.rc;
    if (!answer.text) {
      WriteDiagnosticInteger(field, info, answer.integer_value);
      return SQL_SUCCESS;
    }
    // Own texts may be in a code page under a profile that rewrites messages, so the flag of the
    // answer chooses the decoding, as MessageCodePoints does for whole records.
    const std::u32string text =
        answer.in_codepage ? CodePointsFromBytes(answer.string_value) : CodePoints(answer.string_value);
    return w.OutBytes(text, info, capacity, length) ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
  }
  // Numeric fields keep the caller's buffer and capacity, since there is nothing to convert in
  // them.
  if (!IsTextDiagnosticField(field)) return Real().SQLGetDiagField(type, handle, record, field, info, capacity, length);
  std::string result;
  const SQLRETURN rc = ReadWhole<SQLSMALLINT>(result, [&](SQLCHAR* b, SQLSMALLINT cap, SQLSMALLINT* len) {
    return Real().SQLGetDiagField(type, handle, record, field, b, cap, len);
  });
  if (!SQL_SUCCEEDED(rc)) return rc;
  // Here capacity and length are in bytes, while SQLGetDiagRecW counts characters, hence OutBytes.
  return w.OutBytes(CodePoints(result), info, capacity, length) ? SQL_SUCCESS_WITH_INFO : rc;
}

SQLRETURN SQL_API SQLErrorW(SQLHENV env, SQLHDBC dbc, SQLHSTMT stmt, SQLWCHAR* sqlstate, SQLINTEGER* native,
                            SQLWCHAR* message, SQLSMALLINT capacity, SQLSMALLINT* length) {
  SQLSMALLINT type = 0;
  HandleState* state = Find(ErrorHandle(env, dbc, stmt, &type));
  const WideText w = WideText::For(state);
  std::string state_text, text;
  SQLRETURN rc = SQL_SUCCESS;
  // An own diagnostic is reported before the real driver's. Its texts are copied out before the
  // reset, which destroys them, and the reset makes the next call move on.
  if (state != nullptr && state->own) {
    state_text = state->own->sqlstate;
    text = state->own->message;
    if (native != nullptr) *native = 0;
    state->own.reset();
  } else {
    // One call: each SQLError takes its record away.
    SQLCHAR real_state[SQL_SQLSTATE_SIZE + 1] = {};
    // Large enough to make a second try unnecessary, and still within the range of a SQLSMALLINT:
    // 8 times 512 is 4096 bytes.
    std::string buffer(8 * SQL_MAX_MESSAGE_LENGTH, '\0');
    SQLSMALLINT real_length = 0;
    rc = Real().SQLError(env, dbc, stmt, real_state, native, reinterpret_cast<SQLCHAR*>(buffer.data()),
                         static_cast<SQLSMALLINT>(buffer.size()), &real_length);
    // With no record left, the real driver's SQL_NO_DATA ends the caller's loop here.
    if (!SQL_SUCCEEDED(rc)) return rc;
    state_text = reinterpret_cast<const char*>(real_state);
    // Taken up to the first zero byte, so the unused rest of the buffer does not become part of
    // the message.
    text = buffer.c_str();
  }
  w.OutChars(CodePointsFromBytes(state_text), sqlstate, SQL_SQLSTATE_SIZE + 1, static_cast<SQLSMALLINT*>(nullptr));
  // Both branches meet here: a cut message gives SQL_SUCCESS_WITH_INFO, otherwise the code is the
  // real driver's, or SQL_SUCCESS for an own diagnostic.
  return w.OutChars(CodePoints(text), message, capacity, length) ? SQL_SUCCESS_WITH_INFO : rc;
}
