// KelvarinRepairIndexes.rc compiled by windres into a .res, then taken apart:
// the resource headers, the VS_FIXEDFILEINFO, the string table and the icon
// group are read from the bytes as Windows would read them.
#include "binary_reader.h"
#include "kri/version.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using kri::test::align4;
using kri::test::BinaryReader;

constexpr std::uint16_t kRtIcon = 3;
constexpr std::uint16_t kRtGroupIcon = 14;
constexpr std::uint16_t kRtVersion = 16;

// Reads a NUL-terminated UTF-16 string at `offset`, keeping the low byte of
// each unit: every name and value in this file is plain ASCII. Returns the
// offset just past the terminator.
std::size_t readUtf16(const BinaryReader& r, std::size_t offset, std::size_t end, std::string* out) {
  out->clear();
  for (; offset + 2 <= end; offset += 2) {
    const std::uint16_t unit = r.u16(offset);
    if (unit == 0) return offset + 2;
    out->push_back(unit < 0x80 ? char(unit) : '?');
  }
  return end;
}

struct Resource {
  std::uint16_t type = 0;
  std::optional<std::uint16_t> id;  // nothing if the resource has a string name
  std::vector<std::uint8_t> data;
};

// A .res file is a run of RESOURCEHEADER + data records, each DWORD aligned.
std::vector<Resource> readResources(const std::vector<std::uint8_t>& bytes) {
  const BinaryReader r(bytes);
  std::vector<Resource> resources;
  for (std::size_t at = 0; at < r.size(); ) {
    const std::uint32_t dataSize = r.u32(at);
    const std::uint32_t headerSize = r.u32(at + 4);
    std::size_t p = at + 8;
    auto readId = [&](std::optional<std::uint16_t>* id) {
      if (r.u16(p) == 0xFFFF) {
        *id = r.u16(p + 2);
        p += 4;
      } else {
        std::string name;
        p = readUtf16(r, p, at + headerSize, &name);
        *id = std::nullopt;
      }
    };
    std::optional<std::uint16_t> type;
    Resource resource;
    readId(&type);
    readId(&resource.id);
    resource.type = type.value_or(0);
    resource.data = r.slice(at + headerSize, dataSize);
    if (dataSize != 0) resources.push_back(resource);  // the first record is an empty marker
    at = align4(at + headerSize + dataSize);
  }
  return resources;
}

const Resource* find(const std::vector<Resource>& resources, std::uint16_t type, std::uint16_t id) {
  for (const Resource& res : resources) {
    if (res.type == type && res.id == id) return &res;
  }
  return nullptr;
}

// One node of the VS_VERSIONINFO tree: wLength, wValueLength, wType, szKey,
// padding, value, padding, children.
struct VersionNode {
  std::string key;
  std::uint16_t type = 0;  // 1 = text, 0 = binary (block nodes may carry either)
  std::vector<std::uint8_t> value;
  std::string text;
  std::vector<VersionNode> children;
};

VersionNode readNode(const BinaryReader& r, std::size_t at) {
  VersionNode node;
  const std::size_t end = at + r.u16(at);
  const std::uint16_t valueLength = r.u16(at + 2);
  node.type = r.u16(at + 4);
  const std::size_t value = align4(readUtf16(r, at + 6, end, &node.key));
  if (node.type == 1 && valueLength > 0) {
    // A String: it has no children, and compilers disagree whether
    // wValueLength counts bytes or characters, so read up to the NUL.
    readUtf16(r, value, end, &node.text);
    return node;
  }
  node.value = r.slice(value, valueLength);
  for (std::size_t child = align4(value + valueLength); child + 6 <= end;) {
    const std::uint16_t length = r.u16(child);
    if (length == 0) break;
    node.children.push_back(readNode(r, child));
    child = align4(child + length);
  }
  return node;
}

const VersionNode* child(const VersionNode& node, const std::string& key) {
  for (const VersionNode& c : node.children) {
    if (c.key == key) return &c;
  }
  return nullptr;
}

class CompiledRc : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string res = KRI_RES_FILE;
    if (res.empty()) {
      GTEST_FAIL() << "x86_64-w64-mingw32-windres was not found when the build was configured, "
                      "so the .rc could not be compiled (Debian: binutils-mingw-w64-x86-64)";
    }
    resources = readResources(kri::test::readBytes(res));
  }

  std::vector<Resource> resources;
};

TEST_F(CompiledRc, FixedVersionInfoSaysTheVersionApplicationFor32BitWindows) {
  const Resource* version = find(resources, kRtVersion, 1);
  ASSERT_NE(version, nullptr) << "no VERSIONINFO with id 1";
  const BinaryReader r(version->data);
  const VersionNode root = readNode(r, 0);
  EXPECT_EQ(root.key, "VS_VERSION_INFO");
  ASSERT_EQ(root.value.size(), 52u) << "VS_FIXEDFILEINFO";

  const BinaryReader fixed(root.value);
  EXPECT_EQ(fixed.u32(0), 0xFEEF04BDu);  // signature
  EXPECT_EQ(fixed.u32(4), 0x00010000u);  // structure version 1.0
  const auto [major, minor, patch, tweak] = kri::kVersionParts;
  const std::uint32_t high = std::uint32_t(major) << 16 | std::uint32_t(minor);
  const std::uint32_t low = std::uint32_t(patch) << 16 | std::uint32_t(tweak);
  EXPECT_EQ(fixed.u32(8), high) << "file version " << kri::kVersion;
  EXPECT_EQ(fixed.u32(12), low) << "file version " << kri::kVersion;
  EXPECT_EQ(fixed.u32(16), high) << "product version " << kri::kVersion;
  EXPECT_EQ(fixed.u32(20), low) << "product version " << kri::kVersion;
  EXPECT_EQ(fixed.u32(24), 0x3Fu) << "VS_FFI_FILEFLAGSMASK";
  EXPECT_EQ(fixed.u32(28), 0u) << "no file flags";
  EXPECT_EQ(fixed.u32(32), 0x4u) << "VOS__WINDOWS32";
  EXPECT_EQ(fixed.u32(36), 0x1u) << "VFT_APP";
  EXPECT_EQ(fixed.u32(40), 0u) << "file subtype";
}

TEST_F(CompiledRc, StringTableAndTranslationAreUsEnglishUnicode) {
  const Resource* version = find(resources, kRtVersion, 1);
  ASSERT_NE(version, nullptr);
  const VersionNode root = readNode(BinaryReader(version->data), 0);

  const VersionNode* strings = child(root, "StringFileInfo");
  ASSERT_NE(strings, nullptr);
  ASSERT_EQ(strings->children.size(), 1u);
  const VersionNode& table = strings->children.front();
  EXPECT_EQ(table.key, "040904B0");
  std::map<std::string, std::string> values;
  for (const VersionNode& value : table.children) {
    EXPECT_EQ(value.type, 1) << value.key << " is not stored as text";
    values[value.key] = value.text;
  }
  // What Explorer's Details and Task Manager show besides the version.
  const std::map<std::string, std::string> expected = {
      {"FileDescription", "Repair indexes"},
      {"CompanyName", KRI_COMPANY},
      {"LegalCopyright", KRI_COPYRIGHT},
      {"ProductName", "KelvarinRepairIndexes"},
      {"FileVersion", kri::kVersionText},
      {"ProductVersion", kri::kVersionText},
      {"InternalName", "Kelvarin Repair Indexes"},
      {"OriginalFilename", "Kelvarin Repair Indexes.exe"},
  };
  EXPECT_EQ(values, expected);

  const VersionNode* vars = child(root, "VarFileInfo");
  ASSERT_NE(vars, nullptr);
  const VersionNode* translation = child(*vars, "Translation");
  ASSERT_NE(translation, nullptr);
  const std::vector<std::uint8_t> usEnglishUnicode = {0x09, 0x04, 0xB0, 0x04};  // 0x0409, 1200
  EXPECT_EQ(translation->value, usEnglishUnicode);
}

TEST_F(CompiledRc, IconGroupOneHoldsTheGeneratedIcon) {
  const Resource* group = find(resources, kRtGroupIcon, 1);
  ASSERT_NE(group, nullptr) << "no icon group with id 1, so Windows would show no program icon";
  const BinaryReader g(group->data);
  EXPECT_EQ(g.u16(2), 1);  // icons
  ASSERT_EQ(g.u16(4), 1);  // one image
  EXPECT_EQ(g.u8(6), 32);  // GRPICONDIRENTRY: width, height, colours, reserved, planes, bits
  EXPECT_EQ(g.u8(7), 32);
  EXPECT_EQ(g.u8(8), 16);
  EXPECT_EQ(g.u16(12), 4);
  const std::uint16_t iconId = g.u16(18);

  const Resource* icon = find(resources, kRtIcon, iconId);
  ASSERT_NE(icon, nullptr);
  const std::vector<std::uint8_t> ico = kri::test::readBytes(KRI_ICO_FILE);
  const BinaryReader i(ico);
  EXPECT_EQ(g.u32(14), icon->data.size());
  EXPECT_EQ(icon->data, i.slice(i.u32(18), i.u32(14))) << "the .res must carry the generated .ico image";
}

}  // namespace
