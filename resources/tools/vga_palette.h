// The 16-colour VGA palette, in the order Windows uses for 4-bit bitmaps.
// A pixel of a 4-bit icon is an index into this table, so the order is part
// of the file format, not a matter of taste.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace kri::icon {

inline constexpr std::array<std::uint32_t, 16> kVgaPalette = {
    0x000000,  // black
    0x800000,  // maroon
    0x008000,  // green
    0x808000,  // olive
    0x000080,  // navy
    0x800080,  // purple
    0x008080,  // teal
    0xC0C0C0,  // silver
    0x808080,  // gray
    0xFF0000,  // red
    0x00FF00,  // lime
    0xFFFF00,  // yellow
    0x0000FF,  // blue
    0xFF00FF,  // fuchsia
    0x00FFFF,  // aqua
    0xFFFFFF,  // white
};

// Index of `rgb` (alpha ignored) in the palette, or nothing if it is not one of the 16.
constexpr std::optional<int> vgaIndex(std::uint32_t rgb) {
  const std::uint32_t colour = rgb & 0xFFFFFFu;
  for (int i = 0; i < int(kVgaPalette.size()); ++i) {
    if (kVgaPalette[std::size_t(i)] == colour) return i;
  }
  return std::nullopt;
}

}  // namespace kri::icon
