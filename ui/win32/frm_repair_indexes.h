#ifndef KRI_UI_WIN32_FRM_REPAIR_INDEXES_H_
#define KRI_UI_WIN32_FRM_REPAIR_INDEXES_H_

#include <windows.h>

#include <functional>
#include <string>

#include "error_box.h"
#include "progress_bar.h"
#include "ui/repair_window.h"

namespace win32 {

// How the report of a failed run reaches the operator. It must not return
// before the operator has dismissed it; the program ends after it.
using ErrorBox = std::function<void(HWND owner, const std::wstring& title, const std::wstring& text)>;


// The program's only window on Win32, "Repair indexes": a modeless dialog
// from the template IDD_FRM_REPAIR_INDEXES, with a fixed dialog frame, a
// close box and no minimize or maximize box. Its client area is 185 x 146
// pixels at 96 dpi, each control at its pixel rectangle of the form
// (layout.h), all scaled to the window's DPI (the program is per-monitor DPI
// aware), whatever size the template's dialog units give with the font.
//
// What it does is ui::RepairWindow's; this class maps that onto the dialog:
// lblIndexName's text (UTF-8 to UTF-16 and back), the bar prgBar
// (progress_bar.h), PumpEvents as a PeekMessageW loop until the queue is
// empty, the error box, and the message loop's exit status to end.
//
// Closing the window (WM_CLOSE: its close box, Alt+F4) hides it and ends the
// message loop with status 0; a run waiting at PumpEvents meanwhile stops
// there first (ui::RepairWindow). After a failed run the loop ends with 1.
class FrmRepairIndexes : public ui::RepairWindow {
 public:
  // Creates the dialog, hidden. Throws std::runtime_error if Windows cannot.
  explicit FrmRepairIndexes(Run run, ErrorBox error_box = &ShowFailureBox);
  ~FrmRepairIndexes() override;
  FrmRepairIndexes(const FrmRepairIndexes&) = delete;
  FrmRepairIndexes& operator=(const FrmRepairIndexes&) = delete;

  // Shows the window and runs the program's message loop until the program
  // ends; returns its exit status.
  int Exec(int show_command = SW_SHOWNORMAL);

  HWND Handle() const { return hwnd_; }

 protected:
  void SetIndexNameText(const std::string& text) override;
  std::string IndexNameText() const override;
  ui::FloatProgressBar& Bar() override;
  void ProcessPendingEvents() override;
  void ShowErrorBox(const std::string& title, const std::string& text) override;
  void EndProgram(int status) override;
  void KeepAlive() override;

 private:
  static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  INT_PTR HandleMessage(UINT message, WPARAM wparam, LPARAM lparam);
  void OnInitDialog();
  void LayOut(UINT dpi);
  void TraceGeometry() const;

  ErrorBox error_box_;
  ProgressBar bar_;
  HWND hwnd_ = nullptr;
  HICON icon_big_ = nullptr;
  HICON icon_small_ = nullptr;
};

}  // namespace win32

#endif  // KRI_UI_WIN32_FRM_REPAIR_INDEXES_H_
