// What the wizard's windows need of the program around them: the services
// bundle every window takes, and the host that shows the step windows and the
// help window, starts the start screen afresh and ends the program.
#pragma once

#include <functional>

class QWidget;

namespace platform {
class Prompter;
class FileDialogs;
class ProgramFolder;
}  // namespace platform

namespace varmodata {

class WizardHost {
 public:
  virtual ~WizardHost() = default;
  // Opens the window of `step` (2 to 8, 9 the help window's final page)
  // modally over the start screen. Called by a step window that is about to
  // close itself, the next window opens once it has closed.
  virtual void OpenStep(int step) = 0;
  // Opens the help window on the page of CurrentStep, modal over `owner`
  // (null: over the start screen); returns when it has closed.
  virtual void OpenHelp(QWidget* owner) = 0;
  // Closes every window and shows the start screen afresh, so its load runs again.
  virtual void RestartStartScreen() = 0;
  // Ends the program at once: every window closes, nothing is saved.
  virtual void End() = 0;
};

struct Services {
  platform::Prompter& prompter;
  platform::FileDialogs& dialogs;
  const platform::ProgramFolder& programFolder;
  WizardHost& host;
  // Lets pending events run (the label painted before a long step); nothing in tests.
  std::function<void()> yield;
};

}  // namespace varmodata
