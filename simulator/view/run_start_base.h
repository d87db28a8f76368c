// The stored image of the fire settings' map as it is before their network
// and evacuees are drawn over it. The start of a run in the fire-state
// colours shows the same buildings and trees, and then needs to draw only the
// fire starts and what burns over them instead of the whole map.
#pragma once

#include <QImage>
#include <QSize>
#include <vector>

#include "platform/pictures/drawing_surface.h"
#include "simulator/scenario/model.h"
#include "simulator/view/building_looks.h"

namespace simulator {

class RunStartBase {
 public:
  // Called when the stored layer of the fire settings is drawn on `surface`
  // and their network and evacuees are still to come: keeps it when a run's
  // start could show it.
  void Keep(const Model& model, platform::DrawingSurface& surface);
  // Lets go of what is kept and of its room.
  void Forget() { *this = RunStartBase{}; }
  // The stored image of a run that begins: what is kept, with the fire
  // starts and what burns drawn over it, when that is the picture a full
  // redraw gives. Returns false, having drawn nothing, when it is not (or
  // nothing is kept); what was kept serves once.
  bool DrawOver(const Model& model, platform::DrawingSurface& surface);

 private:
  bool kept_ = false;
  bool isImage_ = false;  // the stored image itself, nothing having been drawn over it
  QImage image_;          // else a copy of it, its room used again
  std::vector<BuildingLook> looks_;
  bool treesChosen_ = false;
  QSize size_;
};

}  // namespace simulator
