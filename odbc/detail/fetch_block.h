#ifndef KRI_ODBC_DETAIL_FETCH_BLOCK_H_
#define KRI_ODBC_DETAIL_FETCH_BLOCK_H_

// The buffers a fetch of bound columns writes into, and the rules by which
// what it wrote is taken: for each bound column an 8-byte value
// (SQL_C_SBIGINT or SQL_C_DOUBLE) and an indicator for each row of a block,
// with the count of rows fetched and their statuses.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "detail/handle.h"

namespace odbc::detail {

class FetchBlock {
 public:
  // A bound indicator before each fetch: a driver that leaves it so wrote no value.
  static constexpr SQLLEN kUnwritten = -77;

  // Room for up to capacity rows of the named bound columns (names as errors
  // give them), one row taken a fetch until TakeRows.
  void Reset(std::vector<std::string> column_names, std::size_t capacity);
  // The rows the driver fetches at a time, at most the capacity; above 1 it
  // reports their count and statuses into rows_fetched() and row_status().
  void TakeRows(std::size_t rows) { rows_ = rows; }
  std::size_t rows() const { return rows_; }

  // Where the driver writes: SQLBindCol, SQL_ATTR_ROWS_FETCHED_PTR and
  // SQL_ATTR_ROW_STATUS_PTR. Valid until the next Reset.
  std::uint64_t* values(std::size_t column) { return values_[column].data(); }
  SQLLEN* indicators(std::size_t column) { return indicators_[column].data(); }
  SQLULEN* rows_fetched() { return &rows_fetched_; }
  SQLUSMALLINT* row_status() { return row_status_.data(); }

  // Fetches the next block by fetch (SQLFetch on the statement the buffers
  // are bound to, given for its diagnostics), every indicator marked
  // unwritten before each fetch. Returns the rows fetched, 0 at the end of
  // the result. Throws Error with context where the fetch failed, the driver
  // reports a count out of the block, a row that failed or was not fetched
  // (named by its number in the result: first_row + 1 for the block's
  // first), or a fetched row whose bound value it did not write.
  std::size_t Next(const std::function<SQLRETURN()>& fetch, const Handle& statement, const Context& context,
                   std::size_t first_row);

  // A fetched row's value of a bound column: its 8 bytes, nothing for null.
  std::optional<std::uint64_t> Value(std::size_t column, std::size_t row) const;

 private:
  std::vector<std::string> names_;
  std::vector<std::vector<std::uint64_t>> values_;
  std::vector<std::vector<SQLLEN>> indicators_;
  std::size_t rows_ = 1;
  SQLULEN rows_fetched_ = 0;
  std::vector<SQLUSMALLINT> row_status_;
};

}  // namespace odbc::detail

#endif  // KRI_ODBC_DETAIL_FETCH_BLOCK_H_
