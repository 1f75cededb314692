// Bounds-checked little-endian reads over a file's bytes, for the tests that
// take the generated .ico and .res apart by hand instead of trusting the
// tools that wrote them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace kri::test {

// Binary mode keeps the bytes as they are on disk, with no line-end translation to shift the
// offsets. An empty file gives an empty vector; only a failed open throws.
inline std::vector<std::uint8_t> readBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Holds a reference to the bytes, not a copy, so the vector must outlive the reader and a
// temporary must not be passed in.
class BinaryReader {
 public:
  explicit BinaryReader(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}

  std::size_t size() const { return bytes_.size(); }

  std::uint8_t u8(std::size_t offset) const {
    check(offset, 1);
    return bytes_[offset];
  }
  std::uint16_t u16(std::size_t offset) const {
    // The low byte comes first: bytes 34 12 read as 0x1234.
    return std::uint16_t(u8(offset) | (u8(offset + 1) << 8));
  }
  std::uint32_t u32(std::size_t offset) const {
    return std::uint32_t(u16(offset)) | (std::uint32_t(u16(offset + 2)) << 16);
  }
  std::int32_t i32(std::size_t offset) const { return std::int32_t(u32(offset)); }

  std::vector<std::uint8_t> slice(std::size_t offset, std::size_t length) const {
    check(offset, length);
    return {bytes_.begin() + std::ptrdiff_t(offset),
            bytes_.begin() + std::ptrdiff_t(offset + length)};
  }

 private:
  void check(std::size_t offset, std::size_t length) const {
    // The length is compared with what is left, since offset + length could wrap around. The first
    // test keeps that subtraction from going below zero. With 10 bytes, 4 at offset 8 throws,
    // while 0 at offset 10 passes.
    if (offset > bytes_.size() || length > bytes_.size() - offset) {
      throw std::out_of_range("read of " + std::to_string(length) + " bytes at " +
                              std::to_string(offset) + " runs past the end (" +
                              std::to_string(bytes_.size()) + " bytes)");
    }
  }

  const std::vector<std::uint8_t>& bytes_;
};

// Rounds up to a multiple of 4: 5 becomes 8, and 8 stays 8.
inline std::size_t align4(std::size_t offset) { return (offset + 3) & ~std::size_t(3); }

}  // namespace kri::test
