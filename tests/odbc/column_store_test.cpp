// How a selection's columns are kept and fetched: the representation of
// each SQL type, and the block of bound buffers a fetch writes into, fed by
// a stand-in for SQLFetch that writes what a driver would.

#include "detail/column_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "detail/fetch_block.h"

namespace {

using odbc::detail::FetchBlock;
using odbc::detail::Representation;

TEST(ColumnStoreTest, EachSqlTypeIsKeptInTheRepresentationItNeeds) {
  struct Case {
    SQLSMALLINT sql_type;
    // SQL_BIGINT is listed with both values, since there the sign decides: an unsigned one reaches
    // 18446744073709551615, beyond a signed 64-bit integer, while the narrower unsigned types fit.
    bool is_unsigned;
    Representation representation;
  };
  const Case cases[] = {
      {SQL_BIT, false, Representation::kInteger},          {SQL_TINYINT, true, Representation::kInteger},
      {SQL_SMALLINT, false, Representation::kInteger},     {SQL_INTEGER, true, Representation::kInteger},
      {SQL_BIGINT, false, Representation::kInteger},
      {SQL_BIGINT, true, Representation::kNarrowText},  // may exceed 2^63
      {SQL_REAL, false, Representation::kReal},            {SQL_FLOAT, false, Representation::kReal},
      {SQL_DOUBLE, false, Representation::kReal},          {SQL_CHAR, false, Representation::kWideText},
      {SQL_VARCHAR, false, Representation::kWideText},     {SQL_LONGVARCHAR, false, Representation::kWideText},
      {SQL_WCHAR, false, Representation::kWideText},       {SQL_WVARCHAR, false, Representation::kWideText},
      {SQL_WLONGVARCHAR, false, Representation::kWideText}, {SQL_BINARY, false, Representation::kBinary},
      {SQL_VARBINARY, false, Representation::kBinary},     {SQL_LONGVARBINARY, false, Representation::kBinary},
      {SQL_DECIMAL, false, Representation::kNarrowText},   {SQL_NUMERIC, false, Representation::kNarrowText},
      {SQL_TYPE_DATE, false, Representation::kNarrowText}, {SQL_GUID, false, Representation::kNarrowText},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql_type);
    EXPECT_EQ(odbc::detail::RepresentationOf(c.sql_type, c.is_unsigned), c.representation);
  }
}

TEST(ColumnStoreTest, AnIntegerReadAsDigitsIsTakenOnlyWhereTheyAllSpellIt) {
  struct Case {
    const char* digits;
    // Empty when the text as a whole is not an integer in the signed 64-bit range. One past either
    // limit is refused rather than clamped or wrapped, and so is a valid start with something
    // after it, such as "12x" or "12 ".
    std::optional<std::int64_t> integer;
  };
  const Case cases[] = {
      {"12", 12},
      {"-5", -5},
      {"+7", 7},
      {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
      {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
      {"9223372036854775808", std::nullopt},
      {"-9223372036854775809", std::nullopt},
      {"", std::nullopt},
      {"12x", std::nullopt},
      {"1.0", std::nullopt},
      {"12 ", std::nullopt},
      {"-", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.digits);
    EXPECT_EQ(odbc::detail::IntegerOfDigits(c.digits), c.integer);
  }
}

// ODBC's base rule lets SQLGetData read only columns after the last bound one. So the first column
// that must be read ends the binding, and bindable columns with a higher result column number are
// read as well.
TEST(ColumnStoreTest, OnlyColumnsBeforeTheFirstOneReadAreBoundUnderOdbcsBaseRule) {
  using odbc::detail::PlannedColumn;
  struct Case {
    const char* what;
    std::vector<PlannedColumn> columns;  // result column number, bindable
    // True stands for a driver that lets a column be read in front of a bound one. With columns 1
    // and 3 bindable and 2 not, column 3 is then bound too, instead of being read after 2.
    bool any_column;
    // Both hold indexes into columns, not result column numbers, and are ordered by result column
    // number. In the last case column 3 is the first one read, so columns 1 and 2 are bound, which
    // gives the indexes {2, 1}; columns 3 and 4 are read, {0, 3}.
    std::vector<std::size_t> bound, read;
  };
  const Case cases[] = {
      {"all bindable", {{1, true}, {2, true}}, false, {0, 1}, {}},
      {"none bindable", {{1, false}, {2, false}}, false, {}, {0, 1}},
      {"a bindable column after one read", {{1, true}, {2, false}, {3, true}}, false, {0}, {1, 2}},
      {"the same, any column allowed", {{1, true}, {2, false}, {3, true}}, true, {0, 2}, {1}},
      // SQLite: values read from quote() companions after the select list.
      {"by result column number", {{1, true}, {4, false}, {2, true}, {5, false}}, false, {0, 2}, {1, 3}},
      {"a companion before a bindable column", {{3, false}, {2, true}, {1, true}, {4, true}}, false, {2, 1}, {0, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const odbc::detail::BindPlan plan = odbc::detail::PlanBindings(c.columns, c.any_column);
    EXPECT_EQ(plan.bound, c.bound);
    EXPECT_EQ(plan.read, c.read);
  }
}

// What a driver writes for one fetch of a block: the rows it reports, and
// for each of them a value (nothing: it writes no indicator) of each column.
struct Written {
  SQLRETURN rc = SQL_SUCCESS;
  // What the driver claims, which may differ from the block's size: the cases with 3 rows for a
  // block of 2, and with none, depend on that.
  std::size_t rows = 0;
  std::vector<std::vector<std::optional<SQLLEN>>> indicators;  // [column][row]
  std::vector<SQLUSMALLINT> statuses;                           // empty: every row SQL_ROW_SUCCESS
};

// SQLFetch as a driver answers it, one Written a call.
std::function<SQLRETURN()> Driver(FetchBlock& block, const std::vector<Written>& fetches, std::size_t& call) {
  // The closure holds references, so block, fetches and call must outlive it. The caller reads
  // call to know which fetch it is looking at.
  return [&block, &fetches, &call] {
    // A fetch beyond the scripted ones makes at() throw std::out_of_range, which the test does not
    // catch as an odbc::Error, so it fails. From here on call is one-based.
    const Written& w = fetches.at(call++);
    if (w.rc != SQL_SUCCESS) return w.rc;
    *block.rows_fetched() = w.rows;
    // Limited to the block's own rows, because a case may report more than fit and the status
    // array must not be overrun.
    for (std::size_t row = 0; row < std::min(w.rows, block.rows()); ++row) {
      block.row_status()[row] = w.statuses.empty() ? SQLUSMALLINT{SQL_ROW_SUCCESS} : w.statuses[row];
    }
    for (std::size_t column = 0; column < w.indicators.size(); ++column) {
      for (std::size_t row = 0; row < w.indicators[column].size(); ++row) {
        // Leaves the indicator and the value as they were before the fetch. The block can notice
        // this only if a previous fetch's indicator does not pass for a new one: in the second
        // case that slot held 8 after the first block.
        if (!w.indicators[column][row]) continue;
        block.indicators(column)[row] = *w.indicators[column][row];
        // Differs by fetch and row: the first fetch writes 100, 101, 102 and the second starts at
        // 200, so a value left from an earlier block would be seen. It is written for a null as
        // well, where the indicator must win.
        block.values(column)[row] = 100 * call + row;
      }
    }
    return SQLRETURN{SQL_SUCCESS};
  };
}

// An indicator is the value's length in bytes, 8 for the 64-bit values used here, or
// SQL_NULL_DATA; kNothing means the driver writes none.
constexpr std::optional<SQLLEN> kEight = 8, kNull = SQL_NULL_DATA, kNothing = std::nullopt;

Written Rows(std::size_t rows, std::vector<std::vector<std::optional<SQLLEN>>> indicators,
             std::vector<SQLUSMALLINT> statuses = {}) {
  return {SQL_SUCCESS, rows, std::move(indicators), std::move(statuses)};
}
const Written kEnd = {SQL_NO_DATA, 0, {}, {}};

TEST(ColumnStoreTest, EveryBlockIsCheckedForValuesTheDriverDidNotWrite) {
  struct Case {
    const char* what;
    std::size_t rows;  // a block's
    std::vector<Written> fetches;
    // A block that fails adds nothing here, not even its good rows: with the second block's last
    // value unwritten, only the 3 rows of the first are listed.
    std::vector<std::size_t> got;  // the rows of each Next before the end (or the error)
    const char* error;             // of the last fetch; nullptr: none
  };
  const Case cases[] = {
      {"blocks, the last short", 3,
       {Rows(3, {{kEight, kNull, kEight}, {kEight, kEight, kEight}}), Rows(1, {{kEight}, {kNull}}), kEnd},
       {3, 1}, nullptr},
      {"the second block leaves a value unwritten", 3,
       {Rows(3, {{kEight, kEight, kEight}, {kEight, kEight, kEight}}), Rows(2, {{kEight, kEight}, {kEight, kNothing}})},
       {3}, "without writing the value of column lngSource"},
      {"row by row, the third row unwritten", 1,
       {Rows(1, {{kEight}, {kEight}}), Rows(1, {{kNull}, {kNull}}), Rows(1, {{kNothing}, {kEight}})},
       {1, 1}, "without writing the value of column lngIndex"},
      {"more rows than the block", 2, {Rows(3, {{kEight, kEight}, {kEight, kEight}})}, {},
       "reported 3 rows fetched into a block of 2"},
      {"no rows reported", 2, {Rows(0, {})}, {}, "reported 0 rows fetched into a block of 2"},
      {"a row not fetched", 2,
       {Rows(2, {{kEight, kEight}, {kEight, kEight}}),
        Rows(2, {{kEight, kEight}, {kEight, kEight}}, {SQL_ROW_SUCCESS, SQL_ROW_NOROW})},
       {2}, "(at row 4)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FetchBlock block;
    block.Reset({"lngIndex", "lngSource"}, c.rows);
    block.TakeRows(c.rows);
    std::size_t call = 0;
    const std::function<SQLRETURN()> fetch = Driver(block, c.fetches, call);
    const odbc::detail::Handle statement;
    const odbc::detail::Context context{"Reading tblDocument", "tblDocument", "", ""};
    std::vector<std::size_t> got;
    std::string error;
    try {
      std::size_t fetched = 0;
      // Next returns the rows of one block and 0 at the end. It is given the rows of the earlier
      // blocks so that an error can name the row within the whole result: 2 fetched before, then
      // the second row of the block, is "row 4".
      while (const std::size_t rows = block.Next(fetch, statement, context, fetched)) {
        got.push_back(rows);
        // Only the first column's values are compared. Its indicators can be dereferenced because
        // a block with an unwritten one makes Next throw before this loop is reached.
        for (std::size_t row = 0; row < rows; ++row) {
          // Each value as the driver wrote it in this fetch, or null.
          const bool null = *c.fetches[call - 1].indicators[0][row] == SQL_NULL_DATA;
          EXPECT_EQ(block.Value(0, row), null ? std::nullopt : std::optional<std::uint64_t>(100 * call + row));
        }
        fetched += rows;
      }
    } catch (const odbc::Error& e) {
      error = e.what();
    }
    // Checked after an error too, so that blocks delivered before the failing one are known to
    // have arrived.
    EXPECT_EQ(got, c.got);
    if (c.error) {
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
    } else {
      EXPECT_EQ(error, "");
      // Every scripted fetch was used, the closing SQL_NO_DATA included: a short block alone does
      // not end the reading, as the first case takes three calls for its two blocks.
      EXPECT_EQ(call, c.fetches.size());
    }
  }
}

}  // namespace
