#include "wizard/ui/step_windows.h"

#include <memory>

#include "outlines/ui/outline_step.h"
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
  program.RegisterReplay(3, [](QWidget& window) { static_cast<Form3&>(window).Command7_Click(); });
}

}  // namespace varmodata
