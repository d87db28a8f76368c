/*
 * Turns a picture of the edited buildings into provisional mesh cell properties, and checks a
 * background picture against the model's mesh. CountMeshClasses counts the pixels of the four
 * class colours in each cell square, then derives coverage, class and the three rates.
 * LoadedMeshClasses copies the model's stored cell tables into the same shape, so callers can show
 * either result. PictureCoversMesh applies the mesh layout rule of mesh_properties to a picture
 * size, and SmallestPictureCoveringMesh works that rule backwards.
 */
#include "data_change/picture_cells.h"

#include <algorithm>

#include "common/codes.h"
#include "common/number.h"
#include "common/vb.h"
#include "mesh_properties/estimation.h"

namespace data_change {

// Cells not reached below keep the "N" class and zero values set by Resize. Example: meshWidth 5
// and pixelsPerMetre 4 give s = 20, so column 2 spans pixels 20..40. Both ends are included, so a
// border pixel column is counted in both neighbouring cells.
ProvisionalCells CountMeshClasses(const QImage& source, std::int32_t columns, std::int32_t rows, std::int32_t meshWidth,
                                  std::int16_t pixelsPerMetre) {
  ProvisionalCells p;
  p.Class.Resize(columns, rows, "N");
  p.Coverage.Resize(columns, rows);
  p.RateA.Resize(columns, rows);
  p.RateB.Resize(columns, rows);
  p.RateC.Resize(columns, rows);
  const float s = static_cast<float>(meshWidth) * static_cast<float>(pixelsPerMetre);
  if (s <= 0) return p;
  // RGB32 stores each pixel as one QRgb, which is why a scan line can be read as a QRgb array
  // below.
  const QImage picture = source.convertToFormat(QImage::Format_RGB32);
  const auto rgb = [](common::Rgb c) { return qRgb(c.r, c.g, c.b); };
  const QRgb ca = rgb(common::ClassColour::A), cb = rgb(common::ClassColour::B), cl = rgb(common::ClassColour::L),
             cm = rgb(common::ClassColour::M);
  const int w = picture.width(), h = picture.height();
  for (int i = 1; i <= columns; ++i) {
    // Cells starting past the picture's right or bottom edge get x0 > x1 or y0 > y1. Their loops
    // then never run, and the cell stays "N".
    const int x0 = std::max(0, static_cast<int>(common::RoundHalfEven(s * static_cast<float>(i - 1))));
    const int x1 = std::min(w - 1, static_cast<int>(common::RoundHalfEven(s * static_cast<float>(i))));
    for (int j = 1; j <= rows; ++j) {
      const int y0 = std::max(0, static_cast<int>(common::RoundHalfEven(s * static_cast<float>(j - 1))));
      const int y1 = std::min(h - 1, static_cast<int>(common::RoundHalfEven(s * static_cast<float>(j))));
      double a = 0, b = 0, l = 0, m = 0;
      for (int y = y0; y <= y1; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        for (int x = x0; x <= x1; ++x) {
          // Forcing the alpha byte to opaque matches the colours built with qRgb, which are
          // opaque, whatever alpha the pixel holds.
          const QRgb c = line[x] | 0xff000000u;
          if (c == ca)
            ++a;
          else if (c == cb)
            ++b;
          else if (c == cl)
            ++l;
          else if (c == cm)
            ++m;
        }
      }
      const double t = a + b + l + m;
      // The count is divided by s², not by the pixels scanned. A fully coloured cell with s = 20
      // counts 21 × 21 = 441 pixels, giving 441 / 400 rounded to 1.103.
      const double coverage = common::RoundHalfEven(t / (static_cast<double>(s) * s) * 1000) / 1000;
      p.Coverage(i, j) = coverage;
      int kinds = (a > 0) + (b > 0) + (l > 0) + (m > 0);
      if (coverage < 0.1 || kinds == 0) continue;  // "N", rates 0
      if (kinds == 1) {
        const char* code = a > 0 ? "A" : b > 0 ? "B" : l > 0 ? "L" : "M";
        // A pure cell takes its class's fixed material shares.
        const common::ClassRates r = *common::ClassRateTable(code);
        p.Class(i, j) = code;
        p.RateA(i, j) = r.a;
        p.RateB(i, j) = r.b;
        p.RateC(i, j) = r.c;
      } else {
        p.Class(i, j) = "E";
        // Example: a = 300, b = 100, t = 400 gives RateA 0.675, RateB (30 + 20) / 400 = 0.125 and
        // RateC 80 / 400 = 0.2, which sum to 1.
        p.RateA(i, j) = common::RoundVia000((0.9 * a + 0.1 * l) / t);
        p.RateB(i, j) = common::RoundVia000((0.1 * a + 0.2 * b + 0.8 * l + 0.35 * m) / t);
        p.RateC(i, j) = common::RoundVia000((0.8 * b + 0.1 * l + 0.65 * m) / t);
      }
    }
  }
  return p;
}

bool PictureCoversMesh(int width, int height, const simulator::Model& model) {
  if (model.MeshColumns <= 0 || model.MeshRows <= 0) return true;  // no mesh to cover
  if (width <= 0 || height <= 0 || model.PixelsPerMetre <= 0 || model.MeshWidth <= 0) return false;
  try {
    const mesh_properties::MeshGridSize grid =
        mesh_properties::MeshLayoutForImage(width, height, model.PixelsPerMetre, model.MeshWidth);
    return grid.columns >= model.MeshColumns && grid.rows >= model.MeshRows;
  } catch (const mesh_properties::EstimationError&) {
    return false;
  }
}

PictureSize SmallestPictureCoveringMesh(const simulator::Model& model) {
  // The grid rule gives trunc((side of the picture + both frames) / cell side) + 1
  // cells: n cells need (n - 1) cell sides within the holder.
  const std::int64_t cell = static_cast<std::int64_t>(model.MeshWidth) * model.PixelsPerMetre;
  // Zero or one cell, or a negative result, gives 1 through the max. For 10 columns of 20-pixel
  // cells, the width is 9 × 20 = 180 less both frames.
  const auto smallest = [cell](std::int32_t cells) {
    return std::max<std::int64_t>(1, (static_cast<std::int64_t>(cells) - 1) * cell - 2 * mesh_properties::kHolderFrame);
  };
  return PictureSize{smallest(model.MeshColumns), smallest(model.MeshRows)};
}

ProvisionalCells LoadedMeshClasses(const simulator::Model& m) {
  ProvisionalCells p;
  p.Class = m.MeshClass;
  p.Coverage = m.MeshCoverage;
  p.RateA = m.MeshRateA;
  p.RateB = m.MeshRateB;
  p.RateC = m.MeshRateC;
  return p;
}

}  // namespace data_change
