#ifndef KRI_UI_QT_X11_FRAME_H_
#define KRI_UI_QT_X11_FRAME_H_

class QWidget;

// Asks an X11 window manager for a fixed dialog frame: a title bar with the
// close box, no minimize or maximize box, no resizing. Does nothing on any
// platform but xcb. Call it on the top-level window before it is first
// shown: window managers read these properties when they take the window on.
//
// Qt's window flags already give WM_NORMAL_HINTS with minimum = maximum size
// and Motif hints without minimize and maximize; on top of that this sets
// the Motif hints to exactly what the frame offers: functions move and close
// (not resize), decorations border, title and window menu.
//
// openbox, Debian's default window manager, by design lets no Motif hint
// remove its minimize box, and with the minimize box shown it draws the
// maximize box too, even though it refuses to maximize a fixed-size window.
// The only thing it reads that removes both is the window type: under
// openbox the window is typed _NET_WM_WINDOW_TYPE_TOOLBAR (with NORMAL as
// the fallback), which openbox frames with a close box alone. Other window
// managers keep the normal window type and go by the Motif hints.
void RequestFixedDialogFrame(QWidget& window);

#endif  // KRI_UI_QT_X11_FRAME_H_
