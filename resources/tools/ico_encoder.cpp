#include "ico_encoder.h"

#include "vga_palette.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kri::icon {
namespace {

constexpr int kXorRowBytes = kIconSize / 2;       // 4 bits per pixel; already a multiple of 4
constexpr int kAndRowBytes = ((kIconSize + 31) / 32) * 4;  // 1 bit per pixel, rows padded to 4 bytes
constexpr int kXorBytes = kXorRowBytes * kIconSize;
constexpr int kAndBytes = kAndRowBytes * kIconSize;
constexpr int kIconDirBytes = 6 + 16;
constexpr int kInfoHeaderBytes = 40;
constexpr int kPaletteBytes = int(kVgaPalette.size()) * 4;
constexpr int kImageBytes = kInfoHeaderBytes + kPaletteBytes + kXorBytes + kAndBytes;

void put8(std::vector<std::uint8_t>& out, int value) { out.push_back(std::uint8_t(value & 0xFF)); }

void put16(std::vector<std::uint8_t>& out, int value) {
  put8(out, value);
  put8(out, value >> 8);
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  put16(out, int(value & 0xFFFFu));
  put16(out, int(value >> 16));
}

std::string hexColour(std::uint32_t rgb) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text = "#";
  for (int shift = 20; shift >= 0; shift -= 4) text += digits[(rgb >> shift) & 0xF];
  return text;
}

// Palette index per pixel, top row first; -1 marks a transparent pixel.
std::vector<int> indexPixels(const Image& image) {
  if (image.width != kIconSize || image.height != kIconSize) {
    throw EncodeError("image is " + std::to_string(image.width) + " x " + std::to_string(image.height) +
                      ", the icon must be 32 x 32");
  }
  std::vector<int> indices;
  indices.reserve(std::size_t(kIconSize * kIconSize));
  for (int y = 0; y < kIconSize; ++y) {
    for (int x = 0; x < kIconSize; ++x) {
      const std::uint32_t pixel = image.at(x, y);
      const std::string where = "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ")";
      const std::uint32_t alpha = pixel >> 24;
      if (alpha == 0) {
        indices.push_back(-1);
        continue;
      }
      if (alpha != 255) {
        throw EncodeError(where + " is partly transparent; use an opaque colour or None");
      }
      const auto index = vgaIndex(pixel);
      if (!index) {
        throw EncodeError(where + " has colour " + hexColour(pixel & 0xFFFFFFu) +
                          ", which is not one of the 16 VGA palette colours");
      }
      indices.push_back(*index);
    }
  }
  return indices;
}

}  // namespace

std::vector<std::uint8_t> encodeIco(const Image& image) {
  const std::vector<int> indices = indexPixels(image);
  auto at = [&](int x, int y) { return indices[std::size_t(y * kIconSize + x)]; };

  std::vector<std::uint8_t> out;
  out.reserve(kIconDirBytes + kImageBytes);

  // ICONDIR and its single ICONDIRENTRY.
  put16(out, 0);  // reserved
  put16(out, 1);  // type: icon
  put16(out, 1);  // image count
  put8(out, kIconSize);
  put8(out, kIconSize);
  put8(out, int(kVgaPalette.size()));
  put8(out, 0);   // reserved
  put16(out, 1);  // colour planes
  put16(out, 4);  // bits per pixel
  put32(out, kImageBytes);
  put32(out, kIconDirBytes);

  // BITMAPINFOHEADER; the height counts the XOR and AND bitmaps together.
  put32(out, kInfoHeaderBytes);
  put32(out, kIconSize);
  put32(out, 2 * kIconSize);
  put16(out, 1);  // planes
  put16(out, 4);  // bits per pixel
  put32(out, 0);  // BI_RGB, uncompressed
  put32(out, kXorBytes + kAndBytes);
  put32(out, 0);  // pixels per metre, unused
  put32(out, 0);
  put32(out, std::uint32_t(kVgaPalette.size()));
  put32(out, 0);  // all colours important

  for (std::uint32_t colour : kVgaPalette) {  // RGBQUAD is blue, green, red, reserved
    put8(out, int(colour & 0xFF));
    put8(out, int((colour >> 8) & 0xFF));
    put8(out, int((colour >> 16) & 0xFF));
    put8(out, 0);
  }

  // Both bitmaps are stored bottom row first.
  for (int y = kIconSize - 1; y >= 0; --y) {
    for (int x = 0; x < kIconSize; x += 2) {
      const int left = at(x, y) < 0 ? 0 : at(x, y);
      const int right = at(x + 1, y) < 0 ? 0 : at(x + 1, y);
      put8(out, (left << 4) | right);
    }
  }
  for (int y = kIconSize - 1; y >= 0; --y) {
    for (int byte = 0; byte < kAndRowBytes; ++byte) {
      int bits = 0;  // the most significant bit is the leftmost pixel
      for (int bit = 0; bit < 8; ++bit) {
        const int x = byte * 8 + bit;
        if (x < kIconSize && at(x, y) < 0) bits |= 0x80 >> bit;
      }
      put8(out, bits);
    }
  }
  return out;
}

}  // namespace kri::icon
