/*
 * Shows the repair window and returns the event loop's exit status.
 */
#include <QApplication>

#include "resources/app_icon.h"
#include "ui/frm_repair_indexes.h"
#include "ui/program_identity.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QString::fromLatin1(kProgramTitle));
  QApplication::setApplicationVersion(QStringLiteral(KRI_VERSION));
  QApplication::setWindowIcon(kri::resources::appIcon());

  // Declared after app so it is destroyed first: widgets need a living QApplication.
  FrmRepairIndexes window;
  window.show();
  return app.exec();
}
