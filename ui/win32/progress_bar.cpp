#include "progress_bar.h"

#include <commctrl.h>
#include <uxtheme.h>

#include <algorithm>

namespace win32 {

ProgressBar::ProgressBar() : ui::FloatProgressBar([this](int step) { Draw(step); }) {}

void ProgressBar::Attach(HWND control) {
  control_ = control;
  RECT client{};
  GetClientRect(control_, &client);
  const int steps = std::max(1, static_cast<int>(client.right - client.left));
  SendMessageW(control_, PBM_SETRANGE32, 0, steps);
  SetSteps(steps);
}

void ProgressBar::Draw(int step) {
  if (control_ == nullptr) return;
  // A themed bar (visual styles on) glides to a larger position on timer
  // messages, which wait while rows are walked; a move back is shown at
  // once. So there a step short of full is reached from one step above it.
  if (GetWindowTheme(control_) != nullptr && step < Steps()) {
    SendMessageW(control_, PBM_SETPOS, static_cast<WPARAM>(step + 1), 0);
  }
  SendMessageW(control_, PBM_SETPOS, static_cast<WPARAM>(step), 0);
  UpdateWindow(control_);
}

}  // namespace win32
