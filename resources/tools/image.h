// A small RGBA image, and reading one from the restricted XPM the icon is
// drawn in. Plain C++, so that the build tool runs wherever the program
// builds, with or without a GUI toolkit.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace kri::icon {

class ImageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Image {
  int width = 0;
  int height = 0;
  // Row by row from the top, 0xAARRGGBB; alpha is 0 (None) or 255.
  std::vector<std::uint32_t> pixels;

  std::uint32_t at(int x, int y) const { return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
};

// Reads an XPM whose colours are written as #RRGGBB or None, one character
// or more per pixel. Throws ImageError saying what is wrong with anything
// else (a colour name, a short row, no XPM at all).
Image ReadXpm(const std::string& text);

// Throws ImageError naming the first pixel that is neither fully
// transparent nor an opaque colour of the 16-colour VGA palette.
void RequireVgaColours(const Image& image);

// The image scaled up by a whole factor (1 to 16), nearest neighbour: each
// pixel becomes a factor x factor block, so the picture stays exactly the
// same, only larger. Throws ImageError for any other factor.
Image ScaleUp(const Image& image, int factor);

}  // namespace kri::icon
