/*
 * Keeps the form's control rectangles at 96 dpi and scales a rectangle through its edges, each
 * rounded separately.
 */
#include "layout.h"

#include "resource.h"

namespace win32 {

const std::array<ControlPlace, 4> kControlPlaces{{
    {IDC_CMD_START, {KRI_FORM_CMDSTART}},
    {IDC_PRG_BAR, {KRI_FORM_PRGBAR}},
    {IDC_LBL_INDEX_NAME, {KRI_FORM_LBLINDEXNAME}},
    {IDC_LBL_TEXT, {KRI_FORM_LBLTEXT}},
}};

namespace {

int ScaleEdge(int value, int dpi) {
  const long long scaled = static_cast<long long>(value) * dpi;
  const long long half = kBaseDpi / 2;
  // Division truncates toward zero, so a negative is rounded by magnitude: -1 at 144 dpi gives -2.
  return static_cast<int>(scaled >= 0 ? (scaled + half) / kBaseDpi : -((-scaled + half) / kBaseDpi));
}

}  // namespace

PixelRect ScaleToDpi(const PixelRect& rect, int dpi) {
  const int left = ScaleEdge(rect.x, dpi);
  const int top = ScaleEdge(rect.y, dpi);
  // At 144 dpi, x 1 and width 1 give edges 2 and 3, so width 1, not 2.
  return {left, top, ScaleEdge(rect.x + rect.width, dpi) - left, ScaleEdge(rect.y + rect.height, dpi) - top};
}

}  // namespace win32
