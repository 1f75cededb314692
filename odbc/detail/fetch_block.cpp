/*
 * Receives blocks of rows that the driver writes straight into buffers held here, and checks each
 * block before its values are read. Reset sizes the buffers, the caller binds them, Next fetches
 * and checks, and Value then reads single cells.
 */
#include "detail/fetch_block.h"
#include "detail/texts.h"

#include <algorithm>
#include <utility>

namespace odbc::detail {

void FetchBlock::Reset(std::vector<std::string> column_names, std::size_t capacity) {
  names_ = std::move(column_names);
  values_.assign(names_.size(), std::vector<std::uint64_t>(capacity, 0));
  indicators_.assign(names_.size(), std::vector<SQLLEN>(capacity, 0));
  row_status_.assign(capacity, SQL_ROW_NOROW);
  rows_ = 1;
  rows_fetched_ = 0;
}

std::size_t FetchBlock::Next(const std::function<SQLRETURN()>& fetch, const Handle& statement,
                             const Context& context, std::size_t first_row) {
  // Before every fetch, not only the first: a value left from the block
  // before would be taken for one the driver wrote.
  for (std::vector<SQLLEN>& indicators : indicators_) std::fill(indicators.begin(), indicators.end(), kUnwritten);
  // Zeroed so that, in a block of several rows, a count the driver never reports fails the range
  // check below.
  rows_fetched_ = 0;
  const SQLRETURN rc = fetch();
  if (rc == SQL_NO_DATA) return 0;
  Check(rc, statement, context);
  // With one row a fetch, success alone means one row; count and statuses are not consulted.
  std::size_t got = 1;
  if (rows_ > 1) {
    got = static_cast<std::size_t>(rows_fetched_);
    if (got < 1 || got > rows_) {
      ThrowOwn(context,
               language::Say(texts::kRowsFetchedIntoBlock, {std::to_string(got), std::to_string(rows_)}));
    }
    for (std::size_t row = 0; row < got; ++row) {
      const SQLUSMALLINT status = row_status_[row];
      if (status == SQL_ROW_SUCCESS || status == SQL_ROW_SUCCESS_WITH_INFO) continue;
      Context at = context;
      // Rows count from 1 here: first_row 100 and row 2 give row 103.
      at.operation = language::Say(texts::kAtRow, {at.operation, std::to_string(first_row + row + 1)});
      if (status == SQL_ROW_ERROR) ThrowFromHandle(SQL_HANDLE_STMT, statement.get(), at);
      ThrowOwn(at, language::Say(texts::kRowStatus, {std::to_string(status)}));
    }
  }
  for (std::size_t column = 0; column < names_.size(); ++column) {
    for (std::size_t row = 0; row < got; ++row) {
      const SQLLEN indicator = indicators_[column][row];
      // Null is -1, so it is excepted before the sign test catches -77. Rows past a short block
      // keep -77 and are not looked at.
      if (indicator != SQL_NULL_DATA && indicator < 0) {
        ThrowOwn(context, language::Say(texts::kValueNotWritten, {names_[column]}));
      }
    }
  }
  return got;
}

// The row must be below Next's last count, as nothing here checks it.
std::optional<std::uint64_t> FetchBlock::Value(std::size_t column, std::size_t row) const {
  if (indicators_[column][row] == SQL_NULL_DATA) return std::nullopt;
  return values_[column][row];
}

}  // namespace odbc::detail
