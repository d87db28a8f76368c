// Varmo: the fire-spread simulator. Opens the status file given on the command
// line, else the sample district beside the program.
#include <QApplication>
#include <string>

#include "platform/system/memory.h"
#include "platform/system/signals.h"
#include "platform/widgets/application_setup.h"
#include "platform/widgets/program_services.h"
#include "simulator/scenario/model.h"
#include "simulator/ui/main_window.h"

int main(int argc, char** argv) {
  // A write beyond the file-size limit fails as an error instead of ending the program.
  platform::IgnoreFileSizeSignal();
  platform::KeepFreedMemory();
  QApplication app(argc, argv);
  QApplication::setApplicationName("Varmo");
  platform::SetUpApplication();
  platform::ProgramServices services;
  simulator::Model model;
  varmo::Form1 form(model, services.Bundle());
  // The command line is the status file's path; a path with blanks may come in pieces.
  std::string commandLine;
  for (int k = 1; k < argc; ++k) {
    if (k > 1) commandLine += ' ';
    commandLine += argv[k];
  }
  form.Startup(commandLine);
  return QApplication::exec();
}
