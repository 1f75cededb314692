// The window icon reaches an executable that gets kri_resources through
// another static library, as the program does: the resource initialiser must
// survive static linking.
#include "app_icon.h"

#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QString>

#include <gtest/gtest.h>

namespace {

const QString kPath = QStringLiteral(":/icons/kelvarin-repair-indexes.xpm");

TEST(QtResource, HoldsTheXpmFromTheSourceTree) {
  EXPECT_EQ(QString::fromLatin1(kri::resources::kAppIconResource), kPath);
  QFile embedded(kPath);
  ASSERT_TRUE(embedded.open(QIODevice::ReadOnly)) << "the resource was not linked in";
  QFile source(QStringLiteral(KRI_XPM_FILE));
  ASSERT_TRUE(source.open(QIODevice::ReadOnly));
  EXPECT_EQ(embedded.readAll(), source.readAll());
}

TEST(QtResource, WindowIconDrawsThe32x32Image) {
  // QIcon only draws inside a QGuiApplication; no display is needed for it.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  int argc = 1;
  char name[] = "kri_resources_tests";
  char* argv[] = {name, nullptr};
  QGuiApplication app(argc, argv);

  const QIcon icon = kri::resources::appIcon();
  ASSERT_FALSE(icon.isNull());
  const QImage drawn = icon.pixmap(QSize(32, 32)).toImage().convertToFormat(QImage::Format_ARGB32);
  const QImage expected = QImage(kPath).convertToFormat(QImage::Format_ARGB32);
  ASSERT_EQ(expected.size(), QSize(32, 32)) << "Qt cannot read the embedded XPM";
  EXPECT_EQ(drawn, expected);
}

}  // namespace
