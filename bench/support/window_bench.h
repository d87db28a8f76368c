// What the benchmarks that drive Varmo's main window share: services for a run
// with nobody at the screen (every question answered OK, every file dialog
// cancelled) and a fire start set by a click on a building's centre.
#pragma once

#include <cstdint>
#include <filesystem>

#include "bench/support/unattended.h"
#include "platform/services/navigator.h"
#include "platform/services/process.h"
#include "platform/services/program_folder.h"
#include "platform/services/services.h"
#include "simulator/scenario/model.h"
#include "simulator/ui/main_window.h"
#include "simulator/view/map_hit_tests.h"
#include "simulator/view/map_render.h"

namespace bench_support {

// The services of an unattended window run on the state whose status file is
// `status`; the program folder is the one that holds its "Data" folder.
struct UnattendedServices {
  explicit UnattendedServices(const std::filesystem::path& status)
      : programFolder(status.parent_path().parent_path().parent_path().parent_path()) {}
  OkPrompter prompter;
  NoDialogs dialogs;
  platform::ScriptedProcesses processes;
  platform::ScriptedNavigator navigator;
  platform::ProgramFolder programFolder;
  platform::Services services{prompter, dialogs, processes, programFolder, navigator, {}};
};

// Clicks the centre of building `b` on the map when that point picks `b`;
// returns whether it clicked.
inline bool ClickBuilding(varmo::Form1& form, const simulator::Model& model, std::int32_t b) {
  double x = 0, y = 0;
  simulator::BuildingCentre(model, b, x, y);
  if (simulator::BuildingAt(model, x, y) != b) return false;
  platform::MouseArgs a;
  a.button = platform::MouseButton::Left;
  a.x = static_cast<float>(x);
  a.y = static_cast<float>(y);
  form.Picture1_MouseDown(a);
  return true;
}

}  // namespace bench_support
