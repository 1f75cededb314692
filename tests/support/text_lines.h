#ifndef KRI_TESTS_SUPPORT_TEXT_LINES_H_
#define KRI_TESTS_SUPPORT_TEXT_LINES_H_

// A report read line by line, for the tests of what the operator is told.

#include <sstream>
#include <string>
#include <vector>

namespace kri_test {

// text split at each '\n': one line more than it has '\n's.
inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // getline gives no line after a last '\n', nor any for an empty text.
  if (text.empty() || text.back() == '\n') lines.emplace_back();
  return lines;
}

// The first of lines that starts with prefix, or "" when none does.
inline std::string LineStartingWith(const std::vector<std::string>& lines, const std::string& prefix) {
  for (const std::string& line : lines) {
    if (line.rfind(prefix, 0) == 0) return line;
  }
  return "";
}
inline std::string LineStartingWith(const std::string& text, const std::string& prefix) {
  return LineStartingWith(Lines(text), prefix);
}

}  // namespace kri_test

#endif  // KRI_TESTS_SUPPORT_TEXT_LINES_H_
