#include "frm_repair_indexes.h"

#include <commctrl.h>

#include <stdexcept>
#include <string>
#include <utility>

#include "layout.h"
#include "resource.h"
#include "test_trace.h"
#include "shared/wide_text.h"

namespace win32 {
namespace {

std::runtime_error WindowsError(const std::string& what) {
  return std::runtime_error(what + " failed (Windows error " + std::to_string(GetLastError()) + ")");
}

HICON LoadProgramIcon(int size) {
  return static_cast<HICON>(
      LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_PROGRAM), IMAGE_ICON, size, size, 0));
}

}  // namespace

FrmRepairIndexes::FrmRepairIndexes(Run run, ErrorBox error_box)
    : ui::RepairWindow(std::move(run)), error_box_(std::move(error_box)) {
  // WM_INITDIALOG arrives inside this call and lays the window out.
  if (CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_FRM_REPAIR_INDEXES), nullptr,
                         &FrmRepairIndexes::DialogProc, reinterpret_cast<LPARAM>(this)) == nullptr) {
    throw WindowsError("Creating the window \"Repair indexes\"");
  }
}

FrmRepairIndexes::~FrmRepairIndexes() {
  if (hwnd_ != nullptr) DestroyWindow(hwnd_);
  if (icon_big_ != nullptr) DestroyIcon(icon_big_);
  if (icon_small_ != nullptr) DestroyIcon(icon_small_);
}

int FrmRepairIndexes::Exec(int show_command) {
  ShowWindow(hwnd_, show_command);
  UpdateWindow(hwnd_);
  TraceGeometry();
  MSG msg{};
  BOOL got = 0;
  while ((got = GetMessageW(&msg, nullptr, 0, 0)) != 0) {
    if (got == -1) return 1;
    if (!IsDialogMessageW(hwnd_, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  return static_cast<int>(msg.wParam);
}

INT_PTR CALLBACK FrmRepairIndexes::DialogProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    auto* self = reinterpret_cast<FrmRepairIndexes*>(lparam);
    SetWindowLongPtrW(hwnd, DWLP_USER, lparam);
    self->hwnd_ = hwnd;
    self->OnInitDialog();
    return TRUE;  // the dialog manager gives the button the focus
  }
  auto* self = reinterpret_cast<FrmRepairIndexes*>(GetWindowLongPtrW(hwnd, DWLP_USER));
  return self != nullptr ? self->HandleMessage(message, wparam, lparam) : FALSE;
}

INT_PTR FrmRepairIndexes::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_COMMAND:
      if (LOWORD(wparam) == IDC_CMD_START && HIWORD(wparam) == BN_CLICKED) {
        if (KeepingAlive()) {
          PostMessageW(hwnd_, message, wparam, lparam);
        } else {
          // The start of a run, for win_program_bench's timing as well.
          Trace("click");
          OnStartClicked();
        }
      }
      // Enter and Escape (IDOK, IDCANCEL) do nothing: the button is neither
      // the window's default nor its cancel button.
      return TRUE;
    case WM_CLOSE:
      if (KeepingAlive()) {
        PostMessageW(hwnd_, message, wparam, lparam);
        return TRUE;
      }
      OnClosed();
      // The window goes at once; with a run on the stack, the program ends
      // (RepairWindow's EndProgram) once every run has unwound from its
      // PumpEvents; the window is destroyed with this object.
      ShowWindow(hwnd_, SW_HIDE);
      if (!RunActive()) PostQuitMessage(0);
      return TRUE;
    case WM_QUERYENDSESSION:
      // Windows asks the program to close: the Restart Manager for an
      // installer that replaces it (ENDSESSION_CLOSEAPP), or the end of the
      // session. It agrees when no run is in progress; a run is never cut
      // short from outside, so during one it refuses, and an upgrade then
      // replaces the program at the next restart (exit status 3010).
      SetWindowLongPtrW(hwnd_, DWLP_MSGRESULT, RunActive() ? FALSE : TRUE);
      return TRUE;
    case WM_ENDSESSION:
      // The session ends, or the Restart Manager closes the program: as the
      // close box, when the program agreed above.
      if (wparam && !RunActive()) {
        OnClosed();
        ShowWindow(hwnd_, SW_HIDE);
        PostQuitMessage(0);
      }
      return TRUE;
    case WM_DPICHANGED: {
      LayOut(HIWORD(wparam));
      const auto* suggested = reinterpret_cast<const RECT*>(lparam);
      SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      TraceGeometry();
      return TRUE;
    }
    default:
      return FALSE;
  }
}

void FrmRepairIndexes::OnInitDialog() {
  const UINT dpi = GetDpiForWindow(hwnd_);
  icon_big_ = LoadProgramIcon(GetSystemMetricsForDpi(SM_CXICON, dpi));
  icon_small_ = LoadProgramIcon(GetSystemMetricsForDpi(SM_CXSMICON, dpi));
  SendMessageW(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_big_));
  SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon_small_));
  LayOut(dpi);

  // Centred on the work area of its monitor, as DS_CENTER would have put it
  // at its template size.
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  RECT window{};
  if (GetMonitorInfoW(MonitorFromWindow(hwnd_, MONITOR_DEFAULTTOPRIMARY), &monitor) && GetWindowRect(hwnd_, &window)) {
    const RECT& work = monitor.rcWork;
    SetWindowPos(hwnd_, nullptr, work.left + (work.right - work.left - (window.right - window.left)) / 2,
                 work.top + (work.bottom - work.top - (window.bottom - window.top)) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

// The template's dialog units give 185 x 146 pixels with no font on no
// system (base units are 6 x 13 on Windows, 6 x 12 under wine), so the client
// area and each control are set in pixels.
void FrmRepairIndexes::LayOut(UINT dpi) {
  const PixelRect client = ScaleToDpi(kClientRect, static_cast<int>(dpi));
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_STYLE));
  const auto ex_style = static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_EXSTYLE));
  RECT frame{0, 0, client.width, client.height};
  AdjustWindowRectExForDpi(&frame, style, FALSE, ex_style, dpi);
  int width = frame.right - frame.left;
  int height = frame.bottom - frame.top;
  SetWindowPos(hwnd_, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // Where the frame drawn differs from the one computed, make up the rest.
  RECT got{};
  GetClientRect(hwnd_, &got);
  if (got.right != client.width || got.bottom != client.height) {
    width += client.width - got.right;
    height += client.height - got.bottom;
    SetWindowPos(hwnd_, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  for (const ControlPlace& place : kControlPlaces) {
    const PixelRect r = ScaleToDpi(place.rect, static_cast<int>(dpi));
    MoveWindow(GetDlgItem(hwnd_, place.id), r.x, r.y, r.width, r.height, TRUE);
  }
  bar_.Attach(GetDlgItem(hwnd_, IDC_PRG_BAR));
}

// "client 185x146 dpi 96 at 3,22 of 191x171 close 178,11": the client area,
// where it starts in the window and the window's size, and the centre of the
// close box, in window coordinates (what an X client clicks in).
void FrmRepairIndexes::TraceGeometry() const {
  if (!TraceEnabled()) return;
  RECT client{};
  RECT window{};
  POINT origin{0, 0};
  GetClientRect(hwnd_, &client);
  GetWindowRect(hwnd_, &window);
  ClientToScreen(hwnd_, &origin);
  // The close box ends the title bar, as wide as the bar is high.
  TITLEBARINFO title{};
  title.cbSize = sizeof title;
  GetTitleBarInfo(hwnd_, &title);
  const RECT& bar = title.rcTitleBar;
  const RECT close{bar.right - (bar.bottom - bar.top), bar.top, bar.right, bar.bottom};
  Trace("client " + std::to_string(client.right) + "x" + std::to_string(client.bottom) + " dpi " +
        std::to_string(GetDpiForWindow(hwnd_)) + " at " + std::to_string(origin.x - window.left) + "," +
        std::to_string(origin.y - window.top) + " of " + std::to_string(window.right - window.left) + "x" +
        std::to_string(window.bottom - window.top) + " close " +
        std::to_string((close.left + close.right) / 2 - window.left) + "," +
        std::to_string((close.top + close.bottom) / 2 - window.top));
}

void FrmRepairIndexes::SetIndexNameText(const std::string& text) {
  if (!SetDlgItemTextW(hwnd_, IDC_LBL_INDEX_NAME, WideFromUtf8(text).c_str())) {
    throw WindowsError("Setting the text of lblIndexName");
  }
  Trace("label " + text);
}

std::string FrmRepairIndexes::IndexNameText() const {
  HWND label = GetDlgItem(hwnd_, IDC_LBL_INDEX_NAME);
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(label)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(label, text.data(), static_cast<int>(text.size()))));
  return Utf8FromWide(text);
}

ui::FloatProgressBar& FrmRepairIndexes::Bar() { return bar_; }

void FrmRepairIndexes::ProcessPendingEvents() {
  MSG msg{};
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    // The end of the program, for the main loop: put back, and stop here.
    if (msg.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
    if (!IsDialogMessageW(hwnd_, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
}

void FrmRepairIndexes::ShowErrorBox(const std::string& title, const std::string& text) {
  // A pending end of the program would close the box before the operator
  // saw it: held back until the box is dismissed.
  MSG quit{};
  const bool quitting = PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != 0;
  if (error_box_) error_box_(hwnd_, WideFromUtf8(title), WideFromUtf8(text));
  if (quitting) PostQuitMessage(static_cast<int>(quit.wParam));
}

// Takes effect when control is back in the main message loop.
void FrmRepairIndexes::EndProgram(int status) { PostQuitMessage(status); }

// Looking at the queue (without taking anything from it) answers the
// messages other processes sent, and is what keeps the system from judging
// the window hung and ghosting it after 5 s; under wine it also turns the X
// server's expose events into invalid regions. Then those are painted. Posted
// input, clicks and closes stay in the queue for the next PumpEvents.
void FrmRepairIndexes::KeepAlive() {
  MSG msg{};
  PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
  RedrawWindow(hwnd_, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
}

}  // namespace win32
