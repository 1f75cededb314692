#ifndef KRI_UI_WIN32_ERROR_BOX_H_
#define KRI_UI_WIN32_ERROR_BOX_H_

#include <windows.h>

#include <string>

namespace win32 {

// The error box (ui/error_box_layout.h): a modal dialog from the template
// IDD_FAILURE_BOX, owned by owner, titled title, with the error icon, text in
// a read-only, selectable multiline edit control that wraps long words and
// scrolls when the text is taller than the room, and one OK button, the
// default; Return and Escape dismiss it too. It is laid out in pixels for
// its DPI and for the work area of owner's monitor (the nearest one to the
// box without owner): the whole box, frame included, lies on that work area.
// Returns once the operator has dismissed it.
//
// With KRI_WINDOW_TRACE=1 (test_trace.h) it traces, once laid out, "box WxH
// at X,Y work X,Y WxH ok X,Y": its window rectangle, the work area, and the
// centre of its OK button in window coordinates.
void ShowFailureBox(HWND owner, const std::wstring& title, const std::wstring& text);

}  // namespace win32

#endif  // KRI_UI_WIN32_ERROR_BOX_H_
