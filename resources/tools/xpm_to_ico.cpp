// Build-time tool, two uses:
//
//   kri_xpm_to_ico <icon.xpm> <out.ico> <out.png>
//       Reads the hand-drawn 32 x 32 XPM and writes the Windows icon and the
//       32 x 32 PNG for the Linux icon theme.
//   kri_xpm_to_ico --png <factor> <icon.xpm> <out.png>
//       Writes the XPM as a PNG scaled up by a whole factor, nearest
//       neighbour: the same picture at 2, 3 or 4 times the size.
//
// Exits non-zero with a message on stderr, writing no file, if the XPM
// cannot be read, uses a colour outside the VGA palette, or (for the .ico)
// is not 32 x 32: a build must not ship a quietly altered icon.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ico_encoder.h"
#include "image.h"
#include "png_encoder.h"

namespace {

constexpr const char* kUsage =
    "usage: kri_xpm_to_ico <icon.xpm> <out.ico> <out.png>\n"
    "       kri_xpm_to_ico --png <factor> <icon.xpm> <out.png>";

int Fail(const std::string& message) {
  std::fprintf(stderr, "kri_xpm_to_ico: error: %s\n", message.c_str());
  return 1;
}

// Written beside the target and renamed over it once complete, so that a
// failed run never leaves a half-written file that the build would take as
// current.
bool WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes, std::string* error) {
  const std::filesystem::path partial = path.string() + ".partial";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out.flush()) {
      *error = partial.string() + ": cannot write";
      return false;
    }
  }
  std::error_code code;
  std::filesystem::rename(partial, path, code);
  if (code) *error = path.string() + ": " + code.message();
  return !code;
}

bool ReadText(const std::string& path, std::string* text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  text->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

int ScaledPng(const std::string& factor_text, const std::string& xpm_path, const std::string& png_path) {
  int factor = 0;
  try {
    std::size_t used = 0;
    factor = std::stoi(factor_text, &used);
    if (used != factor_text.size()) factor = 0;
  } catch (const std::exception&) {
  }
  if (factor < 1 || factor > 16) return Fail("the factor '" + factor_text + "' is not a whole number from 1 to 16");
  std::string text;
  if (!ReadText(xpm_path, &text)) return Fail(xpm_path + ": cannot open");
  std::vector<std::uint8_t> png;
  try {
    const kri::icon::Image image = kri::icon::ReadXpm(text);
    kri::icon::RequireVgaColours(image);
    png = kri::icon::EncodePng(kri::icon::ScaleUp(image, factor));
  } catch (const std::exception& e) {
    return Fail(xpm_path + ": " + e.what());
  }
  std::string error;
  if (!WriteFile(png_path, png, &error)) return Fail(error);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "--png") return ScaledPng(argv[2], argv[3], argv[4]);
  if (argc != 4) return Fail(kUsage);
  const std::string xpm_path = argv[1];
  std::string text;
  if (!ReadText(xpm_path, &text)) return Fail(xpm_path + ": cannot open");

  std::vector<std::uint8_t> ico, png;
  try {
    const kri::icon::Image image = kri::icon::ReadXpm(text);
    ico = kri::icon::encodeIco(image);
    png = kri::icon::EncodePng(image);
  } catch (const std::exception& e) {
    return Fail(xpm_path + ": " + e.what());
  }
  std::string error;
  if (!WriteFile(argv[2], ico, &error) || !WriteFile(argv[3], png, &error)) return Fail(error);
  return 0;
}
