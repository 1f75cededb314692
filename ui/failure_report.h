#ifndef KRI_UI_FAILURE_REPORT_H_
#define KRI_UI_FAILURE_REPORT_H_

#include <QString>

#include <functional>

class QWidget;

// How an error that ended a run reaches the operator. The reporter must not
// return before the operator has seen the report; the program ends after it.
using FailureReporter =
    std::function<void(QWidget* parent, const QString& title, const QString& text)>;

// A modal QMessageBox::critical over parent.
void ShowFailureBox(QWidget* parent, const QString& title, const QString& text);

// The report of a failed run: what failed (the error's own description) and
// that the rows repaired before it stay saved.
QString FailureText(const QString& what);

// The line written to standard error when closing the window stopped a run.
QString StoppedByCloseText();

#endif  // KRI_UI_FAILURE_REPORT_H_
