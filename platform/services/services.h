// The services a window takes in its constructor, in one bundle: the programs
// hand it the real ones, tests the scripted ones.
#pragma once

#include <functional>

#include "platform/services/dialogs.h"
#include "platform/services/navigator.h"
#include "platform/services/process.h"
#include "platform/services/program_folder.h"
#include "platform/services/prompter.h"

namespace platform {

// The bundle refers to services that outlive every window given it.
struct Services {
  Prompter& prompter;
  FileDialogs& dialogs;
  Processes& processes;
  const ProgramFolder& programFolder;
  Navigator& navigator;
  // Called by long loops now and then, so the windows stay responsive. The
  // programs process pending events; tests do nothing.
  std::function<void()> yield;

  void Yield() const {
    if (yield) yield();
  }
};

// The programs' yield: processes the pending events of the running application
// (nothing when there is none).
std::function<void()> EventLoopYield();

}  // namespace platform
