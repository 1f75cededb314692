// The build-time converter must stop the build, with a message that says
// why, rather than turn a wrong drawing into an icon.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

// A width x height XPM filled with `fill`, except for the pixel at
// (oddX, oddY), which is `odd`; `colours` is the colour table, one
// "<key> c <value>" entry each.
std::string makeXpm(int width, int height, const QStringList& colours, char fill,
                    char odd = 0, int oddX = 0, int oddY = 0) {
  std::string text = "/* XPM */\nstatic const char *const x[] = {\n";
  // Appended piece by piece: "\"" + string trips GCC 12's -Wrestrict at -O3.
  const auto line = [&text](const std::string& content) { text.append("\"").append(content).append("\",\n"); };
  line(std::to_string(width) + " " + std::to_string(height) + " " + std::to_string(colours.size()) + " 1");
  for (const QString& colour : colours) line(colour.toStdString());
  for (int y = 0; y < height; ++y) {
    std::string row(std::size_t(width), fill);
    if (odd && y == oddY) row[std::size_t(oddX)] = odd;
    line(row);
  }
  return text + "};\n";
}

struct BadInput {
  const char* name;
  std::string xpm;
  const char* message;  // part of what stderr must say

  friend void PrintTo(const BadInput& input, std::ostream* out) { *out << input.name; }
};

class ConverterRejects : public ::testing::TestWithParam<BadInput> {};

TEST_P(ConverterRejects, FailsLoudlyAndWritesNothing) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString xpmPath = dir.filePath(QStringLiteral("in.xpm"));
  const QString icoPath = dir.filePath(QStringLiteral("out.ico"));
  const QString pngPath = dir.filePath(QStringLiteral("out.png"));
  QFile xpm(xpmPath);
  ASSERT_TRUE(xpm.open(QIODevice::WriteOnly));
  xpm.write(QByteArray::fromStdString(GetParam().xpm));
  xpm.close();

  QProcess tool;
  tool.start(QStringLiteral(KRI_XPM_TO_ICO), {xpmPath, icoPath, pngPath});
  ASSERT_TRUE(tool.waitForFinished(30000)) << tool.errorString().toStdString();
  const std::string stderrText = tool.readAllStandardError().toStdString();

  EXPECT_EQ(tool.exitStatus(), QProcess::NormalExit);
  EXPECT_NE(tool.exitCode(), 0);
  EXPECT_NE(stderrText.find(GetParam().message), std::string::npos) << stderrText;
  EXPECT_FALSE(QFile::exists(icoPath));
  EXPECT_FALSE(QFile::exists(pngPath));
}

INSTANTIATE_TEST_SUITE_P(
    BadXpm, ConverterRejects,
    ::testing::Values(
        BadInput{"ColourOutsideThePalette",
                 makeXpm(32, 32, {". c None", "k c #000000", "x c #123456"}, 'k', 'x', 5, 7),
                 "pixel (5, 7) has colour #123456, which is not one of the 16 VGA palette colours"},
        // X11's "maroon" is #B03060, not VGA maroon: names are not trusted.
        BadInput{"ColourName", makeXpm(32, 32, {"m c maroon"}, 'm'), "write colours as #RRGGBB or None"},
        BadInput{"SixteenPixelsSquare", makeXpm(16, 16, {"k c #000000"}, 'k'), "image is 16 x 16"},
        BadInput{"WiderThanTall", makeXpm(33, 32, {"k c #000000"}, 'k'), "image is 33 x 32"},
        BadInput{"NotAnXpm", "this is not an image\n", "cannot read as XPM"}),
    [](const ::testing::TestParamInfo<BadInput>& info) { return std::string(info.param.name); });

// The theme's sizes: --png FACTOR scales a drawing up, and refuses what it
// must not turn into an icon.
struct BadScale {
  const char* name;
  std::string xpm;
  const char* factor;
  const char* message;

  friend void PrintTo(const BadScale& input, std::ostream* out) { *out << input.name; }
};

class ScalingRejects : public ::testing::TestWithParam<BadScale> {};

TEST_P(ScalingRejects, FailsLoudlyAndWritesNothing) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString xpmPath = dir.filePath(QStringLiteral("in.xpm"));
  const QString pngPath = dir.filePath(QStringLiteral("out.png"));
  QFile xpm(xpmPath);
  ASSERT_TRUE(xpm.open(QIODevice::WriteOnly));
  xpm.write(QByteArray::fromStdString(GetParam().xpm));
  xpm.close();

  QProcess tool;
  tool.start(QStringLiteral(KRI_XPM_TO_ICO), {QStringLiteral("--png"), QString::fromLatin1(GetParam().factor), xpmPath,
                                              pngPath});
  ASSERT_TRUE(tool.waitForFinished(30000)) << tool.errorString().toStdString();
  const std::string stderrText = tool.readAllStandardError().toStdString();
  EXPECT_NE(tool.exitCode(), 0);
  EXPECT_NE(stderrText.find(GetParam().message), std::string::npos) << stderrText;
  EXPECT_FALSE(QFile::exists(pngPath));
}

INSTANTIATE_TEST_SUITE_P(
    BadScaling, ScalingRejects,
    ::testing::Values(
        BadScale{"ColourOutsideThePalette", makeXpm(16, 16, {"k c #000000", "x c #123456"}, 'k', 'x', 3, 4), "2",
                 "pixel (3, 4) has colour #123456, which is not one of the 16 VGA palette colours"},
        BadScale{"FactorZero", makeXpm(16, 16, {"k c #000000"}, 'k'), "0", "the factor '0' is not a whole number from 1 to 16"},
        BadScale{"FactorNotANumber", makeXpm(16, 16, {"k c #000000"}, 'k'), "2x", "the factor '2x' is not a whole number from 1 to 16"},
        BadScale{"FactorTooLarge", makeXpm(16, 16, {"k c #000000"}, 'k'), "17", "the factor '17' is not a whole number from 1 to 16"}),
    [](const ::testing::TestParamInfo<BadScale>& info) { return std::string(info.param.name); });

}  // namespace
