#ifndef KRI_UI_PROGRESS_BAR_H_
#define KRI_UI_PROGRESS_BAR_H_

#include <QElapsedTimer>
#include <QProgressBar>

// The window's progress bar. Its state is three single-precision numbers,
// Min, Max and Value, written and read only through the functions below; the
// bar shows the share (Value - Min) / (Max - Min), worked out in double and
// clamped to [0, 1], and stays empty when Max <= Min. Any float works,
// including ranges far beyond the int range of QProgressBar.
//
// Each setter is one write: it stores the number as given (never skipped
// because the bar already holds it) and announces it through Written. The
// bar then shows the new share by itself, painting synchronously, so that
// progress shows on screen even while no events are processed.
//
// The inherited int range is the bar's drawing resolution: 0 to one step
// per device pixel of its width, kept up to date on resize and show. Each
// repaint of a QProgressBar costs 0.1 to 0.2 ms, as much as writing a few
// rows, so the bar paints a forward move of its fill at most once per
// kPaintInterval; an empty or full bar and a move back (a reset) are
// painted at once. A write that does not move the drawn fill costs some
// tens of nanoseconds. Do not call QProgressBar's setRange or setValue on it.
class ProgressBar : public QProgressBar {
  Q_OBJECT

 public:
  enum class Property { Min, Max, Value };
  Q_ENUM(Property)

  // Starts with the range 0 to 100 and the position 0: empty.
  explicit ProgressBar(QWidget* parent = nullptr);

  float Min() const { return min_; }
  float Max() const { return max_; }
  float Value() const { return value_; }
  void SetMin(float min);
  void SetMax(float max);
  void SetValue(float value);

  // The share of the bar that is filled, in [0, 1].
  double Share() const;

  static constexpr int kPaintInterval = 40;  // milliseconds: 25 paints a second

 signals:
  // One emission for each write, in the order of the writes.
  void Written(ProgressBar::Property property, float value);

 protected:
  void connectNotify(const QMetaMethod& signal) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void FitResolution();
  void ShowShare();
  void Announce(Property property, float value);

  float min_ = 0.0f;
  float max_ = 100.0f;
  float value_ = 0.0f;
  int steps_ = 1;           // the drawing resolution, as the inherited maximum
  int drawn_step_ = 0;      // the step handed to the base widget
  int waiting_step_ = -1;   // a move not drawn yet, for the paint interval
  int painted_step_ = -1;   // the step the last paint drew
  bool announced_ = false;  // Written has a receiver: emit it
  QElapsedTimer since_paint_;
};

#endif  // KRI_UI_PROGRESS_BAR_H_
