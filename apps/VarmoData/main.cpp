// VarmoData, the data-preparation wizard.
#include <QApplication>

#include "platform/system/memory.h"
#include "platform/system/signals.h"
#include "platform/widgets/application_setup.h"
#include "platform/widgets/program_services.h"
#include "store/data_store.h"
#include "wizard/ui/program.h"
#include "wizard/ui/step_windows.h"
#include "wizard/ui/widgets.h"

int main(int argc, char** argv) {
  platform::IgnoreFileSizeSignal();
  platform::KeepFreedMemory();
  QApplication app(argc, argv);
  QApplication::setApplicationName("VarmoData");
  platform::SetUpApplication();
  // The wizard's font is set for the whole application before the store, the services or any
  // window is made.
  QApplication::setFont(varmodata::WizardFont());
  store::DataStore store;
  platform::ProgramServices services;
  // The store and services are declared before the program, so they outlive it; the quit callback
  // keeps a reference to services and asks its navigator to quit.
  varmodata::Program program(store, services.Bundle(), [&services] { services.navigator.Quit(); });
  // The windows of steps 3 to 8, with the automatic creation's replay of 3 to 6.
  varmodata::RegisterStepWindows(program);
  // The value Run returns becomes the process's exit status.
  return program.Run();
}
