/*
 * Writes window properties over Qt's own X connection to ask the window manager for the frame. The
 * Motif hints go out whenever that connection exists, the window type only after the manager's
 * name, looked up through the root window, has matched. The lookups each wait for a reply from the
 * server, while the property changes are merely queued until the final flush.
 */
#include "x11_frame.h"

#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
  const xcb_intern_atom_cookie_t cookie =
      xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
  // Passing no error pointer makes xcb drop an error and return null, which becomes XCB_ATOM_NONE
  // below; free accepts that null too.
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
  const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(reply);
  return atom;
}

// The value of a property, as raw bytes; empty when it is not set.
std::vector<char> Property(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property, xcb_atom_t type) {
  // The length counts 32-bit units, so at most 4096 bytes are read. A property of another type
  // than the one asked for yields no bytes.
  const xcb_get_property_cookie_t cookie = xcb_get_property(connection, 0, window, property, type, 0, 1024);
  xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, nullptr);
  std::vector<char> value;
  if (reply != nullptr) {
    const char* data = static_cast<const char*>(xcb_get_property_value(reply));
    value.assign(data, data + xcb_get_property_value_length(reply));
  }
  std::free(reply);
  return value;
}

// The name the running window manager gives itself (EWMH), or "".
std::string WindowManagerName(xcb_connection_t* connection, xcb_window_t root) {
  const std::vector<char> check =
      Property(connection, root, Atom(connection, "_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW);
  // An unset property gives an empty vector, so this test also keeps the copy below from reading
  // past its end.
  if (check.size() < sizeof(xcb_window_t)) return "";
  xcb_window_t wm_window = 0;
  std::memcpy(&wm_window, check.data(), sizeof wm_window);
  const std::vector<char> name =
      Property(connection, wm_window, Atom(connection, "_NET_WM_NAME"), Atom(connection, "UTF8_STRING"));
  return std::string(name.begin(), name.end());
}

// _MOTIF_WM_HINTS: flags, functions, decorations, input mode, status.
constexpr std::uint32_t kMotifFunctionsAndDecorations = 1 | 2;
constexpr std::uint32_t kMotifFunctionMove = 4;
constexpr std::uint32_t kMotifFunctionClose = 32;
constexpr std::uint32_t kMotifDecorationBorder = 2;
constexpr std::uint32_t kMotifDecorationTitle = 8;
constexpr std::uint32_t kMotifDecorationMenu = 16;

}  // namespace

void RequestFixedDialogFrame(QWidget& window) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (x11 == nullptr || x11->connection() == nullptr) return;
  xcb_connection_t* connection = x11->connection();
  // winId() creates the native window if there is none yet, so the properties can be set before
  // the first show.
  const auto id = static_cast<xcb_window_t>(window.winId());

  // Sent as 3, 36 (4 + 32) and 26 (2 + 8 + 16), then two unused fields.
  const std::uint32_t motif[5] = {kMotifFunctionsAndDecorations, kMotifFunctionMove | kMotifFunctionClose,
                                  kMotifDecorationBorder | kMotifDecorationTitle | kMotifDecorationMenu, 0, 0};
  const xcb_atom_t motif_atom = Atom(connection, "_MOTIF_WM_HINTS");
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, motif_atom, motif_atom, 32, 5, motif);

  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  if (screen != nullptr && WindowManagerName(connection, screen->root) == "Openbox") {
    // Listed in order of preference: a manager takes the first type it knows.
    const xcb_atom_t types[2] = {Atom(connection, "_NET_WM_WINDOW_TYPE_TOOLBAR"),
                                 Atom(connection, "_NET_WM_WINDOW_TYPE_NORMAL")};
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, Atom(connection, "_NET_WM_WINDOW_TYPE"),
                        XCB_ATOM_ATOM, 32, 2, types);
  }
  xcb_flush(connection);
}
