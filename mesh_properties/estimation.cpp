/*
 * Estimates each mesh cell's class, coverage and material shares by rendering the district and
 * counting pixels of four key colours. EstimateMeshClassesByPixels checks the inputs, lays out the
 * grid and splits it into tiles of whole cells. For each tile, RenderDistrict draws an area
 * enlarged to take in whole buildings, and CountKeyPixels adds that tile's counts into one shared
 * CellGrid. Only after every tile is counted does it resize and fill the tables through
 * ClassifyCell, so a throw during counting leaves them untouched. Further helpers list, delete and
 * rewrite the files that depend on the step-4 result.
 */
#include "mesh_properties/estimation.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <system_error>
#include <vector>

#include "common/codes.h"
#include "common/vb.h"
#include "map/district_painter.h"
#include "map/map_transform.h"
#include "platform/files/files.h"
#include "platform/pictures/drawing_surface.h"
#include "store/data_files.h"
#include "store/table_files.h"

namespace mesh_properties {

namespace {

// Drops the alpha byte, so pixels of RGB32 and ARGB32 images compare with the keys whatever their
// alpha.
constexpr QRgb kRgbMask = 0x00FFFFFFu;

// Packs a colour as 0x00RRGGBB, the QRgb layout without alpha, so it matches a pixel after
// masking.
constexpr QRgb Key(common::Rgb c) {
  return (static_cast<QRgb>(c.r) << 16) | (static_cast<QRgb>(c.g) << 8) | static_cast<QRgb>(c.b);
}

// Only these four fills are counted; the black outline, the background and any other fill count
// for no class.
constexpr QRgb kKeyA = Key(common::ClassColour::A);
constexpr QRgb kKeyB = Key(common::ClassColour::B);
constexpr QRgb kKeyL = Key(common::ClassColour::L);
constexpr QRgb kKeyM = Key(common::ClassColour::M);

// Cell side in background pixels; the product of the scale and the width must
// fit the 32-bit whole number it is held in.
std::int32_t CellSide(int pixelsPerMetre, int meshWidth) {
  if (pixelsPerMetre <= 0 || meshWidth <= 0) throw EstimationError("メッシュの一辺が正しくありません");
  // Multiplied in 64 bits so the overflow can be caught: 100000 pixels per metre times a
  // 30000-metre width is 3e9, above the 32-bit maximum, and throws.
  const std::int64_t side = static_cast<std::int64_t>(pixelsPerMetre) * meshWidth;
  if (side > std::numeric_limits<std::int32_t>::max()) throw EstimationError("メッシュの一辺が大きすぎます");
  return static_cast<std::int32_t>(side);
}

// Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int RoundToInt(double v) { return static_cast<int>(common::RoundHalfEven(v)); }

void CheckInputs(const QImage& background, int pixelsPerMetre, int meshWidth, float zoom) {
  if (background.isNull() || background.width() <= 0 || background.height() <= 0)
    throw EstimationError("背景画像がありません");
  if (pixelsPerMetre <= 0) throw EstimationError("1メートルピクセル数が正しくありません");
  if (meshWidth <= 0) throw EstimationError("メッシュ幅が正しくありません");
  // The second test also refuses NaN and any zoom of 0 or below.
  if (!std::isfinite(zoom) || !(zoom > 0)) throw EstimationError("表示倍率が正しくありません");
}

// Pixel box of building k's corners at the zoom (MapTransform::ToView, both
// corners included); empty for a building without vertices.
std::optional<QRect> ViewBox(const common::DistrictTables& t, std::int32_t k, float zoom) {
  // A negative k becomes a huge size_t and is refused here as well, as is any k past one of the
  // three tables.
  if (static_cast<std::size_t>(k) >= t.BuildingX.size() || static_cast<std::size_t>(k) >= t.BuildingY.size() ||
      static_cast<std::size_t>(k) >= t.BuildingVertexCount.size())
    return std::nullopt;
  // Vertices are read 1-based, from index 1 to n, with n capped at common::kMaxVertices.
  const int n = std::min(t.BuildingVertexCount[k], common::kMaxVertices);
  if (n <= 0) return std::nullopt;
  const map::MapTransform view{zoom};
  const QPoint first = view.ToView(t.BuildingX[k][1], t.BuildingY[k][1]);
  int left = first.x(), right = first.x(), top = first.y(), bottom = first.y();
  for (int v = 2; v <= n; ++v) {
    const QPoint p = view.ToView(t.BuildingX[k][v], t.BuildingY[k][v]);
    left = std::min(left, p.x());
    right = std::max(right, p.x());
    top = std::min(top, p.y());
    bottom = std::max(bottom, p.y());
  }
  // Built from two corner points so that the right and bottom pixels are included.
  return QRect(QPoint(left, top), QPoint(right, bottom));
}

// Pixel box of every building's drawing (outline included), 1-based.
std::vector<QRect> BuildingBoxes(const common::DistrictTables& t, float zoom) {
  // Index 0 stays a default rectangle, as does any building without vertices. A negative count
  // still gives one slot.
  std::vector<QRect> boxes(static_cast<std::size_t>(std::max(t.BuildingCount, 0)) + 1);
  for (std::int32_t k = 1; k <= t.BuildingCount; ++k) {
    // One pixel each way takes in the one-pixel outline drawn around the corners.
    if (const auto box = ViewBox(t, k, zoom)) boxes[k] = box->adjusted(-1, -1, 1, 1);
  }
  return boxes;
}

}  // namespace

MeshGridSize MeshLayout(double holderWidth, double holderHeight, std::int32_t cellSide) {
  if (cellSide <= 0) throw EstimationError("メッシュの一辺が正しくありません");
  // Sizes are rounded half to even first; negative or NaN sizes are then refused.
  const double w = common::RoundHalfEven(holderWidth);
  const double h = common::RoundHalfEven(holderHeight);
  if (!(w >= 0) || !(h >= 0)) throw EstimationError("背景画像の大きさが正しくありません");
  // Example: a 1000-pixel image gives a 1004-pixel holder, and with a 100-pixel cell trunc(10.04)
  // + 1 = 11 columns.
  return MeshGridSize{static_cast<std::int32_t>(std::trunc(w / cellSide)) + 1,
                      static_cast<std::int32_t>(std::trunc(h / cellSide)) + 1};
}

MeshGridSize MeshLayoutForImage(int imageWidth, int imageHeight, int pixelsPerMetre, int meshWidth) {
  return MeshLayout(HolderOuterSize(imageWidth), HolderOuterSize(imageHeight), CellSide(pixelsPerMetre, meshWidth));
}

CellEstimate ClassifyCell(const KeyCounts& counts, float s) {
  // The counters are single precision, as the estimation has always kept them.
  const float nA = static_cast<float>(counts.a), nB = static_cast<float>(counts.b);
  const float nL = static_cast<float>(counts.l), nM = static_cast<float>(counts.m);
  const float total = nB + nA + nL + nM;
  const double side = static_cast<double>(s);
  CellEstimate e;
  // Example: s = 100 with 2500 key pixels gives 2500 / 10000 × 1000 = 250, so coverage is 0.25.
  e.coverage = common::RoundHalfEven(static_cast<double>(total) / (side * side) * 1000) / 1000;
  auto pure = [&e](std::string_view code) {
    e.cls = std::string(code);
    const auto rates = common::ClassRateTable(code);
    e.rateA = rates->a;
    e.rateB = rates->b;
    e.rateC = rates->c;
  };
  // Coverage rounds to 0 when key pixels are at most 0.05% of s², so a few pixels can still give
  // "N", with all shares left at 0.
  if (e.coverage == 0) {
    e.cls = std::string(common::ClassCode::N);
  } else if (nB == 0 && nL == 0 && nM == 0) {
    pure(common::ClassCode::A);
  } else if (nA == 0 && nL == 0 && nM == 0) {
    pure(common::ClassCode::B);
  } else if (nA == 0 && nB == 0 && nM == 0) {
    pure(common::ClassCode::L);
  } else if (nA == 0 && nB == 0 && nL == 0) {
    pure(common::ClassCode::M);
  } else {
    // Each colour's weights add up to 1 (A 0.9/0.1/0, B 0/0.2/0.8, L 0.1/0.8/0.1, M 0/0.35/0.65),
    // so the unrounded shares sum to 1. For example, 50 A and 50 B pixels give 0.45, 0.15 and 0.4.
    const double t = total;
    e.cls = std::string(common::ClassCode::E);
    e.rateA = common::RoundVia000(nL * 0.1 / t + nA * 0.9 / t);
    e.rateB = common::RoundVia000(nB * 0.2 / t + nA * 0.1 / t + nL * 0.8 / t + nM * 0.35 / t);
    e.rateC = common::RoundVia000(nL * 0.1 / t + nB * 0.8 / t + nM * 0.65 / t);
  }
  return e;
}

PixelSpan CountingSpan(float s, int k) {
  // The products are taken in double and narrowed to float before rounding, so the window ends
  // follow single precision.
  const float lo = static_cast<float>(static_cast<double>(s) * (k - 1));
  const float hi = static_cast<float>(static_cast<double>(s) * k);
  // Example: s = 10 gives 0..10 for k = 1 and 10..20 for k = 2, so neighbouring windows share
  // their boundary pixel line and it counts for both cells. With s = 12.5, k = 2 gives 12..25,
  // since 12.5 rounds to even.
  return PixelSpan{RoundToInt(lo), RoundToInt(hi)};
}

QImage RenderDistrict(const QImage& background, const common::DistrictTables& t, float zoom, const QRect& area) {
  QImage view(area.size(), QImage::Format_RGB32);
  view.fill(Qt::white);
  // The null test comes after the fill but still catches an image that could not be created.
  if (view.isNull()) throw EstimationError("描画用の画像を作成できません");
  QPainter p(&view);
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setRenderHint(QPainter::SmoothPixmapTransform, false);
  // The area's top-left view pixel lands on the image's first pixel, so the background is drawn at
  // the view origin.
  p.translate(-area.left(), -area.top());
  if (!background.isNull()) {
    if (zoom == 1.0f) {
      p.drawImage(QPoint(0, 0), background);
    } else {
      // Stretched by hand, nearest pixel: view pixel v shows background pixel
      // floor(v / zoom), the same whatever part of the view is rendered.
      const QImage src = background.convertToFormat(QImage::Format_RGB32);
      // Source columns are worked out once per call, and -1 marks view columns beyond the
      // background, which stay white. Example: zoom 2 maps view column 5 to background column 2.
      std::vector<int> columns(static_cast<std::size_t>(area.width()), -1);
      for (int x = 0; x < area.width(); ++x) {
        const double bx = std::floor((area.left() + x) / static_cast<double>(zoom));
        if (bx >= 0 && bx < src.width()) columns[x] = static_cast<int>(bx);
      }
      for (int y = 0; y < area.height(); ++y) {
        const double by = std::floor((area.top() + y) / static_cast<double>(zoom));
        if (by < 0 || by >= src.height()) continue;
        const QRgb* in = reinterpret_cast<const QRgb*>(src.constScanLine(static_cast<int>(by)));
        QRgb* out = reinterpret_cast<QRgb*>(view.scanLine(y));
        for (int x = 0; x < area.width(); ++x)
          if (columns[x] >= 0) out[x] = in[columns[x]];
      }
    }
  }
  // The painter is ended before the image is handed to the surface, on which the buildings are
  // then drawn.
  p.end();
  // The buildings go through the map painter, as every map view draws them,
  // so the counted pixels are the pixels a view shows.
  platform::DrawingSurface surface;
  surface.SetImage(std::move(view));
  map::DistrictPainter painter(surface, map::MapTransform{zoom, 0, 0, area.left(), area.top()});
  // Only buildings whose corner box comes within two pixels of the area are drawn.
  const QRect reach = area.adjusted(-2, -2, 2, 2);
  platform::DrawingSurface::Batch batch(surface);
  for (std::int32_t k = 1; k <= t.BuildingCount; ++k) {
    const auto box = ViewBox(t, k, zoom);
    if (!box || !box->intersects(reach)) continue;
    // A building past the class table gets an empty class for its fill.
    const std::string& cls = static_cast<std::size_t>(k) < t.BuildingClass.size() ? t.BuildingClass[k] : std::string();
    painter.Building(t, k, map::PolygonFill(cls), map::kBlackPen);
  }
  return surface.Image();
}

void CountKeyPixels(const QImage& view, int originX, int originY, float s, int firstColumn, int lastColumn,
                    int firstRow, int lastRow, common::CellGrid<KeyCounts>& counts) {
  // Only cells the counts table holds are counted.
  firstColumn = std::max(firstColumn, 1);
  lastColumn = std::min(lastColumn, counts.Columns());
  firstRow = std::max(firstRow, 1);
  lastRow = std::min(lastRow, counts.Rows());
  // After clamping, an empty range or a null image adds nothing.
  if (view.isNull() || firstColumn > lastColumn || firstRow > lastRow) return;
  const QImage* img = &view;
  QImage converted;
  // ARGB32 is read as it is, with alpha masked; any other format is converted once so that scan
  // lines hold 32-bit QRgb values.
  if (view.format() != QImage::Format_RGB32 && view.format() != QImage::Format_ARGB32) {
    converted = view.convertToFormat(QImage::Format_RGB32);
    img = &converted;
  }
  const int width = img->width();
  const int height = img->height();
  std::vector<PixelSpan> columns;
  for (int i = firstColumn; i <= lastColumn; ++i) {
    PixelSpan span = CountingSpan(s, i);
    // Spans are shifted to image coordinates and clipped. A window wholly outside the image ends
    // up with first past last, so its loop counts nothing.
    span.first = std::max(span.first - originX, 0);
    span.last = std::min(span.last - originX, width - 1);
    columns.push_back(span);
  }
  for (int j = firstRow; j <= lastRow; ++j) {
    const PixelSpan rows = CountingSpan(s, j);
    const int y0 = std::max(rows.first - originY, 0);
    const int y1 = std::min(rows.last - originY, height - 1);
    for (int y = y0; y <= y1; ++y) {
      const QRgb* line = reinterpret_cast<const QRgb*>(img->constScanLine(y));
      for (int c = 0; c < static_cast<int>(columns.size()); ++c) {
        const PixelSpan& span = columns[c];
        // Counts are gathered per scan line in locals, each comparison adding 1 or 0, and then
        // added to the cell, so repeated calls accumulate.
        std::int32_t a = 0, b = 0, l = 0, m = 0;
        for (int x = span.first; x <= span.last; ++x) {
          const QRgb v = line[x] & kRgbMask;
          a += v == kKeyA;
          b += v == kKeyB;
          l += v == kKeyL;
          m += v == kKeyM;
        }
        KeyCounts& k = counts(firstColumn + c, j);
        k.a += a;
        k.b += b;
        k.l += l;
        k.m += m;
      }
    }
  }
}

void EstimateMeshClassesByPixels(common::DistrictTables& t, const QImage& background, int pixelsPerMetre, int meshWidth,
                                 const EstimationOptions& options) {
  CheckInputs(background, pixelsPerMetre, meshWidth, options.zoom);
  const MeshGridSize grid = MeshLayoutForImage(background.width(), background.height(), pixelsPerMetre, meshWidth);
  // s is the cell side in view pixels, kept in float as the counting windows use it.
  const float s = static_cast<float>(static_cast<double>(options.zoom) * CellSide(pixelsPerMetre, meshWidth));
  if (!(s > 0) || !std::isfinite(s)) throw EstimationError("表示倍率が正しくありません");

  // Tiles of whole cells: as many rows of cells as fit the pixel budget, and
  // if one row is already too wide, as many columns as fit.
  const double cellPixels = (static_cast<double>(s) + 1) * (static_cast<double>(s) + 1);
  // A budget below one cell is raised to one cell, so every tile holds at least one.
  const double budget = std::max<double>(static_cast<double>(options.tilePixels), cellPixels);
  // Example: s = 100 gives 10201 pixels a cell, and the default budget of 8388608 allows 822
  // cells. With 50 columns, a tile spans all 50, and 8388608 / 510050 gives 16 rows.
  const int tileColumns = static_cast<int>(std::clamp(budget / cellPixels, 1.0, static_cast<double>(grid.columns)));
  const int rowsPerTile =
      tileColumns < grid.columns
          ? 1
          : static_cast<int>(std::clamp(budget / (cellPixels * grid.columns), 1.0, static_cast<double>(grid.rows)));

  // Converted once here rather than once per tile.
  const QImage picture =
      background.format() == QImage::Format_RGB32 ? background : background.convertToFormat(QImage::Format_RGB32);
  const std::vector<QRect> boxes = BuildingBoxes(t, options.zoom);
  common::CellGrid<KeyCounts> counts(grid.columns, grid.rows);
  const std::int64_t total = static_cast<std::int64_t>(grid.columns) * grid.rows;
  std::int64_t done = 0;
  // Each tile counts only its own cells i0..i1 and j0..j1, so every cell is counted by exactly one
  // tile even though the rendered areas overlap.
  for (int j0 = 1; j0 <= grid.rows; j0 += rowsPerTile) {
    const int j1 = std::min(grid.rows, j0 + rowsPerTile - 1);
    for (int i0 = 1; i0 <= grid.columns; i0 += tileColumns) {
      const int i1 = std::min(grid.columns, i0 + tileColumns - 1);
      const int x0 = CountingSpan(s, i0).first, x1 = CountingSpan(s, i1).last;
      const int y0 = CountingSpan(s, j0).first, y1 = CountingSpan(s, j1).last;
      // The rendering takes in every building that reaches the tile whole:
      // the rasteriser draws a clipped polygon's pixels differently, and the
      // counts must not depend on where tiles begin.
      const QRect core(x0, y0, x1 - x0 + 1, y1 - y0 + 1);
      QRect area = core;
      const QRect reach = core.adjusted(-2, -2, 2, 2);
      // The area grows by the full box of every building that reaches the tile, so those buildings
      // are drawn unclipped; counting still reads only the core's windows.
      for (const QRect& box : boxes)
        if (box.intersects(reach)) area |= box;
      const QImage view = RenderDistrict(picture, t, options.zoom, area);
      CountKeyPixels(view, area.left(), area.top(), s, i0, i1, j0, j1, counts);
      // done counts cells, not pixels, and reaches total after the last tile.
      done += static_cast<std::int64_t>(i1 - i0 + 1) * (j1 - j0 + 1);
      if (options.progress) options.progress(done, total);
    }
  }

  // The tables change only here, after all rendering and counting. The resizes and the fill loop
  // cover every cell, so no old value survives.
  t.MeshWidth = meshWidth;
  t.MeshColumns = grid.columns;
  t.MeshRows = grid.rows;
  t.MeshClass.Resize(grid.columns, grid.rows);
  t.MeshCoverage.Resize(grid.columns, grid.rows, 0.0);
  t.MeshRateA.Resize(grid.columns, grid.rows, 0.0);
  t.MeshRateB.Resize(grid.columns, grid.rows, 0.0);
  t.MeshRateC.Resize(grid.columns, grid.rows, 0.0);
  for (int i = 1; i <= grid.columns; ++i) {
    for (int j = 1; j <= grid.rows; ++j) {
      CellEstimate e = ClassifyCell(counts(i, j), s);
      t.MeshClass(i, j) = std::move(e.cls);
      t.MeshCoverage(i, j) = e.coverage;
      t.MeshRateA(i, j) = e.rateA;
      t.MeshRateB(i, j) = e.rateB;
      t.MeshRateC(i, j) = e.rateC;
    }
  }
}

const std::vector<common::DataFileCode>& FilesDerivedAfterStep4() {
  using common::DataFileCode;
  // Built once, on the first call; its order is the deletion order.
  static const std::vector<DataFileCode> codes{DataFileCode::File_Blocks,       DataFileCode::File_MeshBlocks,
                                               DataFileCode::File_MeshLayout,   DataFileCode::File_MeshProperties,
                                               DataFileCode::File_BlockLinks,   DataFileCode::File_TreePolygons,
                                               DataFileCode::File_TreePositions};
  return codes;
}

void DeleteFilesDerivedAfterStep4(const std::filesystem::path& stateFolder) {
  for (const common::DataFileCode code : FilesDerivedAfterStep4()) {
    const std::filesystem::path file = store::DataFilePath(stateFolder, code);
    std::error_code ec;
    // The error-code overload reports no error for a missing file, so absent files are skipped.
    // The first real failure throws, with the earlier files already removed.
    std::filesystem::remove(file, ec);
    if (ec)
      throw EstimationError(std::string(common::DataFileName(code)) + " を削除できません: " + platform::ErrorText(ec));
  }
}

void WriteMeshPropertyFiles(const std::filesystem::path& stateFolder, const common::DistrictTables& tables) {
  const auto options = store::FormatOptions::DataProgram();
  // The layout file is written first, so if the properties write throws, the new layout file is
  // already in place.
  store::WriteTableFile(stateFolder, common::DataFileCode::File_MeshLayout, tables, options);
  store::WriteTableFile(stateFolder, common::DataFileCode::File_MeshProperties, tables, options);
}

}  // namespace mesh_properties
