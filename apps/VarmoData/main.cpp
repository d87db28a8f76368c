// VarmoData, the data-preparation wizard.
#include <QApplication>
#include <memory>

#include "cores/ui/core_step.h"
#include "mesh_division/ui/division_step.h"
#include "mesh_properties/ui/mesh_step.h"
#include "outlines/ui/outline_step.h"
#include "platform/signals.h"
#include "platform/widgets/program_services.h"
#include "store/data_store.h"
#include "wizard/ui/program.h"
#include "wizard/ui/widgets.h"

int main(int argc, char** argv) {
  platform::IgnoreFileSizeSignal();
  QApplication app(argc, argv);
  QApplication::setApplicationName("VarmoData");
  QApplication::setFont(varmodata::WizardFont());
  store::DataStore store;
  platform::ProgramServices services;
  varmodata::Program program(store, services.Bundle(), [&services] { services.navigator.Quit(); });
  // The windows of steps 3 to 8 are registered here as they are built.
  program.RegisterStep(3,
                       [](store::DataStore& s, const platform::Services& bundle, varmodata::WizardHost& host,
                          QWidget* owner) -> std::unique_ptr<QWidget> {
                         auto window = std::make_unique<varmodata::Form3>(s, bundle, host, owner);
                         window->Form_Load();
                         return window;
                       });
  program.RegisterStep(4,
                       [](store::DataStore& s, const platform::Services& bundle, varmodata::WizardHost& host,
                          QWidget* owner) -> std::unique_ptr<QWidget> {
                         auto window = std::make_unique<varmodata::Form4>(s, bundle, host, owner);
                         window->Form_Load();
                         return window;
                       });
  program.RegisterStep(5,
                       [](store::DataStore& s, const platform::Services& bundle, varmodata::WizardHost& host,
                          QWidget* owner) -> std::unique_ptr<QWidget> {
                         auto window = std::make_unique<varmodata::Form5>(s, bundle, host, owner);
                         window->Form_Load();
                         return window;
                       });
  program.RegisterStep(6,
                       [](store::DataStore& s, const platform::Services& bundle, varmodata::WizardHost& host,
                          QWidget* owner) -> std::unique_ptr<QWidget> {
                         auto window = std::make_unique<varmodata::Form6>(s, bundle, host, owner);
                         window->Form_Load();
                         return window;
                       });
  return program.Run();
}
