#include "detail/key_chunks.h"

#include <cctype>

#include "detail/select_statement.h"

namespace odbc::detail {
namespace {

bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '$'; }

// Whether condition can be put in parentheses and followed by more: no
// comment, no second statement, no clause of its own past the condition.
// Judged on words and characters alone, inside quotes too: a condition this
// refuses is read whole, never changed.
bool TakesMore(std::string_view condition) {
  if (condition.find_first_of("-#/;?") != std::string_view::npos) return false;
  for (std::size_t i = 0; i < condition.size();) {
    if (!IsWordChar(condition[i])) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < condition.size() && IsWordChar(condition[end])) ++end;
    const std::string word = Lowered(std::string(condition.substr(i, end - i)));
    for (const char* clause : {"order", "limit", "offset", "into", "lock", "procedure", "for", "window", "having"}) {
      if (word == clause) return false;
    }
    i = end;
  }
  return true;
}

}  // namespace

std::optional<KeyChunks> KeyChunks::For(std::string_view text, std::size_t tail_begin, std::string key,
                                        std::size_t rows) {
  if (tail_begin > text.size() || rows == 0) return std::nullopt;
  std::string_view tail = text.substr(tail_begin);
  while (!tail.empty() && std::isspace(static_cast<unsigned char>(tail.front()))) tail.remove_prefix(1);
  KeyChunks chunks;
  if (!tail.empty()) {
    if (tail.size() < 6 || Lowered(std::string(tail.substr(0, 5))) != "where" || IsWordChar(tail[5])) {
      return std::nullopt;
    }
    std::string_view condition = tail.substr(5);
    if (!TakesMore(condition)) return std::nullopt;
    chunks.condition_ = std::string(condition);
  }
  chunks.head_ = std::string(text.substr(0, tail_begin));
  chunks.key_ = std::move(key);
  chunks.rows_ = rows;
  return chunks;
}

std::string KeyChunks::Chunk(const std::string& after) const {
  std::string text = head_;
  if (!condition_.empty() || !after.empty()) text += " WHERE ";
  if (!condition_.empty()) text += "(" + condition_ + ")";
  if (!condition_.empty() && !after.empty()) text += " AND ";
  text += after;
  return text + " ORDER BY " + key_ + " LIMIT " + std::to_string(rows_);
}

std::string KeyChunks::First() const { return Chunk(""); }

std::string KeyChunks::After(std::int64_t last) const { return Chunk(key_ + " > " + std::to_string(last)); }

}  // namespace odbc::detail
