#ifndef KRI_ODBC_DETAIL_COLUMN_STORE_H_
#define KRI_ODBC_DETAIL_COLUMN_STORE_H_

// The rows of a selection held in memory, column by column, each column in
// the one representation its type needs, so that a million rows of integer
// columns cost a few bytes per value.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "detail/connection_state.h"
#include "detail/fetch_block.h"
#include "detail/handle.h"
#include "detail/sqlite_quote.h"
#include "odbc/value.h"

namespace odbc::detail {

// How a column's values are fetched, kept and bound again for a write.
enum class Representation {
  kInteger,     // SQL_C_SBIGINT: every exact integer type that fits 64 bits
  kReal,        // SQL_C_DOUBLE: REAL, FLOAT, DOUBLE
  kWideText,    // SQL_C_WCHAR: character types
  kNarrowText,  // SQL_C_CHAR: decimals, dates, anything else the driver spells out
  kBinary,      // SQL_C_BINARY
  // SQLite: a column holds whatever was stored in it, whatever its declared
  // type, and its driver reads a value of another kind than the declared one
  // wrongly and without a word ('abc' and blobs as null, '12x' as 12, 1.5 as
  // 1, reals through 15 digits). Each value is therefore read from its
  // quote() companion, which spells it exactly, and kept as what it is.
  kDynamic,
};

// SQLite's type affinity of a column: what it converts a stored value to.
// kUnknown where that could not be learnt, and on the other engines.
enum class Affinity { kUnknown, kInteger, kNumeric, kReal, kText, kBlob };

struct ColumnDescription {
  std::string name;  // as the driver reports it
  SQLSMALLINT sql_type = SQL_UNKNOWN_TYPE;
  SQLULEN size = 0;
  SQLSMALLINT digits = 0;
  bool is_unsigned = false;
  Representation representation = Representation::kNarrowText;
  Affinity affinity = Affinity::kUnknown;  // kDynamic columns only
  // The engine's own name of the type (SQL_DESC_TYPE_NAME), empty where not
  // told; and whether it is one that may store another value than written
  // (IsPlainTypeName, exact_conversion.h).
  std::string type_name;
  bool unusual_type = false;
};

// The representation of a column of sql_type (SQLDescribeCol) on every
// engine but SQLite.
Representation RepresentationOf(SQLSMALLINT sql_type, bool is_unsigned);

// The integer a driver's digits spell (an integer column read as SQL_C_CHAR,
// where the driver cannot move SQL_C_SBIGINT): all of digits, within 64
// bits; else nothing.
std::optional<std::int64_t> IntegerOfDigits(const std::string& digits);

// Which of a result's columns are bound to buffers and which read with
// SQLGetData, each in result column order (indexes into columns). A column
// is given by its result column number and whether it can be bound (a value
// of a fixed size). ODBC's base rule lets SQLGetData read only unbound
// columns after the last bound one, in increasing order: without
// any_column (SQL_GD_ANY_COLUMN), only the bindable columns before the
// first one read are bound.
struct PlannedColumn {
  SQLUSMALLINT number = 0;
  bool bindable = false;
};
struct BindPlan {
  std::vector<std::size_t> bound, read;
};
BindPlan PlanBindings(const std::vector<PlannedColumn>& columns, bool any_column);

class ColumnStore {
 public:
  // Reads the result set's column descriptions from an executed statement.
  // With dynamic_values (SQLite), every column is kDynamic and the result
  // holds after its columns one quote() companion for each of them, but for
  // the columns integer_columns marks (one flag per column; empty: none):
  // those hold only integers and nulls in every selected row, and are read
  // as integers directly. Values cross as driver's profile says: text wide
  // or narrow, integers as SQL_C_SBIGINT or as digits.
  void Describe(const Handle& statement, const Context& context, bool dynamic_values, const DriverProfile& driver,
                const std::vector<bool>& integer_columns = {});
  // Fetches every remaining row of the result set; returns how many.
  // Columns of a fixed size (integers, reals, SQLite's integer-only
  // columns) are bound to buffers of the store's own, the others read with
  // SQLGetData in the order of their result columns; where the driver
  // allows SQLGetData only after the last bound column, only the columns
  // before the first one it reads are bound. Where every column is bound,
  // up to block_rows rows are fetched at a time, as many as the driver
  // takes. The statement's columns stay bound to those buffers: fetch
  // nothing more from it but through this store, and only while the store
  // is not cleared or gone (close it and execute it again for another
  // FetchAll, which drops the bindings and block size of the last, or free
  // it).
  std::size_t FetchAll(const Handle& statement, const Context& context, std::size_t block_rows = 1);
  // Gives back the spare capacity left by growing while fetching.
  void Shrink();
  void Clear();

  std::size_t row_count() const { return row_count_; }
  std::size_t column_count() const { return columns_.size(); }
  const ColumnDescription& description(std::size_t column) const { return columns_[column].description; }

  void SetAffinity(std::size_t column, Affinity affinity) { columns_[column].description.affinity = affinity; }
  // Takes type_name as the column's type name too, where it is unusual.
  void AddTypeName(std::size_t column, const std::string& type_name);

  Value Get(std::size_t row, std::size_t column) const;
  bool IsNull(std::size_t row, std::size_t column) const;
  // Replaces a stored value; value must be of the column's representation or null.
  void Set(std::size_t row, std::size_t column, const Value& value);

 private:
  // The kinds of value a kDynamic column holds.
  using Kind = QuotedValue::Kind;

  struct Column {
    ColumnDescription description;
    SQLUSMALLINT value_number = 0;  // the result column its values are read from
    bool integers_only = false;     // kDynamic: read as SQL_C_SBIGINT, no quote() companion
    std::vector<bool> nulls;
    std::vector<std::int64_t> integers;  // kDynamic: an integer, or the bits of a real
    std::vector<double> reals;
    std::vector<std::string> texts;  // text in UTF-8, or raw bytes
    // kDynamic only: the kind of each value, and the rare texts and blobs by
    // row, in row order.
    std::vector<Kind> kinds;
    std::vector<std::pair<std::size_t, std::string>> rare;
  };
  void FetchValue(const Handle& statement, SQLUSMALLINT number, Column& column, const Context& context);
  void FetchDynamic(const Handle& statement, SQLUSMALLINT number, Column& column, const Context& context);
  // The C type a column is bound with, or 0 for one read with SQLGetData.
  SQLSMALLINT BoundType(const Column& column) const;
  // Chooses the columns to bind (bound_) and the order of the others (read_).
  void PlanBindings();
  // The rows the driver takes at a time, up to wanted, with the row count
  // and statuses pointed at block_'s; 1 where it takes no more.
  std::size_t UseBlock(const Handle& statement, std::size_t wanted, const Context& context);
  // Binds the columns of bound_ to block_'s buffers.
  void BindBuffers(const Handle& statement, const Context& context);
  // Appends the first rows of block_'s buffer of bound_[binding] to its column.
  void StoreBound(std::size_t binding, std::size_t rows);
  static const std::string* RareAt(const Column& column, std::size_t row);

  std::vector<Column> columns_;
  std::size_t row_count_ = 0;
  bool wide_text_ = true;
  bool bigint_ = true;
  SQLUINTEGER getdata_extensions_ = 0;
  // The columns FetchAll bound (in result column order) and their buffers,
  // and the columns it reads with SQLGetData (in result column order).
  std::vector<std::size_t> bound_;
  FetchBlock block_;
  std::vector<std::size_t> read_;
  // What the last FetchAll left on its statement, kept through Clear: the
  // next FetchAll on a statement read again undoes it.
  bool left_bindings_ = false;
  bool left_block_ = false;
};

}  // namespace odbc::detail

#endif  // KRI_ODBC_DETAIL_COLUMN_STORE_H_
