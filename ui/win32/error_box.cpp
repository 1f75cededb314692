#include "error_box.h"

#include <algorithm>
#include <string>

#include "resource.h"
#include "test_trace.h"
#include "shared/wide_text.h"
#include "ui/error_box_layout.h"

namespace win32 {
namespace {

// At 96 dpi, in pixels: the margins around the icon, the text and the
// button, and the button's size.
constexpr int kMargin = 11;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;
// A line of the text this many average characters wide reads well.
constexpr int kReadingChars = 80;
constexpr int kMinChars = 40;

struct Box {
  const std::wstring* title;
  std::wstring text;  // the report
  HICON icon = nullptr;
};

int Scale(int value, UINT dpi) { return MulDiv(value, static_cast<int>(dpi), 96); }

std::wstring WithCrLf(const std::wstring& text) {
  std::wstring out;
  out.reserve(text.size() + text.size() / 16);
  for (wchar_t c : text) {
    if (c == L'\r') continue;
    if (c == L'\n') out += L'\r';
    out += c;
  }
  return out;
}

// The widest line of text, unbroken, in dc's font.
int WidestLine(HDC dc, const std::wstring& text) {
  int widest = 0;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(L'\n', start);
    if (end == std::wstring::npos) end = text.size();
    SIZE size{};
    if (end > start && GetTextExtentPoint32W(dc, text.data() + start, static_cast<int>(end - start), &size)) {
      widest = std::max(widest, static_cast<int>(size.cx));
    }
    start = end + 1;
  }
  return widest;
}

ui::BoxRect ToBoxRect(const RECT& r) { return {r.left, r.top, r.right - r.left, r.bottom - r.top}; }

// The text's edit control again, with a vertical scroll bar: an edit control
// takes WS_VSCROLL only when it is made.
HWND WithScrollBar(HWND box, HWND edit) {
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(edit, GWL_STYLE));
  const auto ex_style = static_cast<DWORD>(GetWindowLongPtrW(edit, GWL_EXSTYLE));
  HWND scrolling = CreateWindowExW(ex_style, L"EDIT", L"", style | WS_VSCROLL, 0, 0, 10, 10, box,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_FAILURE_TEXT)),
                                   GetModuleHandleW(nullptr), nullptr);
  if (scrolling == nullptr) return edit;
  SendMessageW(scrolling, WM_SETFONT, SendMessageW(edit, WM_GETFONT, 0, 0), FALSE);
  // In the old one's place in the tab order.
  SetWindowPos(scrolling, edit, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  DestroyWindow(edit);
  return scrolling;
}

void LayOut(HWND hwnd, Box& box) {
  const UINT dpi = GetDpiForWindow(hwnd);
  HWND edit = GetDlgItem(hwnd, IDC_FAILURE_TEXT);
  HWND icon = GetDlgItem(hwnd, IDC_FAILURE_ICON);
  HWND ok = GetDlgItem(hwnd, IDOK);
  const int margin = Scale(kMargin, dpi);
  const int button_width = Scale(kButtonWidth, dpi);
  const int button_height = Scale(kButtonHeight, dpi);
  const int icon_size = GetSystemMetricsForDpi(SM_CXICON, dpi);

  // The system's error icon at this DPI's size (IDI_ERROR is also its OEM id).
  box.icon = static_cast<HICON>(LoadImageW(nullptr, IDI_ERROR, IMAGE_ICON, icon_size, icon_size, 0));
  if (box.icon != nullptr) SendMessageW(icon, STM_SETICON, reinterpret_cast<WPARAM>(box.icon), 0);

  const auto style = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE));
  const auto ex_style = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_EXSTYLE));
  RECT frame{0, 0, 0, 0};
  AdjustWindowRectExForDpi(&frame, style, FALSE, ex_style, dpi);
  HWND owner = GetWindow(hwnd, GW_OWNER);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  RECT work{0, 0, 800, 600};
  if (GetMonitorInfoW(MonitorFromWindow(owner != nullptr ? owner : hwnd, MONITOR_DEFAULTTONEAREST), &monitor)) {
    work = monitor.rcWork;
  }

  // The text's measures in the edit control's font, with its margins.
  HDC dc = GetDC(edit);
  const auto old_font = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(edit, WM_GETFONT, 0, 0)));
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  const int widest = WidestLine(dc, box.text);
  SelectObject(dc, old_font);
  ReleaseDC(edit, dc);
  const auto margins = static_cast<DWORD>(SendMessageW(edit, EM_GETMARGINS, 0, 0));
  const int edit_margins = LOWORD(margins) + HIWORD(margins);
  const int line_height = std::max(static_cast<int>(metrics.tmHeight), 1);

  const int chrome_width = margin + icon_size + margin + margin;
  const int chrome_height = margin + margin + button_height + margin;
  ui::TextAreaLimits limits;
  limits.natural_width = widest + edit_margins + 1;
  limits.reading_width = metrics.tmAveCharWidth * kReadingChars;
  limits.min_width = metrics.tmAveCharWidth * kMinChars;
  limits.max_width = (work.right - work.left) - (frame.right - frame.left) - chrome_width;
  limits.max_height = (work.bottom - work.top) - (frame.bottom - frame.top) - chrome_height;
  limits.scroll_bar_width = GetSystemMetricsForDpi(SM_CXVSCROLL, dpi);
  // The edit control breaks a word longer than its line itself, but under
  // wine a word of thousands of characters that need a fallback font takes
  // it minutes: such a word is broken into pieces that fit the narrowest
  // line the text area can get.
  const int narrowest = std::min(limits.reading_width, limits.max_width) - edit_margins - limits.scroll_bar_width;
  const auto run =
      static_cast<std::size_t>(std::max(narrowest / std::max(static_cast<int>(metrics.tmMaxCharWidth), 1), 8));
  const std::wstring shown = WithCrLf(WideFromUtf8(ui::BreakLongWords(Utf8FromWide(box.text), run)));
  SetWindowTextW(edit, shown.c_str());
  // The edit control wraps the text itself: its line count at a width.
  const ui::TextArea area = ui::FitTextArea(limits, [&](int width) {
    MoveWindow(edit, 0, 0, width, line_height * 4, FALSE);
    return static_cast<int>(SendMessageW(edit, EM_GETLINECOUNT, 0, 0)) * line_height;
  });
  if (area.scrolls) {
    edit = WithScrollBar(hwnd, edit);
    SetWindowTextW(edit, shown.c_str());
  }

  const int client_width = std::max(chrome_width + area.width, 2 * margin + button_width);
  const int client_height = margin + std::max(icon_size, area.height) + margin + button_height + margin;
  const int text_x = margin + icon_size + margin;
  MoveWindow(icon, margin, margin, icon_size, icon_size, FALSE);
  MoveWindow(edit, text_x, margin, area.width, area.height, FALSE);
  MoveWindow(ok, (client_width - button_width) / 2, client_height - margin - button_height, button_width,
             button_height, FALSE);

  // The window for that client area, where the frame drawn differs from the
  // one computed made up as the main window does.
  int width = client_width + (frame.right - frame.left);
  int height = client_height + (frame.bottom - frame.top);
  SetWindowPos(hwnd, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  RECT got{};
  GetClientRect(hwnd, &got);
  width += client_width - got.right;
  height += client_height - got.bottom;
  RECT owner_rect{};
  const ui::BoxRect owner_box =
      owner != nullptr && IsWindowVisible(owner) && GetWindowRect(owner, &owner_rect) ? ToBoxRect(owner_rect)
                                                                                      : ui::BoxRect{};
  const ui::BoxRect place = ui::PlaceBox(width, height, owner_box, ToBoxRect(work));
  SetWindowPos(hwnd, nullptr, place.x, place.y, place.width, place.height, SWP_NOZORDER | SWP_NOACTIVATE);

  if (TraceEnabled()) {
    RECT window{};
    RECT button{};
    GetWindowRect(hwnd, &window);
    GetWindowRect(ok, &button);
    Trace("box " + std::to_string(window.right - window.left) + "x" + std::to_string(window.bottom - window.top) +
          " at " + std::to_string(window.left) + "," + std::to_string(window.top) + " work " +
          std::to_string(work.left) + "," + std::to_string(work.top) + " " + std::to_string(work.right - work.left) +
          "x" + std::to_string(work.bottom - work.top) + " ok " +
          std::to_string((button.left + button.right) / 2 - window.left) + "," +
          std::to_string((button.top + button.bottom) / 2 - window.top));
  }
}

INT_PTR CALLBACK BoxProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG: {
      auto* box = reinterpret_cast<Box*>(lparam);
      SetWindowLongPtrW(hwnd, DWLP_USER, lparam);
      SetWindowTextW(hwnd, box->title->c_str());
      LayOut(hwnd, *box);
      SetFocus(GetDlgItem(hwnd, IDOK));
      return FALSE;  // the focus is set: on OK, not in the text
    }
    case WM_COMMAND:
      if (LOWORD(wparam) == IDOK || LOWORD(wparam) == IDCANCEL) EndDialog(hwnd, LOWORD(wparam));
      return TRUE;
    case WM_CLOSE:
      EndDialog(hwnd, IDCANCEL);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

void ShowFailureBox(HWND owner, const std::wstring& title, const std::wstring& text) {
  Box box{&title, text};
  MessageBeep(MB_ICONERROR);
  DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_FAILURE_BOX), owner, &BoxProc,
                  reinterpret_cast<LPARAM>(&box));
  if (box.icon != nullptr) DestroyIcon(box.icon);
}

}  // namespace win32
