/*
 * Classifies a statement by its leading keyword alone, ignoring letter case, without parsing the
 * rest.
 */
#include "detail/write_statement.h"

#include <cctype>
#include <string>

namespace odbc::detail {

bool IsWrite(std::string_view statement) {
  const std::size_t start = statement.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos) return false;
  std::string word;
  // Stops at the first non-letter, so "update\tt" gives UPDATE while "updates" matches nothing.
  for (std::size_t at = start; at < statement.size() && std::isalpha(static_cast<unsigned char>(statement[at])); ++at) {
    word += static_cast<char>(std::toupper(static_cast<unsigned char>(statement[at])));
  }
  return word == "UPDATE" || word == "INSERT" || word == "DELETE";
}

}  // namespace odbc::detail
