/*
 * Recognises a simple one-table SELECT and records where its parts lie, without rewriting the
 * text. Parse drives a Scanner from left to right: the select list, the table, then an optional
 * WHERE or ORDER BY, whose tokens are checked one by one up to the end. Its results are names as
 * written plus offsets into the same text, which WithExtraColumns later uses to insert columns.
 * The free functions compare and unquote the identifiers found.
 */
#include "detail/select_statement.h"
#include "detail/texts.h"

#include <cctype>

namespace odbc::detail {
namespace {

// The cast matters: the ctype functions are undefined for negative values, which a plain char
// holding a non-ASCII byte can have.
bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '$'; }
char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

// A small scanner over the statement text: words, quoted identifiers and
// string literals, punctuation. Good enough to find the statement's outline;
// it never changes the text.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  void SkipSpace() {
    while (pos_ < text_.size() && IsSpace(text_[pos_])) ++pos_;
  }
  bool AtEnd() {
    SkipSpace();
    return pos_ >= text_.size();
  }
  std::size_t pos() const { return pos_; }

  // The keyword, if the next token is that word.
  bool Keyword(std::string_view word) {
    SkipSpace();
    std::size_t end = pos_;
    while (end < text_.size() && IsWordChar(text_[end])) ++end;
    if (!EqualsNoCase(text_.substr(pos_, end - pos_), word)) return false;
    pos_ = end;
    return true;
  }

  bool Punct(char c) {
    SkipSpace();
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }

  // A plain or quoted identifier, possibly dotted (schema.table). Returns its
  // text as written, or nothing.
  std::optional<std::string> Identifier() {
    // No white space is accepted around the dot. A part that fails, as after the dot in "main.",
    // puts the position back to the start of the whole name.
    SkipSpace();
    std::size_t start = pos_;
    for (;;) {
      if (!IdentifierPart()) {
        pos_ = start;
        return std::nullopt;
      }
      if (pos_ < text_.size() && text_[pos_] == '.') {
        ++pos_;
        continue;
      }
      return std::string(text_.substr(start, pos_ - start));
    }
  }

  // Moves over one token of any kind; false at the end or on an unclosed quote.
  bool AnyToken(std::string* word) {
    SkipSpace();
    word->clear();
    if (pos_ >= text_.size()) return false;
    char c = text_[pos_];
    if (IsWordChar(c)) {
      std::size_t start = pos_;
      while (pos_ < text_.size() && IsWordChar(text_[pos_])) ++pos_;
      *word = std::string(text_.substr(start, pos_ - start));
      return true;
    }
    // A quoted token leaves *word empty, so a column named "group" in quotes can't be mistaken for
    // the keyword. Without a closing quote the position stays on the opening one, which is how
    // Parse tells this from the end of the text.
    if (c == '\'' || c == '"' || c == '`' || c == '[') return Quoted(c == '[' ? ']' : c);
    ++pos_;
    *word = std::string(1, c);
    return true;
  }

 private:
  bool IdentifierPart() {
    if (pos_ >= text_.size()) return false;
    char c = text_[pos_];
    if (c == '"' || c == '`') return Quoted(c);
    if (c == '[') return Quoted(']');
    if (!(std::isalpha(static_cast<unsigned char>(c)) || c == '_')) return false;
    while (pos_ < text_.size() && IsWordChar(text_[pos_])) ++pos_;
    return true;
  }
  // Over a quoted run that starts at pos_, doubled closing quotes included.
  bool Quoted(char close) {
    // In 'it''s' the doubled quote is stepped over as a pair, and the run ends at the last quote.
    for (std::size_t i = pos_ + 1; i < text_.size(); ++i) {
      if (text_[i] != close) continue;
      if (i + 1 < text_.size() && text_[i + 1] == close) {
        ++i;
        continue;
      }
      pos_ = i + 1;
      return true;
    }
    return false;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace

std::string Lowered(std::string text) {
  for (char& c : text) c = Lower(c);
  return text;
}

std::string_view WithoutEnclosingQuotes(std::string_view identifier) {
  // The length check keeps a lone quote character from making size() - 2 wrap around. The result
  // is a view into the caller's characters, and doubled quotes inside it stay doubled.
  if (identifier.size() >= 2 && (identifier.front() == '"' || identifier.front() == '`' || identifier.front() == '[')) {
    return identifier.substr(1, identifier.size() - 2);
  }
  return identifier;
}

bool SameColumnName(std::string_view a, std::string_view b) {
  return EqualsNoCase(WithoutEnclosingQuotes(a), WithoutEnclosingQuotes(b));
}

std::optional<SelectStatement> SelectStatement::Parse(std::string_view text, std::string* why) {
  auto fail = [why](std::string reason) -> std::optional<SelectStatement> {
    *why = std::move(reason);
    return std::nullopt;
  };
  Scanner scan(text);
  SelectStatement statement;
  if (!scan.Keyword("select")) return fail(language::Say(texts::kNotSelect));
  scan.SkipSpace();
  statement.select_list_begin = scan.pos();
  do {
    auto column = scan.Identifier();
    if (!column) return fail(language::Say(texts::kPlainColumns));
    // These words scan as identifiers, so they are refused here. A column really named so passes
    // when quoted, since the quotes are part of *column.
    if (EqualsNoCase(*column, "distinct") || EqualsNoCase(*column, "all")) {
      return fail(language::Say(texts::kDistinct));
    }
    statement.columns.push_back(*column);
    // Taken before Punct skips white space, so it lies right behind the name: 9 in "SELECT Id FROM
    // t". An item such as count(x) yields the name count, then fails below because neither a comma
    // nor FROM follows.
    statement.select_list_end = scan.pos();
  } while (scan.Punct(','));
  if (!scan.Keyword("from")) return fail(language::Say(texts::kPlainColumns));
  auto table = scan.Identifier();
  if (!table) return fail(language::Say(texts::kOneTable));
  statement.table = *table;
  statement.tail_begin = scan.pos();

  // What follows may only filter or order the rows of that one table.
  statement.order_begin = text.size();
  if (!scan.AtEnd()) {
    const std::size_t clause = scan.pos();
    if (scan.Keyword("where")) {
      statement.where_begin = scan.pos();
    } else if (scan.Keyword("order")) {
      statement.order_begin = clause;
    } else {
      return fail(language::Say(texts::kOnlyWhereOrder));
    }
  }
  int depth = 0;
  std::string token;
  for (;;) {
    scan.SkipSpace();
    const std::size_t at = scan.pos();
    if (!scan.AnyToken(&token)) break;
    if (token == "(") ++depth;
    if (token == ")") --depth;
    if (token == ";") return fail(language::Say(texts::kSeveralStatements));
    // Only words outside parentheses count, so a subquery in the condition may have its own GROUP
    // BY or ORDER BY. For "SELECT Id FROM t WHERE a=1 ORDER BY Id", where_begin is 22 and
    // order_begin 27.
    if (depth == 0) {
      for (std::string_view word : {"union", "intersect", "except", "group", "having", "join", "for"}) {
        if (EqualsNoCase(token, word)) return fail(language::Say(texts::kClauseNotSupported, {word}));
      }
      if (EqualsNoCase(token, "order") && statement.order_begin == text.size()) statement.order_begin = at;
    }
  }
  if (!scan.AtEnd()) return fail(language::Say(texts::kUnclosedQuote));
  return statement;
}

std::string SelectStatement::WithExtraColumns(std::string_view text, std::size_t select_list_end,
                                              const std::vector<std::string>& extra) {
  // select_list_end must come from parsing this same text. Adding rowid to "SELECT Id FROM t" at 9
  // gives "SELECT Id,rowid FROM t"; offsets behind that point no longer fit the result.
  std::string extended(text.substr(0, select_list_end));
  for (const std::string& column : extra) extended += "," + column;
  extended += text.substr(select_list_end);
  return extended;
}

}  // namespace odbc::detail
