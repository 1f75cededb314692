#ifndef KRI_ODBC_DETAIL_COLUMN_STORE_H_
#define KRI_ODBC_DETAIL_COLUMN_STORE_H_

// The rows of a selection held in memory, column
// by column, each column in the one representation its type needs, so that
// a million rows of integer columns cost a few bytes per value.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "detail/handle.h"
#include "odbc/value.h"

namespace odbc::detail {

// How a column's values are fetched, kept and bound again for a write.
enum class Representation {
  kInteger,     // SQL_C_SBIGINT: every exact integer type that fits 64 bits
  kReal,        // SQL_C_DOUBLE: REAL, FLOAT, DOUBLE
  kWideText,    // SQL_C_WCHAR: character types
  kNarrowText,  // SQL_C_CHAR: decimals, dates, anything else the driver spells out
  kBinary,      // SQL_C_BINARY
};

struct ColumnDescription {
  std::string name;  // as the driver reports it
  SQLSMALLINT sql_type = SQL_UNKNOWN_TYPE;
  SQLULEN size = 0;
  SQLSMALLINT digits = 0;
  Representation representation = Representation::kNarrowText;
};

class ColumnStore {
 public:
  // Reads the result set's column descriptions from an executed statement.
  // SQLite has no exact decimal type: what a DECIMAL column holds there is a
  // double (or an integer), and its driver spells doubles with 15 digits, so
  // there decimals are kept as doubles (decimals_are_doubles).
  void Describe(const Handle& statement, const Context& context, bool decimals_are_doubles = false);
  // Fetches every remaining row of the result set; returns how many.
  std::size_t FetchAll(const Handle& statement, const Context& context);
  // Gives back the spare capacity left by growing while fetching.
  void Shrink();
  void Clear();

  std::size_t row_count() const { return row_count_; }
  std::size_t column_count() const { return columns_.size(); }
  const ColumnDescription& description(std::size_t column) const { return columns_[column].description; }

  Value Get(std::size_t row, std::size_t column) const;
  // Replaces a stored value; value must be of the column's representation or null.
  void Set(std::size_t row, std::size_t column, const Value& value);

 private:
  struct Column {
    ColumnDescription description;
    std::vector<bool> nulls;
    std::vector<std::int64_t> integers;
    std::vector<double> reals;
    std::vector<std::string> texts;  // text in UTF-8, or raw bytes
  };
  void FetchValue(const Handle& statement, SQLUSMALLINT number, Column& column, const Context& context);

  std::vector<Column> columns_;
  std::size_t row_count_ = 0;
};

// The value as the column holds it, or nothing when the column cannot hold
// it exactly.
std::optional<Value> ConvertForColumn(const Value& value, const ColumnDescription& column);

}  // namespace odbc::detail

#endif  // KRI_ODBC_DETAIL_COLUMN_STORE_H_
