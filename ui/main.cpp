#include <QApplication>
#include <QIcon>

#include "ui/frm_repair_indexes.h"
#include "ui/program_identity.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QString::fromLatin1(kProgramTitle));
  QApplication::setApplicationVersion(QStringLiteral(KRI_VERSION));
  QApplication::setWindowIcon(QIcon(QString::fromLatin1(kProgramIconPath)));

  FrmRepairIndexes window;
  window.show();
  return app.exec();
}
