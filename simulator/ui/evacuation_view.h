// The evacuee placement stage in the main window: the settings frame
// "避難シミュレーション設定" shown from the editor's panel state, its lists and
// buttons handed to the editor, the map's mouse events in placement, and the
// roads, routes and evacuee tokens on the map.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/services/prompter.h"
#include "platform/widgets/picture_box.h"
#include "simulator/evacuation/evacuation.h"
#include "simulator/scenario/model.h"
#include "simulator/ui/main_panels.h"
#include "simulator/view/map_canvas.h"
#include "simulator/view/map_render.h"
#include "simulator/view/panel_state.h"

namespace varmo {

class EvacuationView {
 public:
  // `changed` repaints the pictures and presents the window after an edit.
  EvacuationView(simulator::Model& model, platform::Prompter& prompter, EvacuationPanel& frame,
                 std::function<void()> changed);

  simulator::EvacueeEditor& Editor() { return editor_; }
  // The simulation-type menu; true when the map should be redrawn.
  bool ChooseSimulationType(std::int16_t type);
  // The frame as after a load.
  void ResetAfterLoad();
  // Shows the window's panel state, then the editor's, in the frame.
  void Present(const simulator::PanelState& panel);
  // The map's mouse events. MouseDown returns false when the click is not one
  // for placement and goes on to the fire-start clicks.
  bool MouseDown(const platform::MouseArgs& args, common::Rgb colour);
  void MouseMove(const platform::MouseArgs& args);
  void MouseUp(const platform::MouseArgs& args);
  // Roads and the route being set, then the tokens (the map's paint layer).
  void PaintMap(simulator::MapCanvas& canvas, double fontPoints) const;
  // The same on an overview picture's paint layer (in the fire settings the
  // roads and tokens come with the copy of the map's stored image).
  void PaintOverview(simulator::MapCanvas& canvas, simulator::MapPicture picture, double fontPoints) const;

 private:
  void Changed();

  simulator::Model& model_;
  platform::Prompter& prompter_;
  EvacuationPanel& frame_;
  simulator::EvacueeEditor editor_;
  std::function<void()> changed_;
  bool presenting_ = false;
};

}  // namespace varmo
