// The real services of a program, owned in one place (its main), and the
// bundle that hands them to the windows.
#pragma once

#include "platform/services/services.h"
#include "platform/widgets/qt_dialogs.h"
#include "platform/widgets/qt_navigator.h"
#include "platform/widgets/qt_prompter.h"

namespace platform {

class ProgramServices {
 public:
  // The program folder is the folder of the running executable unless given.
  ProgramServices() = default;
  explicit ProgramServices(ProgramFolder folder) : programFolder(std::move(folder)) {}
  ProgramServices(const ProgramServices&) = delete;
  ProgramServices& operator=(const ProgramServices&) = delete;

  Services Bundle() { return Services{prompter, dialogs, processes, programFolder, navigator, EventLoopYield()}; }

  QtPrompter prompter;
  QtFileDialogs dialogs;
  SystemProcesses processes;
  ProgramFolder programFolder;
  QtNavigator navigator;
};

}  // namespace platform
