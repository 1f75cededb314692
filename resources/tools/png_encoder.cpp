/*
 * Builds a PNG in memory: the signature, then the IHDR, IDAT and IEND chunks in that order.
 * EncodePng lays the pixels out as rows, StoredZlib wraps them in a zlib stream, and Chunk adds
 * the length and checksum. The Adler-32 covers the raw rows, the CRC-32 each chunk.
 */
#include "png_encoder.h"

#include <array>
#include <string_view>

namespace kri::icon {
namespace {

// Passing an earlier result as crc continues it over more data, because the first inversion undoes
// the last one.
std::uint32_t Crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  crc = ~crc;
  for (std::size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t value) {  // big-endian, as PNG wants
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(std::uint8_t(value >> shift));
}

void Chunk(std::vector<std::uint8_t>& out, std::string_view type, const std::vector<std::uint8_t>& data) {
  Put32(out, std::uint32_t(data.size()));
  // Taken after the length is written: the CRC covers type and data only.
  const std::size_t start = out.size();
  out.insert(out.end(), type.begin(), type.end());
  out.insert(out.end(), data.begin(), data.end());
  Put32(out, Crc32(out.data() + start, out.size() - start));
}

// A zlib stream of stored (uncompressed) deflate blocks.
std::vector<std::uint8_t> StoredZlib(const std::vector<std::uint8_t>& raw) {
  std::vector<std::uint8_t> out = {0x78, 0x01};
  std::size_t at = 0;
  do {
    // A stored block's length has 16 bits. A 128 x 128 image gives 65664 raw bytes, hence blocks
    // of 65535 and 129.
    const std::size_t size = std::min<std::size_t>(raw.size() - at, 65535);
    const bool last = at + size == raw.size();
    out.push_back(last ? 1 : 0);
    // Length, then its complement, low byte first: 4128 (0x1020) is written as 20 10 DF EF.
    out.push_back(std::uint8_t(size));
    out.push_back(std::uint8_t(size >> 8));
    out.push_back(std::uint8_t(~size));
    out.push_back(std::uint8_t(~size >> 8));
    out.insert(out.end(), raw.begin() + std::ptrdiff_t(at), raw.begin() + std::ptrdiff_t(at + size));
    at += size;
  } while (at < raw.size());
  std::uint32_t a = 1, b = 0;  // Adler-32
  for (std::uint8_t byte : raw) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  // Big-endian, unlike the block lengths above.
  Put32(out, (b << 16) | a);
  return out;
}

}  // namespace

std::vector<std::uint8_t> EncodePng(const Image& image) {
  std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> header;
  Put32(header, std::uint32_t(image.width));
  Put32(header, std::uint32_t(image.height));
  header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, no filter method, no interlace
  Chunk(out, "IHDR", header);

  std::vector<std::uint8_t> raw;
  raw.reserve(std::size_t(image.height) * (1 + 4 * std::size_t(image.width)));
  for (int y = 0; y < image.height; ++y) {
    raw.push_back(0);  // filter type: none
    for (int x = 0; x < image.width; ++x) {
      const std::uint32_t p = image.at(x, y);
      // Reorders ARGB to RGBA: 0xFF800000 becomes 80 00 00 FF.
      raw.insert(raw.end(), {std::uint8_t(p >> 16), std::uint8_t(p >> 8), std::uint8_t(p), std::uint8_t(p >> 24)});
    }
  }
  Chunk(out, "IDAT", StoredZlib(raw));
  Chunk(out, "IEND", {});
  return out;
}

}  // namespace kri::icon
