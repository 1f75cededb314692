#include "detail/column_store.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "detail/utf16.h"

namespace odbc::detail {
namespace {

Representation RepresentationOf(SQLSMALLINT sql_type, bool is_unsigned) {
  switch (sql_type) {
    case SQL_BIT:
    case SQL_TINYINT:
    case SQL_SMALLINT:
    case SQL_INTEGER:
      return Representation::kInteger;
    case SQL_BIGINT:
      // An unsigned BIGINT may exceed 2^63: keep its digits instead.
      return is_unsigned ? Representation::kNarrowText : Representation::kInteger;
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE:
      return Representation::kReal;
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR:
    case SQL_WCHAR:
    case SQL_WVARCHAR:
    case SQL_WLONGVARCHAR:
      return Representation::kWideText;
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
      return Representation::kBinary;
    default:
      return Representation::kNarrowText;
  }
}

// Reads a variable-length value in pieces until the driver has no more.
template <typename Unit>
bool FetchPieces(const Handle& statement, SQLUSMALLINT number, SQLSMALLINT c_type, std::basic_string<Unit>* out,
                 const Context& context) {
  out->clear();
  std::array<Unit, 2048> buffer;
  // Character data comes with a terminator that takes one unit of each piece.
  const std::size_t terminator = c_type == SQL_C_BINARY ? 0 : 1;
  for (;;) {
    SQLLEN indicator = 0;
    SQLRETURN rc = SQLGetData(statement.get(), number, c_type, buffer.data(), sizeof buffer, &indicator);
    if (rc == SQL_NO_DATA) return true;
    Check(rc, statement, context);
    if (indicator == SQL_NULL_DATA) return false;
    const std::size_t capacity = buffer.size() - terminator;
    std::size_t units = capacity;
    if (indicator != SQL_NO_TOTAL && static_cast<std::size_t>(indicator) / sizeof(Unit) <= capacity) {
      units = static_cast<std::size_t>(indicator) / sizeof(Unit);
    }
    out->append(buffer.data(), units);
    if (rc == SQL_SUCCESS) return true;
    if (units < capacity) return true;  // SUCCESS_WITH_INFO that was not a truncation
  }
}

}  // namespace

void ColumnStore::Describe(const Handle& statement, const Context& context, bool decimals_are_doubles) {
  Clear();
  SQLSMALLINT count = 0;
  Check(SQLNumResultCols(statement.get(), &count), statement, context);
  columns_.resize(static_cast<std::size_t>(count));
  for (SQLUSMALLINT number = 1; number <= static_cast<SQLUSMALLINT>(count); ++number) {
    ColumnDescription& d = columns_[number - 1].description;
    SQLWCHAR name[256] = {};
    SQLSMALLINT name_length = 0, nullable = 0;
    Check(SQLDescribeColW(statement.get(), number, name, 256, &name_length, &d.sql_type, &d.size, &d.digits,
                          &nullable),
          statement, context);
    d.name = Utf8FromUtf16(name, std::min<std::size_t>(static_cast<std::size_t>(name_length), 255));
    SQLLEN is_unsigned = SQL_FALSE;
    SQLColAttributeW(statement.get(), number, SQL_DESC_UNSIGNED, nullptr, 0, nullptr, &is_unsigned);
    d.representation = RepresentationOf(d.sql_type, is_unsigned == SQL_TRUE);
    if (decimals_are_doubles) {
      // The SQLite driver reports DECIMAL columns as VARCHAR: go by the name.
      SQLWCHAR type_name[64] = {};
      SQLSMALLINT type_name_bytes = 0;
      SQLColAttributeW(statement.get(), number, SQL_DESC_TYPE_NAME, type_name, sizeof type_name, &type_name_bytes,
                       nullptr);
      const std::string type = Utf8FromUtf16(type_name, std::min<std::size_t>(type_name_bytes / sizeof(SQLWCHAR), 63));
      if (type.substr(0, 3) == "DEC" || type.substr(0, 3) == "dec" || type.substr(0, 3) == "NUM" ||
          type.substr(0, 3) == "num") {
        d.representation = Representation::kReal;
      }
    }
  }
}

void ColumnStore::FetchValue(const Handle& statement, SQLUSMALLINT number, Column& column, const Context& context) {
  bool present = true;
  switch (column.description.representation) {
    case Representation::kInteger: {
      std::int64_t value = 0;
      SQLLEN indicator = 0;
      Check(SQLGetData(statement.get(), number, SQL_C_SBIGINT, &value, 0, &indicator), statement, context);
      present = indicator != SQL_NULL_DATA;
      column.integers.push_back(present ? value : 0);
      break;
    }
    case Representation::kReal: {
      double value = 0;
      SQLLEN indicator = 0;
      Check(SQLGetData(statement.get(), number, SQL_C_DOUBLE, &value, 0, &indicator), statement, context);
      present = indicator != SQL_NULL_DATA;
      column.reals.push_back(present ? value : 0);
      break;
    }
    case Representation::kWideText: {
      WideString wide;
      present = FetchPieces(statement, number, SQL_C_WCHAR, &wide, context);
      column.texts.push_back(present ? Utf8FromUtf16(wide.data(), wide.size()) : std::string());
      break;
    }
    case Representation::kNarrowText:
    case Representation::kBinary: {
      std::string bytes;
      SQLSMALLINT c_type =
          column.description.representation == Representation::kBinary ? SQL_C_BINARY : SQL_C_CHAR;
      present = FetchPieces(statement, number, c_type, &bytes, context);
      column.texts.push_back(present ? std::move(bytes) : std::string());
      break;
    }
  }
  column.nulls.push_back(!present);
}

std::size_t ColumnStore::FetchAll(const Handle& statement, const Context& context) {
  std::size_t fetched = 0;
  for (;;) {
    SQLRETURN rc = SQLFetch(statement.get());
    if (rc == SQL_NO_DATA) break;
    Check(rc, statement, context);
    for (std::size_t i = 0; i < columns_.size(); ++i) {
      FetchValue(statement, static_cast<SQLUSMALLINT>(i + 1), columns_[i], context);
    }
    ++fetched;
  }
  row_count_ += fetched;
  return fetched;
}

void ColumnStore::Shrink() {
  for (Column& column : columns_) {
    column.nulls.shrink_to_fit();
    column.integers.shrink_to_fit();
    column.reals.shrink_to_fit();
    column.texts.shrink_to_fit();
  }
}

void ColumnStore::Clear() {
  columns_.clear();
  row_count_ = 0;
}

Value ColumnStore::Get(std::size_t row, std::size_t column) const {
  const Column& c = columns_[column];
  if (c.nulls[row]) return Value();
  switch (c.description.representation) {
    case Representation::kInteger:
      return Value(c.integers[row]);
    case Representation::kReal:
      return Value(c.reals[row]);
    case Representation::kBinary:
      return Value(Value::Binary{c.texts[row]});
    case Representation::kWideText:
    case Representation::kNarrowText:
      break;
  }
  return Value::FromText(c.texts[row]);
}

void ColumnStore::Set(std::size_t row, std::size_t column, const Value& value) {
  Column& c = columns_[column];
  c.nulls[row] = value.IsNull();
  if (value.IsNull()) return;
  switch (c.description.representation) {
    case Representation::kInteger:
      c.integers[row] = value.AsInteger();
      break;
    case Representation::kReal:
      c.reals[row] = value.AsReal();
      break;
    case Representation::kBinary:
      c.texts[row] = value.AsBytes();
      break;
    case Representation::kWideText:
    case Representation::kNarrowText:
      c.texts[row] = value.AsText();
      break;
  }
}

std::optional<Value> ConvertForColumn(const Value& value, const ColumnDescription& column) {
  if (value.IsNull()) return value;
  auto refuse = []() -> std::optional<Value> { return std::nullopt; };
  switch (column.representation) {
    case Representation::kInteger:
      if (value.IsInteger()) return value;
      if (value.IsText()) {
        // Digits of an integer are taken only when they round-trip exactly.
        const std::string& text = value.AsText();
        std::size_t used = 0;
        try {
          long long parsed = std::stoll(text, &used);
          if (used == text.size() && std::to_string(parsed) == text) return Value(static_cast<std::int64_t>(parsed));
        } catch (const std::exception&) {
        }
      }
      return refuse();
    case Representation::kReal:
      if (value.IsReal()) return value;
      if (value.IsInteger() && static_cast<std::int64_t>(static_cast<double>(value.AsInteger())) == value.AsInteger()) {
        return Value(static_cast<double>(value.AsInteger()));
      }
      return refuse();
    case Representation::kWideText:
    case Representation::kNarrowText:
      if (value.IsText()) return value;
      if (value.IsInteger()) return Value::FromText(std::to_string(value.AsInteger()));
      return refuse();
    case Representation::kBinary:
      if (value.IsBinary()) return value;
      return refuse();
  }
  return refuse();
}

}  // namespace odbc::detail
