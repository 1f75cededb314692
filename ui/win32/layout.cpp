#include "layout.h"

#include "resource.h"

namespace win32 {

const std::array<ControlPlace, 4> kControlPlaces{{
    {IDC_CMD_START, {48, 80, 89, 25}},
    {IDC_PRG_BAR, {0, 120, 183, 25}},
    {IDC_LBL_INDEX_NAME, {8, 32, 169, 25}},
    {IDC_LBL_TEXT, {8, 8, 169, 17}},
}};

namespace {

int ScaleEdge(int value, int dpi) {
  const long long scaled = static_cast<long long>(value) * dpi;
  const long long half = kBaseDpi / 2;
  return static_cast<int>(scaled >= 0 ? (scaled + half) / kBaseDpi : -((-scaled + half) / kBaseDpi));
}

}  // namespace

PixelRect ScaleToDpi(const PixelRect& rect, int dpi) {
  const int left = ScaleEdge(rect.x, dpi);
  const int top = ScaleEdge(rect.y, dpi);
  return {left, top, ScaleEdge(rect.x + rect.width, dpi) - left, ScaleEdge(rect.y + rect.height, dpi) - top};
}

}  // namespace win32
