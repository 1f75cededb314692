#include "cli/text_wrap.h"

#include <algorithm>
#include <cstddef>

namespace ui {
namespace {

constexpr std::size_t kNarrowIndent = 6;

// The columns text fills: a character a column, so a UTF-8 sequence counts
// once (the Dutch texts have a few accented letters).
std::size_t Columns(std::string_view text) {
  std::size_t columns = 0;
  for (const char c : text) columns += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return columns;
}

std::size_t Blanks(std::string_view text, std::size_t from) {
  std::size_t end = from;
  while (end < text.size() && text[end] == ' ') ++end;
  return end - from;
}

// Appends words to out, the first on the current line at column (which
// holds column characters already), the others after a blank or on new
// lines indented by hang.
void Fill(std::string_view words, std::size_t column, std::size_t hang, std::size_t width, std::string& out) {
  bool first = true;
  std::size_t i = 0;
  while (i < words.size()) {
    i += Blanks(words, i);
    if (i == words.size()) break;
    const std::size_t end = std::min(words.find(' ', i), words.size());
    const std::string_view word = words.substr(i, end - i);
    const std::size_t blank = first ? 0 : 1;
    if (!first && column + blank + Columns(word) > width) {
      out += '\n';
      out.append(hang, ' ');
      column = hang;
    } else if (!first) {
      out += ' ';
      ++column;
    }
    out += word;
    column += Columns(word);
    first = false;
    i = end;
  }
}

void WrapLine(std::string_view line, std::size_t width, std::string& out) {
  const std::size_t indent = Blanks(line, 0);
  if (indent == line.size()) return;  // an empty line stays empty
  const std::size_t gap = indent > 0 ? line.find("  ", indent) : std::string_view::npos;
  if (gap != std::string_view::npos) {
    const std::string_view option = line.substr(indent, gap - indent);
    const std::size_t from = gap + Blanks(line, gap);  // the description's first byte
    const std::size_t column = indent + Columns(option) + (from - gap);
    out.append(indent, ' ');
    out += option;
    if (from == line.size()) {
      // An option without a description.
    } else if (column <= width / 2) {
      out.append(from - gap, ' ');
      Fill(line.substr(from), column, column, width, out);
    } else {
      out += '\n';
      out.append(kNarrowIndent, ' ');
      Fill(line.substr(from), kNarrowIndent, kNarrowIndent, width, out);
    }
    return;
  }
  const std::size_t hang = indent <= width / 2 ? indent : kNarrowIndent;
  out.append(hang, ' ');
  Fill(line.substr(indent), hang, hang, width, out);
}

}  // namespace

std::string WrapText(std::string_view text, int width) {
  const std::size_t columns = static_cast<std::size_t>(std::max(width, 20));
  std::string out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    const bool ended = end != std::string_view::npos;
    if (!ended) end = text.size();
    WrapLine(text.substr(start, end - start), columns, out);
    if (ended) out += '\n';
    start = end + 1;
  }
  return out;
}

}  // namespace ui
