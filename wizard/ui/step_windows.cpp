#include "wizard/ui/step_windows.h"

#include <QComboBox>
#include <memory>

#include "cores/ui/core_step.h"
#include "mesh_division/ui/division_step.h"
#include "mesh_properties/ui/mesh_step.h"
#include "outlines/ui/outline_step.h"
#include "road_network/ui/network_step.h"
#include "trees/ui/tree_step.h"
#include "wizard/ui/program.h"

namespace varmodata {

namespace {

template <class Window>
Program::StepFactory Factory() {
  return [](store::DataStore& store, const platform::Services& services, WizardHost& host,
            QWidget* owner) -> std::unique_ptr<QWidget> {
    auto window = std::make_unique<Window>(store, services, host, owner);
    window->Form_Load();
    return window;
  };
}

}  // namespace

void RegisterStepWindows(Program& program) {
  program.RegisterStep(3, Factory<Form3>());
  // Save and next: backs up the outlines and rewrites them clockwise.
  program.RegisterReplay(
      3, [](QWidget& window, const store::DataStore&) { static_cast<Form3&>(window).Command7_Click(); });

  program.RegisterStep(4, Factory<Form4>());
  // Any width; the width chosen for the creation, then the list's Click so
  // the grid is counted for that width; the mesh properties; save and next.
  program.RegisterReplay(4, [](QWidget& window, const store::DataStore& store) {
    auto& step = static_cast<Form4&>(window);
    step.Option2_Click(2);
    step.Combo3->setCurrentText(QString::number(store.AutoCreationMeshWidth));
    step.Combo3_Click();
    step.Command6_Click();
    step.Command1_Click();
  });

  program.RegisterStep(5, Factory<Form5>());
  // All buildings; divide them; save and next.
  program.RegisterReplay(5, [](QWidget& window, const store::DataStore&) {
    auto& step = static_cast<Form5&>(window);
    step.Option1_Click(0);
    step.Command6_Click();
    step.Command1_Click();
  });

  program.RegisterStep(6, Factory<Form6>());
  // Cores chosen automatically; core blocks and block links; save and next.
  program.RegisterReplay(6, [](QWidget& window, const store::DataStore&) {
    auto& step = static_cast<Form6&>(window);
    step.Option1_Click(2);
    step.Command7_Click();
    step.Command1_Click();
  });

  // Step 7 has no replay: the automatic creation ends with step 6.
  program.RegisterStep(7, Factory<Form7>());

  program.RegisterStep(8, Factory<Form8>());
}

}  // namespace varmodata
