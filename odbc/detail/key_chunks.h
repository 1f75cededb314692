#ifndef KRI_ODBC_DETAIL_KEY_CHUNKS_H_
#define KRI_ODBC_DETAIL_KEY_CHUNKS_H_

// A selection read a chunk of rows at a time, in the order of its one-column
// integer key, for a driver that holds a whole result in memory before it
// hands over the first row (MariaDB's has no streamed result): each chunk
// is the statement with "key > last key read" added to its WHERE, ordered by
// the key, with a LIMIT. Read in one snapshot (REPEATABLE READ), the chunks
// together hold every row of the selection once.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace odbc::detail {

class KeyChunks {
 public:
  // The chunks of text, whose tail (empty, or a WHERE clause) begins at
  // tail_begin, by key (as a WHERE names it), rows at a time. Nothing where
  // the tail could not take the added condition, ORDER BY and LIMIT as they
  // stand (an ORDER BY or LIMIT of its own, a comment, ...): the statement
  // is then read whole.
  static std::optional<KeyChunks> For(std::string_view text, std::size_t tail_begin, std::string key,
                                      std::size_t rows);

  std::string First() const;
  // The chunk after the one whose last row had key last.
  std::string After(std::int64_t last) const;
  std::size_t rows() const { return rows_; }

 private:
  std::string Chunk(const std::string& after) const;

  std::string head_;       // up to the table's name
  std::string condition_;  // the statement's own WHERE condition, or empty
  std::string key_;
  std::size_t rows_ = 0;
};

}  // namespace odbc::detail

#endif  // KRI_ODBC_DETAIL_KEY_CHUNKS_H_
