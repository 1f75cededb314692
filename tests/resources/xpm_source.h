// A deliberately small XPM reader for the tests: it understands only what the
// icon source may contain (colours written as #RRGGBB or None), so the tests
// learn what the XPM says without going through Qt, which the converter uses.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace kri::test {

struct XpmSource {
  int width = 0;
  int height = 0;
  // Every colour the XPM defines, as 0xRRGGBB; None entries are left out.
  std::vector<std::uint32_t> definedColours;
  bool definesNone = false;
  // Row by row from the top; nullopt is a transparent (None) pixel.
  std::vector<std::optional<std::uint32_t>> pixels;

  std::optional<std::uint32_t> at(int x, int y) const {
    return pixels[std::size_t(y * width + x)];
  }
};

// Throws std::runtime_error if the file is not an XPM of that restricted form.
XpmSource readXpmSource(const std::filesystem::path& path);

}  // namespace kri::test
