#ifndef KRI_CLI_TEXT_WRAP_H_
#define KRI_CLI_TEXT_WRAP_H_

#include <string>
#include <string_view>

namespace ui {

// The width a text for a terminal is wrapped to where the terminal's own is
// not known (output to a file or a pipe).
inline constexpr int kDefaultTextWidth = 80;

// text wrapped to width columns (a character a column: a UTF-8 sequence
// counts as one),
// each line of it on its own, at blanks, no line ending in a blank:
//   - a line's leading blanks indent each of its lines;
//   - an indented line with a run of two or more blanks ("  --check    counts
//     ...") is an option and its description: the description's lines all
//     start in its column, or where that column lies beyond half the width,
//     on the line after the option, indented by 6, as does an indented line
//     whose indent lies beyond half the width;
//   - a word longer than a line stays whole, on a line of its own.
// A width below 20 counts as 20.
std::string WrapText(std::string_view text, int width);

}  // namespace ui

#endif  // KRI_CLI_TEXT_WRAP_H_
