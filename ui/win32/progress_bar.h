#ifndef KRI_UI_WIN32_PROGRESS_BAR_H_
#define KRI_UI_WIN32_PROGRESS_BAR_H_

#include <windows.h>

#include "ui/float_progress_bar.h"

namespace win32 {

// The window's progress bar on Win32: the program's float bar (Min, Max and
// Value in single precision, see ui/float_progress_bar.h), drawn by the
// common-controls bar prgBar. The control's integer range 0 to steps is only
// the drawing resolution, one step per device pixel of its width; each drawn
// step is painted at once (UpdateWindow), since no message is processed while
// a table's rows are walked.
class ProgressBar : public ui::FloatProgressBar {
 public:
  // Starts with the range 0 to 100 and the position 0: empty.
  ProgressBar();

  // Draws on control from now on, at its present width; again whenever the
  // control's size changes (a new DPI).
  void Attach(HWND control);

 private:
  void Draw(int step);

  HWND control_ = nullptr;
};

}  // namespace win32

#endif  // KRI_UI_WIN32_PROGRESS_BAR_H_
