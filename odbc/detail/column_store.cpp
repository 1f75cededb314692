/*
 * Reads a statement's result set into memory column by column and serves single cells from there.
 * Describe comes first and fixes how each column is kept; FetchAll then splits the columns into
 * bound ones, which the driver writes into block_, and ones read singly with SQLGetData, and
 * appends the rows to per-column vectors. Get, IsNull and Set work on those vectors by row and
 * column index, without range checks. Nulls get a placeholder entry too, so that a row's index is
 * the same in each vector its column uses.
 */
#include "detail/column_store.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>

#include "detail/exact_conversion.h"
#include "detail/text_transfer.h"
#include "detail/utf16.h"
#include "detail/texts.h"

namespace odbc::detail {

// Chooses the vector a column's values go to. Types not listed, such as DECIMAL and dates, fall to
// narrow text, which keeps the digits as the driver spells them instead of rounding them through a
// double.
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

std::optional<std::int64_t> IntegerOfDigits(const std::string& digits) {
  // strtoll sets errno on overflow but does not reset it on success, so an old ERANGE would
  // otherwise reject a good number.
  errno = 0;
  char* end = nullptr;
  const long long parsed = std::strtoll(digits.c_str(), &end, 10);
  // The whole text has to be consumed: "12.0" stops at the point and gives nothing, as do an empty
  // text and "9223372036854775808", which is one past the largest 64-bit value.
  if (digits.empty() || errno == ERANGE || end != digits.c_str() + digits.size()) return std::nullopt;
  return static_cast<std::int64_t>(parsed);
}

void ColumnStore::Describe(const Handle& statement, const Context& context, bool dynamic_values,
                           const DriverProfile& driver, const std::vector<bool>& integer_columns) {
  Clear();
  wide_text_ = driver.wide_text;
  bigint_ = driver.bigint;
  getdata_extensions_ = driver.getdata_extensions;
  SQLSMALLINT count = 0;
  Check(SQLNumResultCols(statement.get(), &count), statement, context);
  std::size_t columns = static_cast<std::size_t>(count);
  // Without integer_columns the second half of the result holds the companions of the first: of 6
  // result columns 3 are real, and the value of column 1 is read from column 4.
  if (dynamic_values && integer_columns.empty()) columns /= 2;
  if (dynamic_values && !integer_columns.empty()) {
    // Here just the columns marked false have a companion, placed after the real ones. For {true,
    // false, false} the result must have 3 + 2 = 5 columns; any other count would pair values with
    // the wrong columns, so it is refused.
    const auto companions =
        static_cast<std::size_t>(std::count(integer_columns.begin(), integer_columns.end(), false));
    if (integer_columns.size() + companions != columns) {
      ThrowOwn(context, language::Say(texts::kResultColumnsForCompanions,
                                      {std::to_string(count), std::to_string(integer_columns.size()),
                                       std::to_string(companions)}));
    }
    columns = integer_columns.size();
  }
  columns_.resize(columns);
  // Companions are handed out in order from the first result column after the real ones.
  SQLUSMALLINT next_companion = static_cast<SQLUSMALLINT>(columns + 1);
  for (SQLUSMALLINT number = 1; number <= static_cast<SQLUSMALLINT>(columns); ++number) {
    Column& column = columns_[number - 1];
    ColumnDescription& d = column.description;
    // Room for a 4-byte driver's units beyond the length given.
    SQLWCHAR name[512] = {};
    SQLSMALLINT name_length = 0, nullable = 0;
    Check(SQLDescribeColW(statement.get(), number, name, 256, &name_length, &d.sql_type, &d.size, &d.digits,
                          &nullable),
          statement, context);
    // Up to the terminator: SQLite's driver reports the length in UTF-8 bytes.
    d.name = DecodeDriverWide(name, std::clamp<SQLSMALLINT>(name_length, 0, 255), std::size(name)).value_or("?");
    // The result of this call is not checked; signed is the answer preset for a driver that does
    // not know the attribute.
    SQLLEN is_unsigned = SQL_FALSE;
    SQLColAttributeW(statement.get(), number, SQL_DESC_UNSIGNED, nullptr, 0, nullptr, &is_unsigned);
    d.is_unsigned = is_unsigned == SQL_TRUE;
    d.representation = dynamic_values ? Representation::kDynamic : RepresentationOf(d.sql_type, d.is_unsigned);
    if (!dynamic_values) {
      SQLWCHAR type_name[130] = {};
      SQLSMALLINT type_bytes = 0;
      if (Succeeded(SQLColAttributeW(statement.get(), number, SQL_DESC_TYPE_NAME, type_name, 64 * sizeof(SQLWCHAR),
                                     &type_bytes, nullptr))) {
        // This length comes in bytes, unlike the one of SQLDescribeColW, and may exceed the buffer
        // for a truncated name. It is turned into units and held to 63, which leaves out the
        // terminator.
        const auto bytes = static_cast<std::size_t>(std::max<SQLSMALLINT>(type_bytes, 0));
        const std::size_t units = std::min<std::size_t>(bytes / sizeof(SQLWCHAR), 63);
        d.type_name = DecodeDriverWide(type_name, units, std::size(type_name)).value_or("");
      }
      d.unusual_type = !IsPlainTypeName(d.type_name);
    }
    column.integers_only = dynamic_values && !integer_columns.empty() && integer_columns[number - 1];
    // The result column the value is really read from: its own for a typed or integer-only column,
    // else its companion's. With {true, false, true} the three numbers are 1, 4 and 3, so they
    // need not ascend with the column index.
    column.value_number = !dynamic_values || column.integers_only ? number
                          : integer_columns.empty()               ? static_cast<SQLUSMALLINT>(number + columns)
                                                                  : next_companion++;
  }
}

void ColumnStore::AddTypeName(std::size_t column, const std::string& type_name) {
  ColumnDescription& d = columns_[column].description;
  // The first unusual name stays: a plain name changes nothing, and neither does a second unusual
  // one.
  if (d.unusual_type || IsPlainTypeName(type_name)) return;
  d.type_name = type_name;
  d.unusual_type = true;
}

// kDynamic: an integer-only column read as an integer, any other from its
// quote() companion (sqlite_quote.h).
void ColumnStore::FetchDynamic(const Handle& statement, SQLUSMALLINT number, Column& column, const Context& context) {
  if (column.integers_only) {
    std::int64_t value = 0;
    SQLLEN indicator = 0;
    Check(SQLGetData(statement.get(), number, SQL_C_SBIGINT, &value, 0, &indicator), statement, context);
    const bool null = indicator == SQL_NULL_DATA;
    column.kinds.push_back(null ? Kind::kNull : Kind::kInteger);
    // A null still adds a 0, since integers is indexed by row like kinds.
    column.integers.push_back(null ? 0 : value);
    return;
  }
  WideString spelled;
  // Taken before kinds grows, so this is the index of the row being added. It also makes the
  // entries of rare ascend by row, which RareAt and Set rely on for their binary search.
  const std::size_t row = column.kinds.size();
  bool present = false;
  if (wide_text_) {
    present = FetchWide(statement, number, &spelled, context);
  } else {
    std::string narrow;
    present = FetchBytes(statement, number, SQL_C_CHAR, &narrow, context);
    spelled = Utf16FromUtf8(Utf8FromNarrow(narrow));
  }
  if (!present) spelled.clear();  // null
  std::optional<QuotedValue> value = ParseQuoted(spelled);
  if (!value) {
    ThrowOwn(context, language::Say(texts::kNoQuotedValue, {column.description.name, Utf8FromUtf16(spelled)}));
  }
  column.kinds.push_back(value->kind);
  switch (value->kind) {
    case Kind::kInteger:
      column.integers.push_back(value->integer);
      break;
    case Kind::kReal:
      // The double's bits are kept unchanged in the integer vector, so one 8-byte slot per row
      // serves both kinds; kinds tells Get which way to read it back.
      column.integers.push_back(std::bit_cast<std::int64_t>(value->real));
      break;
    case Kind::kText:
    case Kind::kBinary:
      column.integers.push_back(0);
      // Text and binary values are kept apart with their row number, so rows without such a value
      // cost no string.
      column.rare.emplace_back(row, std::move(value->bytes));
      break;
    case Kind::kNull:
      column.integers.push_back(0);
      break;
  }
}

// Reads one cell of the current row with SQLGetData and appends it. Within a row the calls must
// follow the order of read_, as not every driver lets a column be read after a later one.
void ColumnStore::FetchValue(const Handle& statement, SQLUSMALLINT number, Column& column, const Context& context) {
  bool present = true;
  switch (column.description.representation) {
    case Representation::kInteger: {
      std::int64_t value = 0;
      // Without 64-bit integer support in the driver the number travels as characters and is
      // parsed here, with an error rather than a guess for a text like "12.50".
      if (bigint_) {
        SQLLEN indicator = 0;
        Check(SQLGetData(statement.get(), number, SQL_C_SBIGINT, &value, 0, &indicator), statement, context);
        present = indicator != SQL_NULL_DATA;
      } else {
        // The driver's digits, taken only where they spell one integer.
        std::string digits;
        present = FetchBytes(statement, number, SQL_C_CHAR, &digits, context);
        if (present) {
          const std::optional<std::int64_t> parsed = IntegerOfDigits(digits);
          if (!parsed) {
            ThrowOwn(context, language::Say(texts::kNoInteger, {column.description.name, digits}));
          }
          value = *parsed;
        }
      }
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
      std::string text;
      present = FetchText(statement, number, wide_text_, &text, context);
      column.texts.push_back(std::move(text));
      break;
    }
    case Representation::kNarrowText:
    case Representation::kBinary: {
      std::string bytes;
      SQLSMALLINT c_type =
          column.description.representation == Representation::kBinary ? SQL_C_BINARY : SQL_C_CHAR;
      present = FetchBytes(statement, number, c_type, &bytes, context);
      column.texts.push_back(present ? std::move(bytes) : std::string());
      break;
    }
    case Representation::kDynamic:
      FetchDynamic(statement, number, column, context);
      return;  // kinds says what is null
  }
  column.nulls.push_back(!present);
}

// Gives the C type for SQLBindCol, or 0 for a column that must be read singly. Bound values are
// all 8 bytes wide, so text and binary values of varying length never qualify.
SQLSMALLINT ColumnStore::BoundType(const Column& column) const {
  switch (column.description.representation) {
    case Representation::kInteger:
      return bigint_ ? SQL_C_SBIGINT : 0;  // else read as digits
    case Representation::kReal:
      return SQL_C_DOUBLE;
    case Representation::kDynamic:
      return column.integers_only ? SQL_C_SBIGINT : 0;
    case Representation::kWideText:
    case Representation::kNarrowText:
    case Representation::kBinary:
      break;
  }
  return 0;
}

// Splits the columns by index into bound and read ones, both ordered by result column number.
// Unless the driver has SQL_GD_ANY_COLUMN, SQLGetData works only on columns after the last bound
// one, so a bindable column behind the first unbindable one is read as well. With numbers 1, 2, 3
// and only 2 unbindable, 1 is bound and 2 and 3 are read; with any_column, 1 and 3 are bound.
BindPlan PlanBindings(const std::vector<PlannedColumn>& columns, bool any_column) {
  std::vector<std::size_t> order(columns.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(),
            [&columns](std::size_t a, std::size_t b) { return columns[a].number < columns[b].number; });
  // Stays at the maximum when all columns are bindable, so that no number lies beyond it.
  SQLUSMALLINT first_read = std::numeric_limits<SQLUSMALLINT>::max();
  for (const PlannedColumn& column : columns) {
    if (!column.bindable) first_read = std::min(first_read, column.number);
  }
  BindPlan plan;
  for (std::size_t i : order) {
    if (!columns[i].bindable || (!any_column && columns[i].number > first_read)) {
      plan.read.push_back(i);
    } else {
      plan.bound.push_back(i);
    }
  }
  return plan;
}

// The columns it reads are read in result column order always.
void ColumnStore::PlanBindings() {
  std::vector<PlannedColumn> planned;
  planned.reserve(columns_.size());
  // The number to order by is value_number, not the column's own place, since a dynamic column's
  // value may sit in a companion further right.
  for (const Column& column : columns_) planned.push_back({column.value_number, BoundType(column) != 0});
  BindPlan plan = detail::PlanBindings(planned, (getdata_extensions_ & SQL_GD_ANY_COLUMN) != 0);
  bound_ = std::move(plan.bound);
  read_ = std::move(plan.read);
}

// Asks the driver for blocks of the wanted size and returns the rows per fetch to reckon with,
// from 1 to wanted.
std::size_t ColumnStore::UseBlock(const Handle& statement, std::size_t wanted, const Context& context) {
  SQLHSTMT handle = statement.get();
  // Without the count and the statuses a block could not be read.
  if (!Succeeded(SQLSetStmtAttr(handle, SQL_ATTR_ROW_STATUS_PTR, block_.row_status(), 0)) ||
      !Succeeded(SQLSetStmtAttr(handle, SQL_ATTR_ROWS_FETCHED_PTR, block_.rows_fetched(), 0))) {
    return 1;
  }
  // A driver may take another size (01S02), or refuse: what it reports is
  // what it fetches.
  SQLSetStmtAttr(handle, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(wanted)), 0);
  SQLULEN taken = 0;
  // The size is read back because the driver may have changed it: if 100 was wanted and 40 is
  // reported, 40 is used. A size above wanted would overrun the buffers.
  if (Succeeded(SQLGetStmtAttr(handle, SQL_ATTR_ROW_ARRAY_SIZE, &taken, sizeof taken, nullptr)) && taken >= 1 &&
      taken <= wanted) {
    return static_cast<std::size_t>(taken);
  }
  // Not told, or more rows than there is room for: one at a time.
  Check(SQLSetStmtAttr(handle, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(SQLULEN{1}), 0), statement,
        context);
  return 1;
}

// Runs after the block has its final row count, as the driver keeps these addresses and writes to
// them at each fetch. A binding is a place in bound_, not a column index, here and in StoreBound.
void ColumnStore::BindBuffers(const Handle& statement, const Context& context) {
  for (std::size_t binding = 0; binding < bound_.size(); ++binding) {
    const Column& column = columns_[bound_[binding]];
    Check(SQLBindCol(statement.get(), column.value_number, BoundType(column), block_.values(binding),
                     sizeof(std::uint64_t), block_.indicators(binding)),
          statement, context);
  }
}

void ColumnStore::StoreBound(std::size_t binding, std::size_t rows) {
  Column& column = columns_[bound_[binding]];
  for (std::size_t row = 0; row < rows; ++row) {
    const std::optional<std::uint64_t> value = block_.Value(binding, row);
    const bool null = !value;
    // A null becomes zero bits, which read as 0 or as 0.0, the same placeholders FetchValue
    // stores.
    const std::uint64_t bits = value.value_or(0);
    switch (column.description.representation) {
      case Representation::kInteger:
        column.integers.push_back(std::bit_cast<std::int64_t>(bits));
        column.nulls.push_back(null);
        break;
      case Representation::kReal:
        column.reals.push_back(std::bit_cast<double>(bits));
        column.nulls.push_back(null);
        break;
      case Representation::kDynamic:
        column.kinds.push_back(null ? Kind::kNull : Kind::kInteger);
        column.integers.push_back(std::bit_cast<std::int64_t>(bits));
        break;
      case Representation::kWideText:
      case Representation::kNarrowText:
      case Representation::kBinary:
        break;  // never bound
    }
  }
}

// Reads the rest of the result and appends it to the rows already held; returns the number of rows
// this call added. The statement's leftovers are cleared first, then the block is sized, and only
// then are the buffers bound.
std::size_t ColumnStore::FetchAll(const Handle& statement, const Context& context, std::size_t block_rows) {
  PlanBindings();
  // The statement may have been fetched from before with another plan (the
  // same selection read again with other columns): none of its bindings or
  // its block size may outlive that plan, or the driver would write into
  // buffers that are gone, or fetch rows no one stores.
  if (left_bindings_) Check(SQLFreeStmt(statement.get(), SQL_UNBIND), statement, context);
  left_bindings_ = false;
  // Blocks need all columns bound: SQLGetData reads from a single current row, so one column read
  // singly brings the fetch down to a row at a time.
  const bool in_blocks = read_.empty() && !bound_.empty() && block_rows > 1;
  std::vector<std::string> names;
  for (std::size_t i : bound_) names.push_back(columns_[i].description.name);
  block_.Reset(std::move(names), in_blocks ? block_rows : 1);
  const std::size_t rows = in_blocks ? UseBlock(statement, block_rows, context) : 1;
  block_.TakeRows(rows);
  // An earlier block size still stands on the statement, while the buffers now hold one row.
  if (rows == 1 && left_block_) {
    Check(SQLSetStmtAttr(statement.get(), SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(SQLULEN{1}), 0),
          statement, context);
  }
  left_block_ = rows > 1;
  // Noted before binding starts, so that if a column fails halfway the next call still unbinds
  // those already bound.
  left_bindings_ = !bound_.empty();
  BindBuffers(statement, context);
  const std::function<SQLRETURN()> fetch = [&statement] { return SQLFetch(statement.get()); };
  std::size_t fetched = 0;
  // Ends when Next returns 0. The last argument is the number of rows stored before this fetch,
  // counting earlier calls.
  while (const std::size_t got = block_.Next(fetch, statement, context, row_count_ + fetched)) {
    for (std::size_t binding = 0; binding < bound_.size(); ++binding) StoreBound(binding, got);
    // A column in read_ implies one row per fetch, so a single pass over read_ covers the fetch.
    for (std::size_t i : read_) FetchValue(statement, columns_[i].value_number, columns_[i], context);
    fetched += got;
  }
  row_count_ += fetched;
  return fetched;
}

// Vectors grown by push_back may hold far more room than they use; this asks for the excess back
// and changes no values.
void ColumnStore::Shrink() {
  for (Column& column : columns_) {
    column.nulls.shrink_to_fit();
    column.integers.shrink_to_fit();
    column.reals.shrink_to_fit();
    column.texts.shrink_to_fit();
    column.kinds.shrink_to_fit();
    column.rare.shrink_to_fit();
  }
}

// left_bindings_ and left_block_ are kept, because they describe what is still set on the
// statement, not the stored rows; FetchAll needs them to undo it.
void ColumnStore::Clear() {
  columns_.clear();
  row_count_ = 0;
  bound_.clear();
  read_.clear();
}

// Binary search in the entries sorted by row; nullptr where the row has no text or binary value.
const std::string* ColumnStore::RareAt(const Column& column, std::size_t row) {
  auto found = std::lower_bound(column.rare.begin(), column.rare.end(), row,
                                [](const auto& entry, std::size_t r) { return entry.first < r; });
  return found != column.rare.end() && found->first == row ? &found->second : nullptr;
}

bool ColumnStore::IsNull(std::size_t row, std::size_t column) const {
  const Column& c = columns_[column];
  // Dynamic columns have no entries in nulls, so the kind decides for them.
  return c.description.representation == Representation::kDynamic ? c.kinds[row] == Kind::kNull : c.nulls[row];
}

Value ColumnStore::Get(std::size_t row, std::size_t column) const {
  const Column& c = columns_[column];
  // Comes first because a null's slot holds a placeholder or an older value that must not be
  // returned.
  if (IsNull(row, column)) return Value();
  switch (c.description.representation) {
    case Representation::kInteger:
      return Value(c.integers[row]);
    case Representation::kReal:
      return Value(c.reals[row]);
    case Representation::kBinary:
      return Value(Value::Binary{c.texts[row]});
    case Representation::kWideText:
    case Representation::kNarrowText:
      return Value::FromText(c.texts[row]);
    case Representation::kDynamic:
      switch (c.kinds[row]) {
        case Kind::kInteger:
          return Value(c.integers[row]);
        case Kind::kReal:
          return Value(std::bit_cast<double>(c.integers[row]));
        case Kind::kText:
          // RareAt finds an entry here, since FetchDynamic and Set keep one for exactly the rows
          // of kind text or binary.
          return Value::FromText(*RareAt(c, row));
        case Kind::kBinary:
          return Value(Value::Binary{*RareAt(c, row)});
        case Kind::kNull:
          break;
      }
      break;
  }
  return Value();
}

// Replaces a cell of an existing row. A dynamic column takes a value of any kind; the others read
// it with the accessor of their own representation and convert nothing here, so the caller has to
// pass a matching kind or null.
void ColumnStore::Set(std::size_t row, std::size_t column, const Value& value) {
  Column& c = columns_[column];
  if (c.description.representation == Representation::kDynamic) {
    // One search gives either the row's entry or the place where it belongs. With entries for rows
    // 2 and 7, a text for row 5 goes between them and keeps the order, while an integer for row 7
    // removes that entry.
    auto rare = std::lower_bound(c.rare.begin(), c.rare.end(), row,
                                 [](const auto& entry, std::size_t r) { return entry.first < r; });
    const bool had_rare = rare != c.rare.end() && rare->first == row;
    if (value.IsText() || value.IsBinary()) {
      const std::string& bytes = value.IsText() ? value.AsText() : value.AsBytes();
      if (had_rare) {
        rare->second = bytes;
      } else {
        c.rare.emplace(rare, row, bytes);
      }
    } else if (had_rare) {
      c.rare.erase(rare);
    }
    c.kinds[row] = value.IsNull()      ? Kind::kNull
                   : value.IsInteger() ? Kind::kInteger
                   : value.IsReal()    ? Kind::kReal
                   : value.IsText()    ? Kind::kText
                                       : Kind::kBinary;
    // Text, binary and null reset the slot to 0, as FetchDynamic leaves it.
    c.integers[row] = value.IsInteger() ? value.AsInteger() : value.IsReal() ? std::bit_cast<std::int64_t>(value.AsReal()) : 0;
    return;
  }
  c.nulls[row] = value.IsNull();
  // The old value stays in its vector under a null; the flag set above hides it from Get.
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
    case Representation::kDynamic:
      break;
  }
}

}  // namespace odbc::detail
