// Mesh property estimation: the grid layout rule of step 4 and the estimation
// of every cell's class, building coverage and material shares by counting
// the pixels of the four building fill colours on a rendering of the district.
#pragma once

#include <QImage>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/codes.h"
#include "common/district.h"
#include "common/error.h"
#include "common/grid.h"

namespace mesh_properties {

class EstimationError : public common::Error {
 public:
  using common::Error::Error;
};

// The frame of the hidden holder of the background picture: 2 pixels on each
// side, so the holder's outer size is the image size plus 4.
inline constexpr int kHolderFrame = 2;
inline int HolderOuterSize(int imagePixels) { return imagePixels + 2 * kHolderFrame; }

struct MeshGridSize {
  std::int32_t columns = 0;
  std::int32_t rows = 0;
  bool operator==(const MeshGridSize&) const = default;
};

// Grid layout rule: columns = round(Wi) \ c + 1 and rows = round(Hi) \ c + 1
// for the holder's outer size Wi × Hi and the cell side c = PixelsPerMetre ×
// MeshWidth (the number of values 0, c, 2c, ... that do not exceed the size).
// Throws EstimationError when c is not positive.
MeshGridSize MeshLayout(double holderWidth, double holderHeight, std::int32_t cellSide);

// Grid of a background image of the given pixel size (holder = image + 4).
MeshGridSize MeshLayoutForImage(int imageWidth, int imageHeight, int pixelsPerMetre, int meshWidth);

// Pixel counts of the four building colours in one cell's counting window.
struct KeyCounts {
  std::int32_t a = 0, b = 0, l = 0, m = 0;
  bool operator==(const KeyCounts&) const = default;
};

// One cell's estimated properties.
struct CellEstimate {
  std::string cls;
  double coverage = 0;
  double rateA = 0, rateB = 0, rateC = 0;
};

// Class, coverage and shares from the counts of a cell whose side is s view
// pixels: coverage = round(T / s² × 1000) / 1000 (halves to even); coverage 0
// gives "N"; counts of one class give that class and its ClassRateTable row;
// several classes give "E" with the pixel-weighted shares, each rounded as
// formatting with "0.000" does.
CellEstimate ClassifyCell(const KeyCounts& counts, float s);

// First and last view pixel (both included) of the counting window of cell
// index k (1-based column or row) for a cell side of s view pixels:
// round(single(s × (k − 1))) to round(single(s × k)), s + 1 pixels.
struct PixelSpan {
  int first = 0;
  int last = 0;
};
PixelSpan CountingSpan(float s, int k);

// Draws part of the district as the step-4 view shows it while the
// estimation runs: background stretched by the zoom, then every building in
// order filled in its exact class colour with a black one-pixel outline, no
// grid, no antialiasing; a background point (X, Y) is at view pixel
// (round(X × zoom), round(Y × zoom)). The image shows the view pixels from
// `area`'s top left; pixels beyond the background are white.
QImage RenderDistrict(const QImage& background, const common::DistrictTables& tables, float zoom, const QRect& area);

// Adds to counts(I, J) the key-colour pixels of the counting windows of cells
// I = firstColumn..lastColumn, J = firstRow..lastRow, read from `view`, whose
// top-left pixel is view pixel (originX, originY). Window pixels outside the
// image read as no colour, and cells beyond the counts table are left out.
// Reads scan lines, not single pixels.
void CountKeyPixels(const QImage& view, int originX, int originY, float s, int firstColumn, int lastColumn,
                    int firstRow, int lastRow, common::CellGrid<KeyCounts>& counts);

struct EstimationOptions {
  float zoom = 1;  // the step-4 window passes its zoom; the automatic creation 1
  // Largest rendering made at once, in pixels; the district is rendered and
  // counted in tiles of whole cells up to this size (at least one cell).
  std::int64_t tilePixels = std::int64_t{1} << 23;
  // Called after each tile with the cells done so far and the cell count.
  std::function<void(std::int64_t done, std::int64_t total)> progress;
};

// Lays the grid of cell width meshWidth (metres) over the background and
// estimates every cell: sets MeshWidth, MeshColumns and MeshRows (grid layout
// rule for the width used) and sizes and fills MeshClass, MeshCoverage,
// MeshRateA, MeshRateB and MeshRateC. The counts come from one rendering of
// the whole district made for the purpose (RenderDistrict) at options.zoom,
// so they do not depend on what a window shows. Throws EstimationError on a
// missing background, a non-positive width or scale, or a bad zoom; the
// tables are then unchanged.
void EstimateMeshClassesByPixels(common::DistrictTables& tables, const QImage& background, int pixelsPerMetre,
                                 int meshWidth, const EstimationOptions& options = {});

// File codes of the files derived after step 4, deleted in this order when an
// estimation starts: blocks, cell slots, mesh layout, cell properties, block
// links, tree polygons, tree positions.
const std::vector<common::DataFileCode>& FilesDerivedAfterStep4();

// Deletes those of the files that exist in the state folder (the tables in
// memory stay as they are). Throws EstimationError naming the file when one
// cannot be deleted.
void DeleteFilesDerivedAfterStep4(const std::filesystem::path& stateFolder);

// Writes "メッシュ＿構成.csv" and then "メッシュ＿性質.csv" from the tables, each
// replacing its predecessor atomically. Throws store::DataFileError.
void WriteMeshPropertyFiles(const std::filesystem::path& stateFolder, const common::DistrictTables& tables);

}  // namespace mesh_properties
