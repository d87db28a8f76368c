// VarmoData, the data-preparation wizard.
#include <QApplication>
#include <QCoreApplication>

#include "platform/dialogs.h"
#include "platform/program_folder.h"
#include "platform/prompter.h"
#include "platform/signals.h"
#include "store/data_store.h"
#include "wizard/ui/program.h"
#include "wizard/ui/widgets.h"

int main(int argc, char** argv) {
  platform::IgnoreFileSizeSignal();
  QApplication app(argc, argv);
  QApplication::setApplicationName("VarmoData");
  QApplication::setFont(varmodata::WizardFont());
  store::DataStore store;
  platform::QtPrompter prompter;
  platform::QtFileDialogs dialogs;
  platform::ProgramFolder programFolder;
  varmodata::Program program(store, prompter, dialogs, programFolder, [] { QCoreApplication::exit(0); });
  // The windows of steps 3 to 8 are registered here as they are built:
  // program.RegisterStep(3, ...);
  return program.Run();
}
