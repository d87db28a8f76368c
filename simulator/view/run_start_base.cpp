#include "simulator/view/run_start_base.h"

#include <cstring>
#include <utility>

#include "simulator/view/map_render.h"
#include "simulator/view/token_stamp.h"

namespace simulator {

namespace {

// The pictures whose buildings and trees a run's start shows as they are:
// not the cells of the mesh view, nor the grid lines over the district, nor
// the ignition-time display, which fills every building white in a run.
bool Reusable(const Model& m) { return m.MeshView != kTrue && m.HeatDistanceMode != kTrue && !m.ShowIgnitionTime; }

}  // namespace

void RunStartBase::Keep(const Model& m, platform::DrawingSurface& surface) {
  kept_ = false;
  if (!Reusable(m)) {
    Forget();
    return;
  }
  isImage_ = !(m.IntersectionCount() >= 1 && m.RoadCount() >= 1) && m.EvacueeCount() < 1;
  if (isImage_) {
    image_ = QImage();
  } else {
    const QImage& image = surface.Image();
    // Fresh memory for a large picture costs more than copying into it.
    if (image_.size() != image.size() || image_.format() != image.format() || !image_.isDetached()) {
      image_ = QImage();
      image_ = QImage(image.size(), image.format());
      if (image_.isNull()) return;  // no room: the run's start draws the map whole
    }
    std::memcpy(image_.bits(), image.constBits(), static_cast<std::size_t>(image.sizeInBytes()));
  }
  BuildingLooksInto(m, looks_);
  treesChosen_ = m.TreesChosen;
  size_ = QSize(surface.PictureWidth(), surface.PictureHeight());
  kept_ = true;
}

bool RunStartBase::DrawOver(const Model& m, platform::DrawingSurface& surface) {
  if (!kept_) return false;
  kept_ = false;
  if (m.SimState != SimStage::Running || !Reusable(m) || m.TreesChosen != treesChosen_ ||
      size_ != QSize(surface.PictureWidth(), surface.PictureHeight()))
    return false;
  std::vector<BuildingLook> looks;
  BuildingLooksInto(m, looks);
  if (looks != looks_) return false;
  if (!isImage_) surface.SetImage(std::exchange(image_, QImage()));
  // What the stored layer of a run draws after the buildings and trees.
  const platform::DrawingSurface::Batch batch(surface);
  StampingCanvas canvas(surface);
  DrawFPoly(m, canvas, MapPicture::Map);
  DrawBurningBuildings(m, canvas);
  return true;
}

}  // namespace simulator
