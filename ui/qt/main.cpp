#include <QApplication>

#include "app_icon.h"
#include "frm_repair_indexes.h"
#include "kri/version.h"
#include "repair/repair_run.h"
#include "ui/program_identity.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QString::fromLatin1(ui::kProgramTitle));
  QApplication::setApplicationVersion(QString::fromLatin1(kri::kVersion));
  QApplication::setWindowIcon(kri::resources::appIcon());

  // The only settings the program has: the defaults, with the credentials
  // stored with the data source.
  const ConnectionSettings settings;
  FrmRepairIndexes window([settings](ProgressView& view) { RunRepair(settings, view); });
  window.show();
  return app.exec();
}
