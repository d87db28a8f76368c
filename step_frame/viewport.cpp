// Map viewport of the data program's map windows.
#include "step_frame/viewport.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

#include "common/vb.h"

namespace step_frame {

namespace {

// The largest bar position, 32767. Bar values and maxima are held as int16, and ScrollBarMax caps
// every maximum here.
constexpr double kMaxPosition = std::numeric_limits<std::int16_t>::max();

// Whole number of a value rounded half to even, held in 64 bits so that no
// size of a picture or view can overflow it.
std::int64_t RoundWide(double x) {
  // A non-finite value gives 0. The clamp to ±9e18 keeps the cast inside int64's range, which ends
  // near 9.22e18.
  if (!std::isfinite(x)) return 0;
  const double r = std::clamp(common::RoundHalfEven(x), -9.0e18, 9.0e18);
  return static_cast<std::int64_t>(r);
}

// Saturates rather than wraps, so an oversized offset or range end becomes INT32_MAX or INT32_MIN.
std::int32_t ClampTo32(std::int64_t v) {
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// round(zoom × c) as the divisor of the cell loops; a cell smaller than one
// view pixel counts as one, so the division is always defined.
std::int64_t CellDivisor(float zoom, std::int32_t cellSide) {
  // Half-to-even rounding can give 0: zoom 0.5 with cell side 1 rounds 0.5 to 0, and the max lifts
  // it to 1.
  return std::max<std::int64_t>(1, RoundWide(static_cast<double>(zoom) * cellSide));
}

}  // namespace

// The difference is absolute, so a picture narrower than the view still gets a positive maximum.
// Example: image 1000, view 449 gives 551.
std::int16_t ScrollBarMax(double imageSize, double viewSize) {
  const double r = common::RoundHalfEven(std::fabs(imageSize - viewSize));
  if (!(r >= 0)) return 0;  // NaN
  return static_cast<std::int16_t>(std::min(r, kMaxPosition));
}

// The offset is the scrollable background span, |image − view/zoom|, scaled by value/max. Example:
// image 1000, view 449, zoom 2 gives range 775.5; value 551 of max 551 rounds to 776. A zero or
// negative max, or a bad zoom, gives 0 so nothing divides by zero.
std::int32_t ScrollOffset(double imageSize, double viewSize, float zoom, std::int16_t value, std::int16_t max) {
  if (max <= 0 || !(zoom > 0)) return 0;
  const double range = std::fabs(imageSize - viewSize / static_cast<double>(zoom));
  const double proportion = static_cast<double>(value) / static_cast<double>(max);
  return ClampTo32(RoundWide(range * proportion));
}

// Seven significant digits in general format, with trailing zeros dropped, so 2.0f gives "2" and
// 1/3 gives "0.3333333". The exponent letter is raised to 'E'.
std::string GeneralNumber(float value) {
  char buf[32];
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 7);
  std::string text(buf, res.ptr);
  for (char& c : text) {
    if (c == 'e') c = 'E';
  }
  return text;
}

// Below 1 the label shows the reciprocal: zoom 0.25 reads "倍率×1/4".
std::string ZoomLabelText(float zoom) {
  if (zoom >= 1) return "倍率×" + GeneralNumber(zoom);
  return "倍率×1/" + GeneralNumber(1.0f / zoom);
}

// At 1 or above the zoom grows by one (2 → 3). Below 1 the denominator shrinks instead: 1/3 gives
// n = 2, so zoom 0.5 and "倍率×1/2".
ZoomStep ZoomInStep(float zoom) {
  if (zoom >= 1) {
    const float z = zoom + 1.0f;
    return {z, "倍率×" + GeneralNumber(z)};
  }
  float n = 1.0f / zoom;
  n = n - 1.0f;
  // From 1/2 the step lands on exactly 1, labelled without a fraction rather than "1/1".
  if (n == 1.0f) return {1.0f, "倍率×1"};
  return {1.0f / n, "倍率×1/" + GeneralNumber(n)};
}

// Above 1 the zoom drops by one (3 → 2). At 1 or below the denominator grows: 1 gives n = 2, so
// zoom 0.5 and "倍率×1/2".
ZoomStep ZoomOutStep(float zoom) {
  if (zoom > 1) {
    const float z = zoom - 1.0f;
    return {z, "倍率×" + GeneralNumber(z)};
  }
  float n = 1.0f / zoom;
  n = n + 1.0f;
  return {1.0f / n, "倍率×1/" + GeneralNumber(n)};
}

// When the picture fits, view ≥ holder, the span is holder × zoom; otherwise it is the view.
// Integer division by the cell's view size, plus one, gives the last cell. Example: view 449, zoom
// 1, cell 50 gives {0, 9}.
CellRange CellRangeAtOpening(double holderSize, double viewSize, float zoom, std::int32_t cellSide) {
  if (cellSide <= 0) return {};
  const std::int64_t a = viewSize >= holderSize ? RoundWide(holderSize * zoom) : RoundWide(viewSize);
  return {0, ClampTo32(a / CellDivisor(zoom, cellSide) + 1)};
}

CellRange CellRangeAfterZoom(std::int32_t offset, double holderSize, double viewSize, float zoom,
                             std::int32_t cellSide) {
  if (cellSide <= 0) return {};
  // The first cell comes from the background offset; the division truncates. Example: offset 776,
  // cell 50 gives 15. With view 449, zoom 2 and divisor 100, the last cell is 4 + 15 + 1 = 20.
  const std::int64_t first = offset / cellSide;
  const std::int64_t span =
      holderSize < viewSize ? RoundWide(static_cast<double>(zoom) * holderSize) : RoundWide(viewSize);
  return {ClampTo32(first), ClampTo32(span / CellDivisor(zoom, cellSide) + first + 1)};
}

// A range running past the mesh is slid back with its width kept. Example: mesh 20, first 15, last
// 24 becomes {11, 20}. first can fall below zero when the span exceeds the mesh.
CellRange CellRangeAfterScroll(std::int32_t offset, double viewSize, float zoom, std::int32_t cellSide,
                               std::int32_t meshCount) {
  if (cellSide <= 0) return {};
  std::int64_t first = offset / cellSide;
  std::int64_t last = RoundWide(viewSize) / CellDivisor(zoom, cellSide) + first + 1;
  if (last >= meshCount) {
    first -= last - meshCount;
    last = meshCount;
  }
  return {ClampTo32(first), ClampTo32(last)};
}

// A negative mesh count counts as 0. Example: {-4, 20} with mesh 18 gives {0, 18}. A range left
// empty comes back as {1, 0}, first past last.
CellRange ClampToMesh(const CellRange& range, std::int32_t meshCount) {
  const std::int32_t top = std::max(meshCount, 0);
  CellRange out{std::max(range.first, 0), std::min(range.last, top)};
  if (out.first > out.last) return {1, 0};
  return out;
}

// Offsets need no recomputation here: with the bars reset to value 0, ScrollOffset gives 0. The
// maxima are set after the reset so that it does not wipe them.
void MapViewport::ResetView(const ViewSizes& sizes) {
  sizes_ = sizes;
  store_.Zoom = 1;
  zoomLabel_ = "倍率×1";
  store_.ScrollX = 0;
  store_.ScrollY = 0;
  hScroll_ = ScrollBarState{};
  vScroll_ = ScrollBarState{};
  hScroll_.Max = ScrollBarMax(sizes.imageWidth, sizes.viewWidth);
  vScroll_.Max = ScrollBarMax(sizes.imageHeight, sizes.viewHeight);
}

// The bar values stay put while the zoom changes the scrollable range, so each offset is
// recomputed from the same proportion.
void MapViewport::RecomputeOffsets() {
  store_.ScrollX = ScrollOffset(sizes_.imageWidth, sizes_.viewWidth, store_.Zoom, hScroll_.Value, hScroll_.Max);
  store_.ScrollY = ScrollOffset(sizes_.imageHeight, sizes_.viewHeight, store_.Zoom, vScroll_.Value, vScroll_.Max);
}

// A zoom of zero or below is stepped from 1. Zooming in has no upper limit.
void MapViewport::ZoomIn() {
  const ZoomStep step = ZoomInStep(store_.Zoom > 0 ? store_.Zoom : 1.0f);
  store_.Zoom = step.zoom;
  zoomLabel_ = step.label;
  RecomputeOffsets();
}

// Refused only when the stepped picture would be smaller than the view on both axes. Example:
// image 1000×900, view 449×441: 1/2 gives 500×450 and is allowed; 1/3 gives 333×300 and is
// refused, leaving zoom and label unchanged.
bool MapViewport::ZoomOut() {
  const ZoomStep step = ZoomOutStep(store_.Zoom > 0 ? store_.Zoom : 1.0f);
  const float w = static_cast<float>(step.zoom * sizes_.imageWidth);
  const float h = static_cast<float>(step.zoom * sizes_.imageHeight);
  if (w < sizes_.viewWidth && h < sizes_.viewHeight) return false;
  store_.Zoom = step.zoom;
  zoomLabel_ = step.label;
  RecomputeOffsets();
  return true;
}

// The value is clamped to Min..Max. Returning false when it is unchanged lets callers skip moving
// and redrawing; only ScrollX is recomputed.
bool MapViewport::SetHorizontalValue(std::int32_t value) {
  const auto v = static_cast<std::int16_t>(std::clamp<std::int32_t>(value, hScroll_.Min, hScroll_.Max));
  if (v == hScroll_.Value) return false;
  hScroll_.Value = v;
  store_.ScrollX = ScrollOffset(sizes_.imageWidth, sizes_.viewWidth, store_.Zoom, hScroll_.Value, hScroll_.Max);
  return true;
}

bool MapViewport::SetVerticalValue(std::int32_t value) {
  const auto v = static_cast<std::int16_t>(std::clamp<std::int32_t>(value, vScroll_.Min, vScroll_.Max));
  if (v == vScroll_.Value) return false;
  vScroll_.Value = v;
  store_.ScrollY = ScrollOffset(sizes_.imageHeight, sizes_.viewHeight, store_.Zoom, vScroll_.Value, vScroll_.Max);
  return true;
}

namespace {

// The bar value that brings coordinate `p` into view on one axis; nothing
// for a coordinate that is not a number, which names no place to show.
std::optional<std::int32_t> ValueToShow(double p, double viewSize, double imageSize, float zoom, std::int16_t max) {
  if (std::isnan(p)) return std::nullopt;
  const float x = static_cast<float>(p);
  // Half the view, in background pixels. A point within it from either edge pins the bar to 0 or
  // max. Otherwise the bar is set in proportion: x = 500 of image 1000, max 551 gives 275.5,
  // rounded to 276.
  const float half = static_cast<float>(viewSize) / 2.0f / zoom;
  if (half >= x) return 0;
  if (std::fabs(static_cast<float>(imageSize) - half) < x) return max;
  const float image = static_cast<float>(imageSize);
  // Guards the division below against a picture of no size.
  if (!(image > 0)) return max;
  const double v = common::RoundHalfEven(static_cast<double>(x) / image * max);
  if (std::isnan(v)) return std::nullopt;  // an endless picture
  return static_cast<std::int32_t>(std::clamp(v, 0.0, static_cast<double>(max)));
}

}  // namespace

bool MapViewport::ScrollToPoint(double x, double y) {
  const float zoom = store_.Zoom > 0 ? store_.Zoom : 1.0f;
  // An axis whose coordinate is not a number keeps its bar where it is.
  const std::optional<std::int32_t> h = ValueToShow(x, sizes_.viewWidth, sizes_.imageWidth, zoom, hScroll_.Max);
  const std::optional<std::int32_t> v = ValueToShow(y, sizes_.viewHeight, sizes_.imageHeight, zoom, vScroll_.Max);
  // Both results are computed before they are combined, so the vertical bar is set even when the
  // horizontal one already moved.
  const bool hChanged = h && SetHorizontalValue(*h);
  const bool vChanged = v && SetVerticalValue(*v);
  return hChanged || vChanged;
}

void MapViewport::TrackCursor(double x, double y) {
  // Rounded half to even and saturated; a non-finite coordinate gives 0.
  store_.CursorX = ClampTo32(RoundWide(x));
  store_.CursorY = ClampTo32(RoundWide(y));
}

PointD MapViewport::ToView(double x, double y) const {
  // Example: x 600, ScrollX 500, zoom 2 gives 200.
  const double z = store_.Zoom;
  return {(x - store_.ScrollX) * z, (y - store_.ScrollY) * z};
}

PointD MapViewport::ToBackground(double u, double v) const {
  // The inverse of ToView, with a zoom of zero or below treated as 1: 200 / 2 + 500 = 600.
  const double z = store_.Zoom > 0 ? store_.Zoom : 1.0;
  return {u / z + store_.ScrollX, v / z + store_.ScrollY};
}

ViewWindow MapViewport::ExtendedViewWindow() const {
  const double z = store_.Zoom > 0 ? store_.Zoom : 1.0;
  const double w = sizes_.viewWidth;
  const double h = sizes_.viewHeight;
  // The visible section widened by a quarter view on each side, x range then y range. Example:
  // width 449, zoom 1, ScrollX 0 gives −112..561.
  return {ClampTo32(RoundWide(store_.ScrollX - w / 4 / z)), ClampTo32(RoundWide(w * 1.25 / z + store_.ScrollX)),
          ClampTo32(RoundWide(store_.ScrollY - h / 4 / z)), ClampTo32(RoundWide(h * 1.25 / z + store_.ScrollY))};
}

RectD MapViewport::BackgroundSource() const {
  const double z = store_.Zoom > 0 ? store_.Zoom : 1.0;
  // Origin at the offsets and size view/zoom in background pixels, fractions kept: a width of 449
  // at zoom 2 gives 224.5.
  return {static_cast<double>(store_.ScrollX), static_cast<double>(store_.ScrollY), sizes_.viewWidth / z,
          sizes_.viewHeight / z};
}

// The view size rounded half to even.
int MapViewport::SurfaceWidth() const { return static_cast<int>(RoundWide(sizes_.viewWidth)); }
int MapViewport::SurfaceHeight() const { return static_cast<int>(RoundWide(sizes_.viewHeight)); }

// The rule picks which of the three range computations fills the store's view column and row
// bounds. A zoom of zero or below counts as 1.
void MapViewport::UpdateCellRange(CellRangeRule rule, std::int32_t cellSide) {
  const float z = store_.Zoom > 0 ? store_.Zoom : 1.0f;
  CellRange columns, rows;
  switch (rule) {
    case CellRangeRule::Opening:
      columns = CellRangeAtOpening(sizes_.imageWidth, sizes_.viewWidth, z, cellSide);
      rows = CellRangeAtOpening(sizes_.imageHeight, sizes_.viewHeight, z, cellSide);
      break;
    case CellRangeRule::AfterZoom:
      columns = CellRangeAfterZoom(store_.ScrollX, sizes_.imageWidth, sizes_.viewWidth, z, cellSide);
      rows = CellRangeAfterZoom(store_.ScrollY, sizes_.imageHeight, sizes_.viewHeight, z, cellSide);
      break;
    case CellRangeRule::AfterScroll:
      columns = CellRangeAfterScroll(store_.ScrollX, sizes_.viewWidth, z, cellSide, store_.MeshColumns);
      rows = CellRangeAfterScroll(store_.ScrollY, sizes_.viewHeight, z, cellSide, store_.MeshRows);
      break;
  }
  store_.ViewFirstColumn = columns.first;
  store_.ViewLastColumn = columns.last;
  store_.ViewFirstRow = rows.first;
  store_.ViewLastRow = rows.last;
}

}  // namespace step_frame
