// The generated .ico and .png, read back byte by byte and compared with the
// hand-drawn XPM they come from.
#include "binary_reader.h"
#include "xpm_source.h"

#include <QImage>
#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>

namespace {

using kri::test::BinaryReader;

// Written out here rather than taken from the converter, so that a slip in
// the converter's table cannot agree with itself.
constexpr std::array<std::uint32_t, 16> kStandardVga = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};

constexpr int kSize = 32;
// The directory header takes 6 bytes, and the image offset lies 12 bytes into the entry after it,
// so at byte 18.
constexpr std::size_t kImageOffsetField = 6 + 12;  // in the single ICONDIRENTRY

// Expects 0xRRGGBB with the top byte clear; a value with alpha bits set would match nothing.
bool isVga(std::uint32_t rgb) {
  for (std::uint32_t c : kStandardVga) {
    if (c == rgb) return true;
  }
  return false;
}

// Both files are read again for each test. The readers in the tests refer to ico, which lives as
// long as the fixture does.
class IconFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    xpm = kri::test::readXpmSource(KRI_XPM_FILE);
    ico = kri::test::readBytes(KRI_ICO_FILE);
  }

  kri::test::XpmSource xpm;
  std::vector<std::uint8_t> ico;
};

TEST_F(IconFiles, XpmIs32x32InVgaColoursWithTransparentAndOpaquePixels) {
  ASSERT_EQ(xpm.width, kSize);
  ASSERT_EQ(xpm.height, kSize);
  for (std::uint32_t rgb : xpm.definedColours) {
    EXPECT_TRUE(isVga(rgb)) << "the XPM defines #" << std::hex << rgb << ", not a VGA colour";
  }
  int transparent = 0;
  // An empty optional is a transparent pixel. Requiring some of both kinds means that the pixel
  // comparisons further down go through both of their branches.
  for (const auto& pixel : xpm.pixels) transparent += pixel ? 0 : 1;
  EXPECT_GT(transparent, 0);
  EXPECT_LT(transparent, kSize * kSize);
}

TEST_F(IconFiles, IcoHoldsOne32x32FourBitImage) {
  const BinaryReader r(ico);
  EXPECT_EQ(r.u16(0), 0);  // reserved
  EXPECT_EQ(r.u16(2), 1);  // icon, not cursor
  ASSERT_EQ(r.u16(4), 1);  // one image

  EXPECT_EQ(r.u8(6), kSize);
  EXPECT_EQ(r.u8(7), kSize);
  EXPECT_EQ(r.u8(8), 16);  // colour count
  EXPECT_EQ(r.u8(9), 0);
  EXPECT_LE(r.u16(10), 1);  // planes: 0 or 1 are both valid here
  EXPECT_EQ(r.u16(12), 4);
  const std::uint32_t imageSize = r.u32(14);
  const std::uint32_t imageOffset = r.u32(kImageOffsetField);
  // Widened before adding, so that where size_t has 64 bits two large 32-bit fields cannot wrap to
  // a matching sum.
  EXPECT_EQ(std::size_t(imageOffset) + imageSize, ico.size()) << "the image must fill the file";

  const std::size_t bih = imageOffset;
  EXPECT_EQ(r.u32(bih), 40u);  // BITMAPINFOHEADER
  EXPECT_EQ(r.i32(bih + 4), kSize);
  EXPECT_EQ(r.i32(bih + 8), 2 * kSize) << "icons store XOR and AND bitmaps in one doubled height";
  EXPECT_EQ(r.u16(bih + 12), 1);
  EXPECT_EQ(r.u16(bih + 14), 4);
  EXPECT_EQ(r.u32(bih + 16), 0u);  // BI_RGB
  // Zero means the full palette for the bit depth, 2^4 entries, so both accepted values give the
  // 64 palette bytes counted in the size below: 40 + 64 + 512 + 128 = 744.
  const std::uint32_t coloursUsed = r.u32(bih + 32);
  EXPECT_TRUE(coloursUsed == 0 || coloursUsed == 16) << coloursUsed;
  // header + palette + 4-bit XOR rows of 16 bytes + 1-bit AND rows of 4 bytes
  EXPECT_EQ(imageSize, 40u + 16 * 4 + kSize * 16 + kSize * 4);
}

TEST_F(IconFiles, IcoPaletteIsTheStandardVgaPaletteInOrder) {
  const BinaryReader r(ico);
  const std::size_t palette = r.u32(kImageOffsetField) + 40;
  for (std::size_t i = 0; i < kStandardVga.size(); ++i) {
    const std::size_t quad = palette + 4 * i;  // RGBQUAD: blue, green, red, reserved
    // Reassembled as 0xRRGGBB to compare with the table: bytes 00 80 80 00 give 0x808000, entry 3.
    const std::uint32_t rgb = (std::uint32_t(r.u8(quad + 2)) << 16) |
                              (std::uint32_t(r.u8(quad + 1)) << 8) | r.u8(quad);
    EXPECT_EQ(rgb, kStandardVga[i]) << "palette entry " << i;
    EXPECT_EQ(r.u8(quad + 3), 0) << "palette entry " << i;
  }
}

TEST_F(IconFiles, IcoPixelsAndMaskMatchTheXpm) {
  ASSERT_EQ(xpm.width, kSize);
  ASSERT_EQ(xpm.height, kSize);
  const BinaryReader r(ico);
  // The colour rows start 104 bytes into the image, after header and palette, and the mask follows
  // their 512 bytes. Both row lengths, 16 and 4 bytes, are already multiples of 4, so no padding
  // comes in between.
  const std::size_t xorBits = r.u32(kImageOffsetField) + 40 + 16 * 4;
  const std::size_t andBits = xorBits + kSize * 16;
  for (int y = 0; y < kSize; ++y) {
    // The top line of the drawing, y = 0, is therefore read from stored row 31.
    const std::size_t row = std::size_t(kSize - 1 - y);  // bitmaps are stored bottom-up
    for (int x = 0; x < kSize; ++x) {
      // Two pixels share a byte, the left one in the high half: x = 5 is the low half of byte 2.
      const std::uint8_t pair = r.u8(xorBits + row * 16 + std::size_t(x / 2));
      const int index = (x % 2 == 0) ? pair >> 4 : pair & 0x0F;
      // Eight pixels share a mask byte, leftmost in the highest bit: x = 10 is bit 5 of byte 1.
      const bool masked = (r.u8(andBits + row * 4 + std::size_t(x / 8)) >> (7 - x % 8)) & 1;
      const std::optional<std::uint32_t> expected = xpm.at(x, y);
      if (expected) {
        EXPECT_FALSE(masked) << "opaque pixel (" << x << ", " << y << ") is masked out";
        EXPECT_EQ(kStandardVga[std::size_t(index)], *expected) << "pixel (" << x << ", " << y << ")";
      } else {
        EXPECT_TRUE(masked) << "transparent pixel (" << x << ", " << y << ") is not masked";
        // Index 0 (black) under the mask leaves the screen as it was.
        EXPECT_EQ(index, 0) << "transparent pixel (" << x << ", " << y << ")";
      }
    }
  }
}

TEST_F(IconFiles, PngIs32x32AndMatchesTheXpm) {
  const std::vector<std::uint8_t> png = kri::test::readBytes(KRI_PNG_FILE);
  const std::array<std::uint8_t, 8> signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // Signature, chunk length, chunk type, width and height take 24 bytes. The reads below index the
  // vector directly, so this assertion has to come first.
  ASSERT_GE(png.size(), 24u);
  ASSERT_TRUE(std::equal(signature.begin(), signature.end(), png.begin()));
  ASSERT_TRUE(std::equal(png.begin() + 12, png.begin() + 16, "IHDR"));
  // PNG stores its numbers high byte first, which BinaryReader does not read: 00 00 00 20 is 32.
  auto bigEndian32 = [&](std::size_t at) {
    return (std::uint32_t(png[at]) << 24) | (std::uint32_t(png[at + 1]) << 16) |
           (std::uint32_t(png[at + 2]) << 8) | png[at + 3];
  };
  EXPECT_EQ(bigEndian32(16), 32u);
  EXPECT_EQ(bigEndian32(20), 32u);

  const QImage image(QStringLiteral(KRI_PNG_FILE));
  // An image that failed to load has size 0 x 0, so the test ends here and not in the pixel loop.
  ASSERT_EQ(image.size(), QSize(kSize, kSize));
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      const QRgb pixel = image.pixel(x, y);
      if (const auto expected = xpm.at(x, y)) {
        EXPECT_EQ(qAlpha(pixel), 255) << "pixel (" << x << ", " << y << ")";
        // QRgb carries alpha in its top byte, masked off here because the XPM colours have none.
        EXPECT_EQ(pixel & 0xFFFFFFu, *expected) << "pixel (" << x << ", " << y << ")";
      } else {
        // Only alpha counts for a transparent pixel; the colour stored beneath it may be anything.
        EXPECT_EQ(qAlpha(pixel), 0) << "pixel (" << x << ", " << y << ")";
      }
    }
  }
}

// The icon theme's PNGs by size, from the build.
std::map<int, std::string> ThemeIcons() {
  std::map<int, std::string> icons;
  // The entries have the form size=path, separated by bars. Each is split at its first equals
  // sign, so a path may contain another one but no bar.
  std::istringstream entries(KRI_THEME_ICONS);
  for (std::string entry; std::getline(entries, entry, '|');) {
    const std::size_t equals = entry.find('=');
    icons[std::stoi(entry.substr(0, equals))] = entry.substr(equals + 1);
  }
  return icons;
}

TEST(ThemeIcons, ComeInTheFiveSizesOfTheHicolorTheme) {
  std::vector<int> sizes;
  // The map yields its keys in ascending order, so the order of the build's list does not matter,
  // and a size listed twice would count once.
  for (const auto& [size, path] : ThemeIcons()) sizes.push_back(size);
  EXPECT_EQ(sizes, (std::vector<int>{16, 32, 48, 64, 128}));
}

TEST(ThemeIcons, TheSixteenPixelDrawingUsesOnlyVgaColoursAndTransparency) {
  const kri::test::XpmSource small = kri::test::readXpmSource(KRI_XPM_16_FILE);
  ASSERT_EQ(small.width, 16);
  ASSERT_EQ(small.height, 16);
  for (std::uint32_t rgb : small.definedColours) {
    EXPECT_TRUE(isVga(rgb)) << "the 16 px XPM defines #" << std::hex << rgb << ", not a VGA colour";
  }
  int transparent = 0;
  for (const auto& pixel : small.pixels) transparent += pixel ? 0 : 1;
  EXPECT_GT(transparent, 0);
  EXPECT_LT(transparent, 16 * 16);
}

// Each size is one of the two drawings, every pixel made a block of
// factor x factor pixels of the same colour: the same picture, larger.
struct Scaled {
  // Width and height of the icon, which must equal the drawing's width times factor.
  int size;
  const char* xpm;
  int factor;
};

// GoogleTest finds this by argument-dependent lookup and prints "48 px" for a failing parameter
// instead of its raw bytes.
void PrintTo(const Scaled& s, std::ostream* out) { *out << s.size << " px"; }

class ThemeIconScaling : public ::testing::TestWithParam<Scaled> {};

TEST_P(ThemeIconScaling, IsTheDrawingScaledByAWholeFactorNearestNeighbour) {
  const Scaled& s = GetParam();
  const kri::test::XpmSource source = kri::test::readXpmSource(s.xpm);
  // Checks the parameter row itself against the drawing, such as 16 * 3 = 48, before any pixel is
  // looked up.
  ASSERT_EQ(source.width * s.factor, s.size);
  // A size missing from the list gives an empty path, so no image loads and the size assertion
  // below fails.
  const QImage image(QString::fromStdString(ThemeIcons()[s.size]));
  ASSERT_EQ(image.size(), QSize(s.size, s.size));
  int wrong = 0;
  for (int y = 0; y < s.size; ++y) {
    for (int x = 0; x < s.size; ++x) {
      const QRgb pixel = image.pixel(x, y);
      // Integer division maps each block back to one source pixel: with factor 3, x = 3, 4 and 5
      // all read source column 1.
      const std::optional<std::uint32_t> expected = source.at(x / s.factor, y / s.factor);
      const bool same = expected ? qAlpha(pixel) == 255 && (pixel & 0xFFFFFFu) == *expected : qAlpha(pixel) == 0;
      // Every wrong pixel is counted, but only the first five are reported, so a wholly wrong 128
      // px icon does not print 16384 failures.
      if (!same && ++wrong <= 5) ADD_FAILURE() << "pixel (" << x << ", " << y << ") of the " << s.size << " px icon";
    }
  }
  EXPECT_EQ(wrong, 0);
}

// 48 is no whole multiple of 32, so that icon is checked against the 16 px drawing; 64 and 128 are
// checked against the 32 px one.
INSTANTIATE_TEST_SUITE_P(Sizes, ThemeIconScaling,
                         ::testing::Values(Scaled{16, KRI_XPM_16_FILE, 1}, Scaled{32, KRI_XPM_FILE, 1},
                                           Scaled{48, KRI_XPM_16_FILE, 3}, Scaled{64, KRI_XPM_FILE, 2},
                                           Scaled{128, KRI_XPM_FILE, 4}),
                         [](const ::testing::TestParamInfo<Scaled>& info) {
                           // Test names must be unique and made of letters and digits, which the
                           // distinct sizes provide: Size16, Size32 and so on.
                           return "Size" + std::to_string(info.param.size);
                         });

}  // namespace
