// Encodes a 32 x 32 image as a one-image Windows .ico in 16 colours.
//
// Contract: the image must be exactly 32 x 32, and every pixel must be either
// fully transparent or an opaque colour of the VGA palette (vga_palette.h).
// Anything else throws EncodeError naming the first offending pixel; nothing
// is approximated, because a silently remapped colour would go unnoticed.
//
// Output: ICONDIR with one entry, then a BITMAPINFOHEADER (4 bits per pixel,
// height doubled as icons require), the 16-entry palette, the bottom-up XOR
// bitmap and the 1-bit AND mask (1 = transparent). Transparent pixels get
// palette index 0 in the XOR bitmap so that AND/XOR drawing leaves the
// background untouched.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "image.h"

namespace kri::icon {

inline constexpr int kIconSize = 32;

class EncodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

std::vector<std::uint8_t> encodeIco(const Image& image);

}  // namespace kri::icon
