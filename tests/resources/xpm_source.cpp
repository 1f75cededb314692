/*
 * Turns the text of an XPM file into pixels held as colour values. The quoted strings are pulled
 * out first, then read by position: one header, the colour table, then the rows from the top. The
 * header's counts decide which string is which, so they are checked before the table or rows are
 * touched, and a failed check throws.
 */
#include "xpm_source.h"

#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>

namespace kri::test {
namespace {

[[noreturn]] void bad(const std::string& why) { throw std::runtime_error("XPM: " + why); }

// The quoted strings of the file in order, comments skipped.
std::vector<std::string> quotedStrings(const std::string& text) {
  std::vector<std::string> strings;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 2, "/*") == 0) {
      const std::size_t end = text.find("*/", i + 2);
      if (end == std::string::npos) bad("unterminated comment");
      i = end + 1;
    } else if (text[i] == '"') {
      const std::size_t end = text.find('"', i + 1);
      if (end == std::string::npos) bad("unterminated string");
      strings.push_back(text.substr(i + 1, end - i - 1));
      i = end;
    }
  }
  return strings;
}

}  // namespace

XpmSource readXpmSource(const std::filesystem::path& path) {
  std::ifstream in(path);
  if (!in) bad("cannot open " + path.string());
  std::ostringstream text;
  text << in.rdbuf();
  const std::vector<std::string> strings = quotedStrings(text.str());
  if (strings.empty()) bad("no header");

  XpmSource xpm;
  int colourCount = 0;
  int charsPerPixel = 0;
  std::istringstream header(strings[0]);
  if (!(header >> xpm.width >> xpm.height >> colourCount >> charsPerPixel) || xpm.width <= 0 ||
      xpm.height <= 0 || colourCount <= 0 || charsPerPixel <= 0) {
    bad("bad header \"" + strings[0] + "\"");
  }
  // A header of "32 32 2 1" needs 1 + 2 + 32 = 35 strings; later indexing relies on this.
  if (strings.size() != std::size_t(1 + colourCount + xpm.height)) bad("wrong number of strings");

  // A key mapped to nullopt is transparent, while a key absent from the map is an error.
  std::map<std::string, std::optional<std::uint32_t>> colours;
  for (int i = 1; i <= colourCount; ++i) {
    const std::string& entry = strings[std::size_t(i)];
    // Cut by length rather than split at blanks, because a space may itself be a key character.
    const std::string key = entry.substr(0, std::size_t(charsPerPixel));
    std::istringstream rest(entry.substr(std::size_t(charsPerPixel)));
    std::string visual, value, extra;
    if (!(rest >> visual >> value) || visual != "c" || (rest >> extra)) {
      bad("colour entry \"" + entry + "\" is not \"<key> c <value>\"");
    }
    if (value == "None") {
      colours[key] = std::nullopt;
      xpm.definesNone = true;
    } else if (value.size() == 7 && value[0] == '#' &&
               value.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos) {
      const auto rgb = std::uint32_t(std::stoul(value.substr(1), nullptr, 16));
      colours[key] = rgb;
      xpm.definedColours.push_back(rgb);
    } else {
      bad("colour \"" + value + "\" is neither #RRGGBB nor None");
    }
  }

  for (int y = 0; y < xpm.height; ++y) {
    const std::string& row = strings[std::size_t(1 + colourCount + y)];
    if (row.size() != std::size_t(xpm.width * charsPerPixel)) {
      bad("row " + std::to_string(y) + " has the wrong length");
    }
    for (int x = 0; x < xpm.width; ++x) {
      // With two characters per pixel, x = 3 reads characters 6 and 7.
      const auto found = colours.find(row.substr(std::size_t(x * charsPerPixel), std::size_t(charsPerPixel)));
      if (found == colours.end()) bad("undefined colour key in row " + std::to_string(y));
      xpm.pixels.push_back(found->second);
    }
  }
  return xpm;
}

}  // namespace kri::test
