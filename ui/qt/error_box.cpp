#include "error_box.h"

#include <QMessageBox>

void ShowFailureBox(QWidget* parent, const QString& title, const QString& text) {
  QMessageBox::critical(parent, title, text);
}
