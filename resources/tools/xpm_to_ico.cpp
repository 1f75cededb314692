// Build-time tool: kri_xpm_to_ico <icon.xpm> <out.ico> <out.png>
//
// Reads the hand-drawn XPM and writes the Windows icon and the 32 x 32 PNG
// for the Linux icon theme. Exits non-zero with a message on stderr, writing
// neither file, if the XPM cannot be read, is not 32 x 32 or uses a colour
// outside the VGA palette: a build must not ship a quietly altered icon.
#include "ico_encoder.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QSaveFile>
#include <QString>

#include <cstdio>

namespace {

int fail(const QString& message) {
  std::fprintf(stderr, "kri_xpm_to_ico: error: %s\n", qPrintable(message));
  return 1;
}

// QSaveFile replaces the target only once everything is written, so a failed
// run never leaves a half-written file that the build would take as current.
bool writeFile(const QString& path, const QByteArray& bytes, QString* error) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
    *error = path + ": " + file.errorString();
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    return fail(QStringLiteral("usage: kri_xpm_to_ico <icon.xpm> <out.ico> <out.png>"));
  }
  const QString xpmPath = QString::fromLocal8Bit(argv[1]);
  const QString icoPath = QString::fromLocal8Bit(argv[2]);
  const QString pngPath = QString::fromLocal8Bit(argv[3]);

  QImageReader reader(xpmPath, "xpm");
  const QImage image = reader.read();
  if (image.isNull()) {
    return fail(xpmPath + ": cannot read as XPM: " + reader.errorString());
  }

  QByteArray ico;
  try {
    ico = kri::icon::encodeIco(image);
  } catch (const kri::icon::EncodeError& e) {
    return fail(xpmPath + ": " + QString::fromStdString(e.what()));
  }

  QByteArray png;
  {
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.convertToFormat(QImage::Format_ARGB32).save(&buffer, "PNG")) {
      return fail(QStringLiteral("cannot encode the PNG"));
    }
  }

  QString error;
  if (!writeFile(icoPath, ico, &error) || !writeFile(pngPath, png, &error)) {
    return fail(error);
  }
  return 0;
}
