// The map viewport of the data program's map windows (steps 3 to 8): zoom
// steps and their label, scroll offsets and scroll-bar settings, the mapping
// between view pixels and background pixels, the widened view window used to
// skip far buildings, bringing a point into view, and the visible cell range of
// the mesh windows.
//
// The view state proper (Zoom, ScrollX, ScrollY, CursorX, CursorY and the
// visible cell range) lives in the shared DataStore, as every map window of a
// run shares it; the viewport keeps what belongs to the window's controls (the
// zoom label and the two scroll bars) and the sizes it measures by.
#pragma once

#include <cstdint>
#include <string>

#include "store/data_store.h"

namespace step_frame {

// Outer sizes in pixels, frames included: the visible frame (W_view, H_view)
// and the hidden holder of the full-size background (W_img, H_img: the
// picture's size plus the holder's frame of kHolderFrame on each side).
struct ViewSizes {
  double viewWidth = 0;
  double viewHeight = 0;
  double imageWidth = 0;
  double imageHeight = 0;
};

// The frame of the hidden holder of the background picture, per side.
inline constexpr int kHolderFrame = 2;

// What a scroll bar shows. Positions are 16-bit, as the bars hold them.
struct ScrollBarState {
  std::int16_t Min = 0;
  std::int16_t Max = 0;
  std::int16_t Value = 0;
  std::int16_t SmallChange = 20;
  std::int16_t LargeChange = 200;
  bool operator==(const ScrollBarState&) const = default;
};

// A point in doubles (background or view pixels).
struct PointD {
  double x = 0;
  double y = 0;
  bool operator==(const PointD&) const = default;
};

// A rectangle of background pixels (the part of the picture a repaint shows).
struct RectD {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool operator==(const RectD&) const = default;
};

// Bounds of the widened view window, both included.
struct ViewWindow {
  std::int32_t left = 0;
  std::int32_t right = 0;
  std::int32_t top = 0;
  std::int32_t bottom = 0;
  bool Contains(double x, double y) const { return x >= left && x <= right && y >= top && y <= bottom; }
  bool operator==(const ViewWindow&) const = default;
};

// Scroll-bar maximum for an axis: |image − view| rounded half to even. Ranges
// beyond the 16-bit positions are held as 32767: the offset is always the bar's
// proportion Value ÷ Max of the real range, so such a bar still reaches every
// part of the picture, only in coarser steps.
std::int16_t ScrollBarMax(double imageSize, double viewSize);

// Offset of one axis: round(|image − view ÷ zoom| × (value ÷ max)), halves to
// even. A bar whose maximum is 0 (picture and frame equally large after
// rounding) gives 0, the only position it has.
std::int32_t ScrollOffset(double imageSize, double viewSize, float zoom, std::int16_t value, std::int16_t max);

// The zoom label: "倍率×" and the zoom (×1, ×2 ...), or "倍率×1/" and n for 1/n,
// numbers in general format with at most 7 significant digits.
std::string ZoomLabelText(float zoom);
// A single-precision number in general format (7 significant digits, no point
// for whole numbers), locale-free.
std::string GeneralNumber(float value);

// The zoom step after `zoom`, in and out, with the label it shows. Zooming in
// has no limit; ZoomOutStep does not apply the refusal (see MapViewport::ZoomOut).
struct ZoomStep {
  float zoom = 1;
  std::string label;
};
ZoomStep ZoomInStep(float zoom);
ZoomStep ZoomOutStep(float zoom);

// Visible cell range of one axis (column or row indices, both included).
struct CellRange {
  std::int32_t first = 0;
  std::int32_t last = 0;
  bool operator==(const CellRange&) const = default;
};

// The three rules by which the mesh windows set their visible cell range on an
// axis, for a cell side of `cellSide` background pixels:
// - at opening (zoom 1, offset 0): first 0, last A \ round(zoom × c) + 1 with
//   A = round(holder × zoom) when the view is at least as large as the holder,
//   else round(view);
// - after a width change or a zoom step: first = offset \ c, last =
//   round(view) \ round(zoom × c) + first + 1, or, when the holder is smaller
//   than the view, round(zoom × holder) \ round(zoom × c) + first + 1;
// - after a scroll: first = offset \ c, last = round(view) \ round(zoom × c) +
//   first + 1, then shifted back by the excess when last ≥ meshCount (last
//   becomes meshCount; first may then be negative).
// (\ is the whole-number quotient.) A cell side of zoom × c below one view
// pixel counts as one pixel. A cell side
// c of 0 or less gives the empty range {0, 0}.
CellRange CellRangeAtOpening(double holderSize, double viewSize, float zoom, std::int32_t cellSide);
CellRange CellRangeAfterZoom(std::int32_t offset, double holderSize, double viewSize, float zoom,
                             std::int32_t cellSide);
CellRange CellRangeAfterScroll(std::int32_t offset, double viewSize, float zoom, std::int32_t cellSide,
                               std::int32_t meshCount);
// The part of a range that holds stored cells (0 to meshCount), for the loops
// that read the cell tables; empty (first > last) when nothing is left.
CellRange ClampToMesh(const CellRange& range, std::int32_t meshCount);

// Which rule sets the visible cell range (see above).
enum class CellRangeRule { Opening, AfterZoom, AfterScroll };

class MapViewport {
 public:
  explicit MapViewport(store::DataStore& store) : store_(store) {}

  // A map window opens with its picture: zoom 1 with the label "倍率×1",
  // offsets 0, both bars Min 0, Max = ScrollBarMax, SmallChange 20,
  // LargeChange 200, Value 0.
  void ResetView(const ViewSizes& sizes);

  // One zoom step up; the offsets follow the bars' proportions at the new zoom.
  void ZoomIn();
  // One zoom step down, refused (returns false, nothing changes) when the whole
  // picture would then be smaller than the frame in both directions. Returns
  // true when the step stands; the caller repaints then.
  bool ZoomOut();

  // A change of a bar's value (by the user or from code): the offset of that
  // axis only is recomputed. The value is kept within Min..Max. Returns true
  // when the value changed (a repaint is due), false when it was already there.
  bool SetHorizontalValue(std::int32_t value);
  bool SetVerticalValue(std::int32_t value);

  // Sets the bars so that the background point (x, y) comes into view, axis by
  // axis: value 0 when the point lies within the first half view, Max within the
  // last half view, else round(x ÷ W_img × Max); comparisons in single
  // precision. A coordinate that is not a number leaves its bar as it is.
  // Returns true when either bar changed.
  bool ScrollToPoint(double x, double y);

  // CursorX and CursorY from a mouse position over the surface (rounded half to even).
  void TrackCursor(double x, double y);

  // View pixel of a background point: ((x − ScrollX) × Zoom, (y − ScrollY) × Zoom).
  PointD ToView(double x, double y) const;
  // Background point of a view pixel: (u ÷ Zoom + ScrollX, v ÷ Zoom + ScrollY).
  PointD ToBackground(double u, double v) const;
  // Background point under the last cursor position.
  PointD CursorPoint() const { return ToBackground(store_.CursorX, store_.CursorY); }

  // The visible part widened by a quarter view on each side: x from
  // round(ScrollX − W_view / 4 / Zoom) to round(W_view × 1.25 / Zoom + ScrollX),
  // y likewise, bounds included.
  ViewWindow ExtendedViewWindow() const;

  // The part of the background a repaint stretches over the whole surface:
  // (ScrollX, ScrollY) with the size W_view ÷ Zoom × H_view ÷ Zoom.
  RectD BackgroundSource() const;
  // The drawing surface's size: the frame's outer size.
  int SurfaceWidth() const;
  int SurfaceHeight() const;

  // Sets the store's visible cell range for cells of `cellSide` background
  // pixels on a mesh of MeshColumns × MeshRows, by `rule`.
  void UpdateCellRange(CellRangeRule rule, std::int32_t cellSide);

  const std::string& ZoomLabel() const { return zoomLabel_; }
  const ScrollBarState& HScroll() const { return hScroll_; }
  const ScrollBarState& VScroll() const { return vScroll_; }
  const ViewSizes& Sizes() const { return sizes_; }
  float Zoom() const { return store_.Zoom; }
  std::int32_t ScrollX() const { return store_.ScrollX; }
  std::int32_t ScrollY() const { return store_.ScrollY; }

 private:
  void RecomputeOffsets();

  store::DataStore& store_;
  ViewSizes sizes_;
  std::string zoomLabel_ = "倍率×1";
  ScrollBarState hScroll_;
  ScrollBarState vScroll_;
};

}  // namespace step_frame
