// Encodes an image as a PNG (8-bit RGBA). Its data is stored, not
// compressed: the icons are small, and the encoder stays a few lines.
#pragma once

#include <cstdint>
#include <vector>

#include "image.h"

namespace kri::icon {

std::vector<std::uint8_t> EncodePng(const Image& image);

}  // namespace kri::icon
