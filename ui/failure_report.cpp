#include "ui/failure_report.h"

#include <QCoreApplication>
#include <QMessageBox>

void ShowFailureBox(QWidget* parent, const QString& title, const QString& text) {
  QMessageBox::critical(parent, title, text);
}

QString FailureText(const QString& what) {
  return QCoreApplication::translate(
             "FailureReport",
             "Het repareren is afgebroken door een fout:\n\n%1\n\n"
             "De rijen die voor de fout gerepareerd zijn, blijven opgeslagen. "
             "Het programma wordt nu afgesloten.")
      .arg(what);
}

QString StoppedByCloseText() {
  return QCoreApplication::translate(
      "FailureReport",
      "Het venster is gesloten: het repareren is gestopt voordat het klaar was. "
      "De rijen die tot dan toe gerepareerd zijn, blijven opgeslagen.");
}
