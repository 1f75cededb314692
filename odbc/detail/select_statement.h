#ifndef KRI_ODBC_DETAIL_SELECT_STATEMENT_H_
#define KRI_ODBC_DETAIL_SELECT_STATEMENT_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace odbc::detail {

// The shape of a selection the record set can write back to: one table, a
// select list of plain column names, and an optional WHERE or ORDER BY
// clause that is sent on unchanged. Read from the statement text without
// rewriting any of it.
struct SelectStatement {
  std::vector<std::string> columns;  // the select list's names, as written
  std::string table;                 // as written
  // Where the select list begins (its first item) and where further columns
  // may be added: just after the last select item.
  std::size_t select_list_begin = 0;
  std::size_t select_list_end = 0;
  // Just after the table's name: what follows is empty, or a WHERE or
  // ORDER BY clause.
  std::size_t tail_begin = 0;
  // Just after the WHERE keyword (npos without one), and where the ORDER BY
  // clause begins (the text's end without one): the condition lies between.
  std::size_t where_begin = std::string_view::npos;
  std::size_t order_begin = 0;

  // Parses text; returns nothing, and sets *why, when the statement is not of
  // that shape (a join, an expression or '*' in the select list, a GROUP BY,
  // a UNION, more than one statement, ...).
  static std::optional<SelectStatement> Parse(std::string_view text, std::string* why);

  // The text with ",extra" added to its select list; the rest as given.
  static std::string WithExtraColumns(std::string_view text, std::size_t select_list_end,
                                      const std::vector<std::string>& extra);
};

// The identifier without the quotes around it: "Id", `Id` and [Id] give Id.
std::string_view WithoutEnclosingQuotes(std::string_view identifier);

// text with its ASCII letters in lower case.
std::string Lowered(std::string text);

// Whether two identifiers name the same column: enclosing quotes removed,
// letter case ignored (the engines here compare column names without regard
// to case).
bool SameColumnName(std::string_view a, std::string_view b);

}  // namespace odbc::detail

#endif  // KRI_ODBC_DETAIL_SELECT_STATEMENT_H_
