#ifndef KRI_UI_WIN32_LAYOUT_H_
#define KRI_UI_WIN32_LAYOUT_H_

#include <array>

#include "kri/form_geometry.h"

namespace win32 {

// The window's geometry as its form gives it (the Qt form's, through
// kri/form_geometry.h), in pixels at 96 dpi (15 twips to the pixel), and its
// scaling to another DPI. Pure functions: no window.
struct PixelRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

struct ControlPlace {
  int id;          // the control's dialog id (resource.h)
  PixelRect rect;  // in client coordinates, at 96 dpi
};

inline constexpr int kBaseDpi = 96;
// The client area: 2775 x 2190 twips.
inline constexpr PixelRect kClientRect{KRI_FORM_FRMREPAIRINDEXES};
// cmdStart, prgBar, lblIndexName, lblText, in the order the window holds them.
extern const std::array<ControlPlace, 4> kControlPlaces;

// The rectangle at dpi. Its edges are scaled and rounded to the nearest
// pixel, half away from zero, not its size: controls that touch at 96 dpi
// still touch, and one that ends inside the client area still does.
PixelRect ScaleToDpi(const PixelRect& rect, int dpi);

}  // namespace win32

#endif  // KRI_UI_WIN32_LAYOUT_H_
