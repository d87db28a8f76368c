/*
 * Computes the main window's pixel geometry: LayoutControls places each named control from the
 * window's bottom-right corner, and the other functions size the overview pictures, place the
 * frame marking the visible part and turn a click on an overview into a scroll value. Every result
 * is rounded with halves to even.
 */
#include "simulator/view/main_layout.h"

#include <algorithm>
#include <cmath>

#include "common/vb.h"

namespace simulator {

namespace {
// Rounds halves to even, so 2.5 gives 2 and 3.5 gives 4.
int Round(double v) { return static_cast<int>(common::RoundHalfEven(v)); }
}  // namespace

std::map<std::string, LayoutRect> LayoutControls(int W, int H, const std::map<std::string, LayoutSize>& sizes, double a,
                                                 double b) {
  std::map<std::string, LayoutRect> r;
  // A name not in sizes counts as 0 × 0, so placement still yields a rectangle.
  auto w = [&](const std::string& n) -> double {
    const auto it = sizes.find(n);
    return it == sizes.end() ? 0 : it->second.w;
  };
  auto h = [&](const std::string& n) -> double {
    const auto it = sizes.find(n);
    return it == sizes.end() ? 0 : it->second.h;
  };
  auto place = [&](const std::string& n, double x, double y) {
    r[n] = LayoutRect{Round(x), Round(y), static_cast<int>(w(n)), static_cast<int>(h(n))};
  };
  // Buttons form two columns above the bottom edge, the right column 2.5a from the right edge and
  // the left one a button width and another a further in.
  place("Command1", W - w("Command1") - w("Command3") - 3.5 * a, H - h("Command1") - h("Command2") - 7 * b);
  place("Command2", W - w("Command2") - w("Command4") - 3.5 * a, H - h("Command2") - 6.5 * b);
  place("Command3", W - w("Command3") - 2.5 * a, H - h("Command3") - h("Command4") - 7 * b);
  place("Command4", W - w("Command4") - 2.5 * a, H - h("Command4") - 6.5 * b);
  place("Command5", W - w("Command5") - w("Command6") - 3.5 * a,
        H - h("Command5") - h("Command1") - h("Command2") - 8.5 * b);
  place("Command6", W - w("Command6") - 2.5 * a, H - h("Command5") - h("Command3") - h("Command4") - 8.5 * b);
  // Later lines read rectangles placed earlier through r[...], so this order must be kept; reading
  // a name not yet placed would insert a rectangle at 0, 0.
  place("Command11", r["Command6"].x, r["Command6"].y - h("Command11") - b / 2);
  place("Command13", r["Command5"].x, r["Command11"].y - h("Command13") - b / 2);
  place("Frame2", W - w("Frame2") - w("Frame3") - 3 * a, 0);
  place("Frame3", W - w("Frame3") - 2.5 * a, 0);
  place("Frame4", r["Frame2"].x, h("Frame3") + b / 2);
  place("Frame5", r["Frame2"].x, h("Frame3") + h("Frame4") + b);
  place("Frame6", r["Frame2"].x, r["Command6"].y - h("Frame6") - b);
  place("Frame8", r["Frame2"].x, r["Frame5"].y + 15 * b);
  place("Frame1", a / 2, H - h("Frame1") - 6.5 * b);
  place("Frame7", r["Frame1"].x, r["Frame1"].y);
  place("Frame9", r["Frame1"].x, r["Frame1"].y);
  place("Frame11", r["Frame2"].x, r["Frame2"].y);
  // The viewport runs down to 1.5b plus a scroll bar above the top button; in a small window a
  // negative result is clamped to 0.
  const int vHeight = Round(r["Command6"].y - h("HScroll1") - 1.5 * b);
  place("VScroll1", r["Frame2"].x - w("VScroll1") - a, b / 2);
  r["VScroll1"].h = std::max(vHeight, 0);
  const int hWidth = Round(r["Frame2"].x - w("VScroll1") - 2 * a);
  place("HScroll1", a, r["Frame1"].y - h("HScroll1") - b / 2);
  r["HScroll1"].w = std::max(hWidth, 0);
  r["Picture2"] = LayoutRect{Round(a), Round(b / 2), r["HScroll1"].w, r["VScroll1"].h};
  return r;
}

// E.g. a 1200-pixel picture in an 800-pixel viewport gives 400; a picture that fits gives 0.
int ScrollMaximum(int pictureSize, int viewportSize) { return std::max(pictureSize - viewportSize, 0); }

OverviewFit InlineOverviewFit(int mapW, int mapH, int viewW, int viewH) {
  OverviewFit fit;
  // A map without positive sides leaves the fit at 0 × 0 with scale 0. E.g. a 1000 × 2000 map
  // under a 600-pixel-high viewport gets 150 × 300 at scale 0.15.
  if (mapW <= 0 || mapH <= 0) return fit;
  if (mapH > mapW) {
    fit.h = Round(viewH / 2.0);
    fit.w = Round(static_cast<double>(mapW) * fit.h / mapH);
    fit.scale = static_cast<double>(fit.h) / mapH;
  } else {
    fit.w = Round(viewW / 3.0);
    fit.h = Round(static_cast<double>(mapH) * fit.w / mapW);
    fit.scale = static_cast<double>(fit.w) / mapW;
  }
  return fit;
}

OverviewFit OverviewWindowFit(int outerW, int outerH, int mapW, int mapH) {
  OverviewFit fit;
  const double A = outerW - 20;
  const double B = outerH - 40;
  if (mapW <= 0 || mapH <= 0 || A <= 0 || B <= 0) return fit;
  const double byWidth = A / mapW;
  const double byHeight = B / mapH;
  bool widthFit;
  // A square or tall map is fitted by width when its height then fits B; a wide map is fitted by
  // width when fitting its height would overflow A. E.g. A 400, B 300 and an 800 × 400 map: 600
  // wide by height, so width fit at 0.5 gives 400 × 200.
  if (mapW <= mapH)
    widthFit = !(mapH * byWidth > B);
  else
    widthFit = mapW * byHeight > A;
  if (widthFit) {
    fit.scale = byWidth;
    fit.w = Round(A);
    fit.h = Round(mapH * byWidth);
  } else {
    fit.scale = byHeight;
    fit.w = Round(mapW * byHeight);
    fit.h = Round(B);
  }
  return fit;
}

LayoutRect OverviewFrame(int overviewW, int overviewH, int viewW, int viewH, int mapW, int mapH, int scrollX,
                         int scrollY, double scale) {
  LayoutRect r;
  if (mapW <= 0 || mapH <= 0) return r;
  // E.g. a 200-pixel overview of a 1000-pixel map with a 500-pixel viewport gives a 100-pixel
  // frame.
  r.w = Round(static_cast<double>(overviewW) * viewW / mapW);
  r.h = Round(static_cast<double>(overviewH) * viewH / mapH);
  r.x = Round(scrollX * scale);
  r.y = Round(scrollY * scale);
  return r;
}

OverviewScroll OverviewClick(double x, int f, int P, int mapSize, int scrollMax, double windowScale) {
  OverviewScroll s;
  // With f 40 and P 200, x ≤ 20 scrolls to 0, x ≥ 180 puts the frame at 160 and scrolls to
  // scrollMax, and x 100 puts it at 80, scrolling to 160 at windowScale 0.5 or to 400 inline on a
  // 1000-pixel map.
  if (x <= f / 2.0) {
    s.frameStart = 0;
    s.scrollValue = 0;
  } else if (x >= P - f / 2.0) {
    s.frameStart = P - f;
    s.scrollValue = scrollMax;
  } else {
    s.frameStart = Round(x - f / 2.0);
    if (windowScale > 0)
      s.scrollValue = Round(s.frameStart / windowScale);
    else
      s.scrollValue = P > 0 ? Round(static_cast<double>(mapSize) * s.frameStart / P) : 0;
  }
  // The result lies in 0..scrollMax, a negative scrollMax counting as 0.
  s.scrollValue = std::clamp(s.scrollValue, 0, std::max(scrollMax, 0));
  return s;
}

}  // namespace simulator
