// The cells of the mesh as the data-change window reads them from a
// picture: the provisional cell properties of the tree detail views, counted
// from the picture of the edited buildings, and whether a new background
// covers the mesh.
#pragma once

#include <cstdint>
#include <string>

#include <QImage>

#include "common/grid.h"
#include "simulator/scenario/model.h"

namespace data_change {

// The provisional cell properties of the detail views, counted from the
// picture of the edited buildings.
struct ProvisionalCells {
  common::CellGrid<std::string> Class;
  common::CellGrid<double> Coverage, RateA, RateB, RateC;
};

// Counts, for every cell of the mesh, the pixels of the four building colours
// on `picture` over the cell square (side s = meshWidth × pixelsPerMetre in
// single precision, each bound rounded half to even, both ends included, pixels
// outside the picture not counted): coverage = round(t / s² × 1000) / 1000; a
// coverage below 0.1 is "N" with the rates 0; one class takes its rates, several
// are "E" with the rates weighted by the counts (each to "0.000").
ProvisionalCells CountMeshClasses(const QImage& picture, std::int32_t columns, std::int32_t rows,
                                  std::int32_t meshWidth, std::int16_t pixelsPerMetre);

// Whether a background picture of width × height pixels covers the mesh of
// `model`: the grid rule of the mesh step, applied to the picture with the
// mesh's cell side, gives at least the mesh's columns and rows. A smaller
// picture would leave cells of the mesh where the map cannot be scrolled to
// or clicked.
bool PictureCoversMesh(int width, int height, const simulator::Model& model);

// The smallest picture PictureCoversMesh takes for the mesh of `model`, for
// the refusal to name: the picture's holder has a frame of two pixels on each
// side, and the last column and row need only begin inside it, so this is
// less than the mesh's own extent. 1 × 1 without a mesh.
struct PictureSize {
  std::int64_t width = 0;
  std::int64_t height = 0;
};
PictureSize SmallestPictureCoveringMesh(const simulator::Model& model);

// The loaded cell properties as provisional cells (nothing changed).
ProvisionalCells LoadedMeshClasses(const simulator::Model& model);

}  // namespace data_change
