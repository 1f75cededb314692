#ifndef KRI_UI_QT_PROGRESS_BAR_H_
#define KRI_UI_QT_PROGRESS_BAR_H_

#include <QWidget>

#include "ui/float_progress_bar.h"

class QProgressBar;

// The window's progress bar on Qt: the program's float bar (Min, Max and
// Value in single precision, see ui/float_progress_bar.h), drawn by a
// QProgressBar that it keeps to itself. The drawn bar's int range is only the
// drawing resolution, one step per device pixel of its width, kept up to date
// on resize and show; nothing outside this class can set it.
class ProgressBar : public QWidget, public ui::FloatProgressBar {
  Q_OBJECT

 public:
  // Starts with the range 0 to 100 and the position 0: empty.
  explicit ProgressBar(QWidget* parent = nullptr);

  // The widget that draws the fill, for tests that watch its paints.
  QWidget* DrawingWidget() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Draw(int step);
  void FitResolution();

  QProgressBar* drawn_;
  int painted_step_ = -1;  // the step the last paint drew
};

#endif  // KRI_UI_QT_PROGRESS_BAR_H_
