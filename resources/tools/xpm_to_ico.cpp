// Build-time tool: kri_xpm_to_ico <icon.xpm> <out.ico> <out.png>
//
// Reads the hand-drawn XPM and writes the Windows icon and the 32 x 32 PNG
// for the Linux icon theme. Exits non-zero with a message on stderr, writing
// neither file, if the XPM cannot be read, is not 32 x 32 or uses a colour
// outside the VGA palette: a build must not ship a quietly altered icon.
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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return Fail("usage: kri_xpm_to_ico <icon.xpm> <out.ico> <out.png>");
  const std::string xpm_path = argv[1];
  std::ifstream in(xpm_path, std::ios::binary);
  if (!in) return Fail(xpm_path + ": cannot open");
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};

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
