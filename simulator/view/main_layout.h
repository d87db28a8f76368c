// Geometry of the simulator's main window and its overviews: where every
// control goes for a window size, the scroll ranges of the map, the size of the
// inline overview and of the overview window's picture, the red frame that
// marks the visible part, and where a click in an overview scrolls the map.
#pragma once

#include <map>
#include <string>

namespace simulator {

struct LayoutRect {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const LayoutRect&) const = default;
};
struct LayoutSize {
  int w = 0, h = 0;
};

// Places the controls of the main window for an outer window size W × H
// (pixels, borders, title and menu bar included) from their current sizes,
// keyed by control name (Command1 .. Command6, Command11, Command13, Frame1 ..
// Frame11, VScroll1, HScroll1). a and b are 150 twips in pixels (10 and 10).
// Returns the rectangle of every placed control and of the viewport Picture2.
std::map<std::string, LayoutRect> LayoutControls(int W, int H, const std::map<std::string, LayoutSize>& sizes,
                                                 double a = 10, double b = 10);

// The smallest outer size of the main window (13425 × 10875 twips).
inline constexpr int kMinWindowWidth = 895;
inline constexpr int kMinWindowHeight = 725;

// Sizes of the main window's buttons. At the smallest window the two button
// columns lie clear of the class legend at its widest (657 pixels, with the
// evacuee swatches), which ends 6 pixels left of them.
inline constexpr int kButtonWidth = 96;
inline constexpr int kButtonHeight = 30;
// The heat-distance marking button spans both button columns.
inline constexpr int kWideButtonWidth = 2 * kButtonWidth + 10;
// Height of the frames under the map: class legend, cell data, ignition times.
inline constexpr int kLegendFrameHeight = 110;

// Maximum of a scroll bar: picture size minus viewport size, never below 0.
int ScrollMaximum(int pictureSize, int viewportSize);

struct OverviewFit {
  int w = 0, h = 0;  // overview picture size in pixels
  double scale = 0;  // overview size / map size
};
// Inline overview: a portrait map (H > W) gets half the viewport's height,
// any other a third of its width; the other side follows the map.
OverviewFit InlineOverviewFit(int mapW, int mapH, int viewW, int viewH);
// The overview window's picture for the window's outer size: the map fitted
// into (outerW − 20) × (outerH − 40).
OverviewFit OverviewWindowFit(int outerW, int outerH, int mapW, int mapH);

// The red frame on an overview of size overviewW × overviewH: the viewport's
// share of the map, placed at the scroll values times the overview's scale.
LayoutRect OverviewFrame(int overviewW, int overviewH, int viewW, int viewH, int mapW, int mapH, int scrollX,
                         int scrollY, double scale);

// A click at x on an overview P pixels wide with a frame f wide: the frame's
// new left edge and the scroll value it gives. Near the left end the map goes
// to 0, near the right end to `scrollMax`; between, the value is
// round(mapSize × left / P) for the inline overview (windowScale 0) and
// round(left / windowScale) for the overview window. The same holds vertically.
struct OverviewScroll {
  int frameStart = 0;
  int scrollValue = 0;
};
OverviewScroll OverviewClick(double x, int f, int P, int mapSize, int scrollMax, double windowScale);

}  // namespace simulator
