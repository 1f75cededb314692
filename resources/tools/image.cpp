/*
 * Turns XPM text into an ARGB image, and checks or enlarges such an image. ReadXpm first collects
 * the quoted strings and then reads them by position: the header, the colours, the rows, looking
 * each pixel up in the colour map. The colour check and the scaling work on a finished Image and
 * share no state with the parser. Rejected input leaves as ImageError, so a partial image is never
 * returned.
 */
#include "image.h"

#include <cctype>
#include <cstdio>
#include <map>
#include <sstream>

#include "vga_palette.h"

namespace kri::icon {
namespace {

// The texts between double quotes, in order: an XPM's header, colours and rows.
std::vector<std::string> QuotedStrings(const std::string& text) {
  std::vector<std::string> strings;
  bool in_comment = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (in_comment) {
      if (text.compare(i, 2, "*/") == 0) {
        in_comment = false;
        ++i;
      }
      continue;
    }
    if (text.compare(i, 2, "/*") == 0) {
      in_comment = true;
      ++i;
      continue;
    }
    if (text[i] != '"') continue;
    const std::size_t end = text.find('"', i + 1);
    if (end == std::string::npos) throw ImageError("cannot read as XPM: an unclosed string");
    strings.push_back(text.substr(i + 1, end - i - 1));
    // Resumes after the closing quote, so it is not taken for an opening one, and comment marks
    // inside a pixel row stay data.
    i = end;
  }
  return strings;
}

std::uint32_t ParseColour(const std::string& written, const std::string& key) {
  if (written == "None" || written == "none") return 0;
  // Checked in full beforehand because stoul stops quietly at the first character that is not a
  // digit. "#800000" becomes 0xFF800000, opaque.
  const bool hex = written.size() == 7 && written[0] == '#' &&
                   written.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos;
  if (!hex) throw ImageError("colour '" + key + "' is '" + written + "': write colours as #RRGGBB or None");
  return 0xFF000000u | static_cast<std::uint32_t>(std::stoul(written.substr(1), nullptr, 16));
}

}  // namespace

Image ReadXpm(const std::string& text) {
  if (text.find("XPM") == std::string::npos) throw ImageError("cannot read as XPM: no XPM header");
  const std::vector<std::string> strings = QuotedStrings(text);
  if (strings.empty()) throw ImageError("cannot read as XPM: no header string");
  std::istringstream header(strings[0]);
  int width = 0, height = 0, colours = 0, chars = 0;
  if (!(header >> width >> height >> colours >> chars) || width <= 0 || height <= 0 || colours <= 0 || chars <= 0) {
    throw ImageError("cannot read as XPM: the header '" + strings[0] + "' is not 'width height colours chars'");
  }
  // The exact count keeps the indexing below in range: 5 colours and 32 rows need 38 strings.
  if (strings.size() != 1 + std::size_t(colours) + std::size_t(height)) {
    throw ImageError("cannot read as XPM: expected " + std::to_string(colours) + " colours and " +
                     std::to_string(height) + " rows");
  }
  std::map<std::string, std::uint32_t> palette;
  for (int c = 0; c < colours; ++c) {
    const std::string& line = strings[1 + std::size_t(c)];
    // Cut by width, not at whitespace, since a space may itself be a key character.
    const std::string key = line.substr(0, std::size_t(chars));
    // The min keeps substr from throwing on a line shorter than the key; the type then stays empty
    // and is reported below.
    std::istringstream rest(line.substr(std::min(line.size(), std::size_t(chars))));
    std::string type, written;
    rest >> type >> written;
    if (type != "c") throw ImageError("colour '" + key + "' has no 'c' (colour) value");
    // A key defined twice keeps its last colour.
    palette[key] = ParseColour(written, key);
  }
  Image image{width, height, {}};
  image.pixels.reserve(std::size_t(width) * std::size_t(height));
  for (int y = 0; y < height; ++y) {
    const std::string& row = strings[1 + std::size_t(colours) + std::size_t(y)];
    if (row.size() != std::size_t(width) * std::size_t(chars)) {
      throw ImageError("row " + std::to_string(y) + " has " + std::to_string(row.size()) + " characters, not " +
                       std::to_string(width * chars));
    }
    for (int x = 0; x < width; ++x) {
      // With 2 characters per pixel, pixel 3 is read from characters 6 and 7.
      const auto found = palette.find(row.substr(std::size_t(x) * std::size_t(chars), std::size_t(chars)));
      if (found == palette.end()) {
        throw ImageError("pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") uses an undefined colour");
      }
      image.pixels.push_back(found->second);
    }
  }
  return image;
}

void RequireVgaColours(const Image& image) {
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const std::uint32_t pixel = image.at(x, y);
      const std::uint32_t alpha = pixel >> 24;
      // vgaIndex ignores alpha, so opacity is tested separately; a fully transparent pixel passes
      // whatever its RGB bits.
      if (alpha == 0 || (alpha == 255 && vgaIndex(pixel))) continue;
      char colour[8];
      std::snprintf(colour, sizeof colour, "#%06X", static_cast<unsigned>(pixel & 0xFFFFFFu));
      throw ImageError("pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") has colour " + colour +
                       (alpha == 255 ? ", which is not one of the 16 VGA palette colours" : ", partly transparent"));
    }
  }
}

Image ScaleUp(const Image& image, int factor) {
  if (factor < 1 || factor > 16) throw ImageError("cannot scale by " + std::to_string(factor) + ": use 1 to 16");
  Image scaled{image.width * factor, image.height * factor, {}};
  scaled.pixels.reserve(std::size_t(scaled.width) * std::size_t(scaled.height));
  for (int y = 0; y < scaled.height; ++y) {
    // Integer division repeats the source pixel: at factor 3, x 0 to 2 read column 0 and 3 to 5
    // column 1.
    for (int x = 0; x < scaled.width; ++x) scaled.pixels.push_back(image.at(x / factor, y / factor));
  }
  return scaled;
}

}  // namespace kri::icon
