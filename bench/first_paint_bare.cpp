// The bare Qt program that first_paint_bench sets against the real one: a
// window of the same size with the same four controls at the geometry of
// ui/qt/frm_repair_indexes.ui, and nothing else (no icon, no frame hints, no
// caption fitting, no ODBC).

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle(QStringLiteral("Repair indexes"));
  window.setFixedSize(185, 146);
  auto* button = new QPushButton(QStringLiteral("Repareer"), &window);
  button->setGeometry(48, 80, 89, 25);
  auto* bar = new QProgressBar(&window);
  bar->setGeometry(0, 120, 183, 25);
  bar->setTextVisible(false);
  auto* index_name = new QLabel(&window);
  index_name->setGeometry(8, 32, 169, 25);
  index_name->setAlignment(Qt::AlignCenter);
  auto* text = new QLabel(QStringLiteral("Bezig met repareren van index:"), &window);
  text->setGeometry(8, 8, 169, 17);
  window.show();
  return app.exec();
}
