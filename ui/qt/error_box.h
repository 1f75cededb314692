#ifndef KRI_UI_QT_ERROR_BOX_H_
#define KRI_UI_QT_ERROR_BOX_H_

#include <QDialog>
#include <QString>

#include <functional>

class QLabel;
class QPushButton;
class QTextEdit;

// How the report of a failed run reaches the operator. It must not return
// before the operator has seen it; the program ends after it.
using FailureReporter = std::function<void(QWidget* parent, const QString& title, const QString& text)>;

// The error box (ui/error_box_layout.h): a modal dialog over parent, titled
// title, with the error icon, text in a read-only, selectable text area
// (txtReport) that breaks lines inside words too long for it, and one OK
// button (cmdOk), the default; Return and Escape dismiss it too. Its size
// and place are set for the work area of parent's screen (the primary
// screen's without parent) when it is made: the whole box, window frame
// included, lies on it, and a text taller than the room scrolls.
//
// With KRI_WINDOW_TRACE=1 it writes, once shown, "trace: box ok X,Y" to
// standard error: the centre of its OK button in the box's coordinates, for
// the end-to-end tests, which click it.
class FailureBox : public QDialog {
  Q_OBJECT

 public:
  FailureBox(QWidget* parent, const QString& title, const QString& text);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void FitToScreen(QWidget* parent);

  QLabel* icon_;
  QTextEdit* text_;
  QPushButton* ok_;
};

// Shows a FailureBox and returns once the operator has dismissed it.
void ShowFailureBox(QWidget* parent, const QString& title, const QString& text);

#endif  // KRI_UI_QT_ERROR_BOX_H_
