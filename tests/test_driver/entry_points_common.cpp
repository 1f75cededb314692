/*
 * Holds the steps that several entry points share around their call to the real driver: reading
 * settings and faults before a connect, tracking the position in a result, and bending answers to
 * the profile. The state found for a handle carries the data between calls: BeginResult zeroes the
 * positions that AfterFetch advances, and BindWideParameters converts the parameters recorded
 * there just before an execution. Most helpers accept a null state and then leave the real
 * driver's behaviour as it is.
 */
#include "entry_points_common.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "connection_settings.h"
#include "real_driver.h"
#include "text.h"

namespace kri_test_driver {

// text must not be null, so callers test for that first. Any length but SQL_NTS is taken as a
// count of bytes and must not be negative.
std::string Text(const SQLCHAR* text, SQLINTEGER length) {
  const char* chars = reinterpret_cast<const char*>(text);
  return length == SQL_NTS ? std::string(chars) : std::string(chars, static_cast<std::size_t>(length));
}

bool BeginConnect(const char* function, SQLHDBC dbc, const std::string& connection_string,
                  const std::string& data_source) {
  HandleState* state = Find(dbc);
  // An unknown handle is let through, so that the real driver rejects it itself.
  if (state == nullptr) return true;
  state->own.reset();
  state->real_diagnostics.reset();
  std::string error;
  // The settings come before CountConnect because they set the call number at which a fault is
  // due, which may be this very connect.
  if (!ApplySettings(*state->connection, connection_string, data_source, &error)) {
    Post(state, "HY000", error);
    return false;
  }
  return !CountConnect(state, function);
}

SQLRETURN EndConnect(SQLHDBC dbc, SQLRETURN rc) {
  if (HandleState* state = Find(dbc); state != nullptr) state->connection->connected = SQL_SUCCEEDED(rc);
  return rc;
}

void BeginResult(HandleState* state) {
  if (state == nullptr) return;
  state->last_read_column = 0;
  state->rows_fetched = 0;
}

void SlowExecute(const Entry& entry) {
  if (entry.profile() == Profile::kSlowExecute) {
    std::this_thread::sleep_for(std::chrono::microseconds(kSlowExecuteMicroseconds));
  }
}

SQLRETURN AfterFetch(const Entry& entry, SQLHSTMT stmt, SQLRETURN rc) {
  HandleState* state = entry.state();
  if (state == nullptr) return rc;
  state->last_read_column = 0;
  if (entry.profile() != Profile::kRowError || !SQL_SUCCEEDED(rc)) return rc;
  SQLULEN size = 1;
  SQLULEN* fetched = nullptr;
  SQLUSMALLINT* status = nullptr;
  // The real driver holds the row array settings, so they are asked of it after each fetch. Where
  // a query fails, the defaults above describe a single-row fetch.
  Real().SQLGetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, &size, sizeof size, nullptr);
  Real().SQLGetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, sizeof fetched, nullptr);
  Real().SQLGetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, &status, sizeof status, nullptr);
  const long rows = size > 1 && fetched != nullptr ? static_cast<long>(*fetched) : 1;
  // Rows are numbered from 1 across fetches. Were kErrorRow 5 and the array size 3, the second
  // fetch would have first = 4 and cover rows 4 to 6, so status[1] would be marked.
  const long first = state->rows_fetched + 1;
  state->rows_fetched += rows;
  if (kErrorRow < first || kErrorRow >= first + rows) return rc;
  Post(state, "22003", "Numeric value out of range in row " + std::to_string(kErrorRow) + " of the result");
  // A single-row fetch fails outright, while a row array keeps its good rows and reports the bad
  // one through its status.
  if (size <= 1) return SQL_ERROR;
  if (status != nullptr) status[kErrorRow - first] = SQL_ROW_ERROR;
  return SQL_SUCCESS_WITH_INFO;
}

SQLRETURN SetStatementAttribute(const Entry& entry, SQLHSTMT stmt, SQLINTEGER attribute, SQLPOINTER value,
                                SQLINTEGER length) {
  const SQLULEN one = 1;
  if (entry.profile() != Profile::kGetDataInOrder || attribute != SQL_ATTR_ROW_ARRAY_SIZE ||
      reinterpret_cast<SQLULEN>(value) == one) {
    return Real().SQLSetStmtAttr(stmt, attribute, value, length);
  }
  // ODBC lets a driver substitute a value if it says so with 01S02: a request for 100 rows sets 1
  // and returns SQL_SUCCESS_WITH_INFO.
  const SQLRETURN rc = Real().SQLSetStmtAttr(stmt, attribute, reinterpret_cast<SQLPOINTER>(one), length);
  if (!SQL_SUCCEEDED(rc)) return rc;
  Post(entry.state(), "01S02", "Option value changed: one row at a time");
  return SQL_SUCCESS_WITH_INFO;
}

SQLRETURN NoSuchFunction(HandleState* state) {
  return Fail(state, "IM001", "Driver does not support this function");
}

void DescribeAsProfile(Profile profile, SQLSMALLINT* type, SQLULEN* size) {
  if (profile != Profile::kBigintAsInteger || type == nullptr || *type != SQL_BIGINT) return;
  *type = SQL_INTEGER;
  // 19 digits is what the largest BIGINT needs, so the size still tells the column from a true
  // INTEGER, which has 10.
  if (size != nullptr) *size = 19;
}

void ColumnAttributeAsProfile(Profile profile, SQLHSTMT stmt, SQLUSMALLINT column, SQLUSMALLINT field,
                              SQLLEN* number) {
  if (profile != Profile::kBigintAsInteger || number == nullptr) return;
  // By the description: the SQLite driver's SQLColAttribute gives the C type
  // (SQL_C_SBIGINT) for a BIGINT column's type.
  SQLSMALLINT type = 0;
  if (!SQL_SUCCEEDED(Real().SQLDescribeCol(stmt, column, nullptr, 0, nullptr, &type, nullptr, nullptr, nullptr)) ||
      type != SQL_BIGINT) {
    return;
  }
  if (field == SQL_DESC_TYPE || field == SQL_DESC_CONCISE_TYPE) *number = SQL_INTEGER;
  if (field == SQL_DESC_LENGTH || field == SQL_DESC_PRECISION || field == SQL_COLUMN_LENGTH ||
      field == SQL_COLUMN_PRECISION) {
    *number = 19;
  }
}

namespace {

// The code points a driver with a 4-byte wchar_t reads from a buffer of
// 2-byte units: each two of them one unit. Reads no further than the
// buffer: a length the caller gave, else up to its terminator.
std::u32string FourByteUnits(const void* data, SQLLEN bytes) {
  const unsigned char* p = static_cast<const unsigned char*>(data);
  if (bytes == SQL_NTS) {
    SQLLEN units16 = 0;
    while (p[2 * units16] != 0 || p[2 * units16 + 1] != 0) ++units16;
    bytes = (units16 + 1) / 2 * 4;  // an odd last unit takes the terminator as its high half
  }
  std::u32string out;
  for (SQLLEN at = 0; at + 4 <= bytes; at += 4) {
    // The bytes are joined in little-endian order: "ab" in 2-byte units gives the single value
    // 0x00620061. Bytes left over after the last full four are dropped.
    out += static_cast<char32_t>(p[at] | p[at + 1] << 8 | p[at + 2] << 16 | static_cast<char32_t>(p[at + 3]) << 24);
  }
  return out;
}

}  // namespace

// The copy and its indicator live in the state because the real driver reads both through pointers
// during the execution that follows. Binding is repeated each time, as refilling the copy may move
// its data.
void BindWideParameters(HandleState* state) {
  if (state == nullptr) return;
  for (auto& [number, p] : state->wide_parameters) {
    const SQLLEN given = p.indicator != nullptr ? *p.indicator : SQL_NTS;
    p.copy.clear();
    if (given == SQL_NULL_DATA || p.data == nullptr) {
      p.copy_indicator = SQL_NULL_DATA;
    } else {
      // For terminated text with a known buffer size the whole buffer is converted, then cut at
      // the first zero code point, so no search runs past its end.
      const SQLLEN bytes = given == SQL_NTS && p.buffer_length > 0 ? p.buffer_length : given;
      std::u32string text = FourByteUnits(p.data, bytes);
      if (given == SQL_NTS) text = text.substr(0, text.find(U'\0'));
      p.copy = Utf16FromCodePoints(text);
      p.copy_indicator = static_cast<SQLLEN>(p.copy.size() * sizeof(char16_t));
    }
    Real().SQLBindParameter(state->handle, number, p.io_type, SQL_C_WCHAR, p.sql_type, p.size, p.digits,
                            p.copy.data(), p.copy_indicator > 0 ? p.copy_indicator : 0, &p.copy_indicator);
  }
}

}  // namespace kri_test_driver
