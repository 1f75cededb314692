#ifndef KRI_UI_QT_ERROR_BOX_H_
#define KRI_UI_QT_ERROR_BOX_H_

#include <QString>

#include <functional>

class QWidget;

// How the report of a failed run reaches the operator. It must not return
// before the operator has seen it; the program ends after it.
using FailureReporter = std::function<void(QWidget* parent, const QString& title, const QString& text)>;

// A modal QMessageBox::critical over parent.
void ShowFailureBox(QWidget* parent, const QString& title, const QString& text);

#endif  // KRI_UI_QT_ERROR_BOX_H_
