// What the wizard's windows need of the program around them beside the
// services bundle: the host that opens the step windows by number and the
// help window on the current step's page, starts the start screen afresh and
// ends the program.
#pragma once

class QWidget;

namespace platform {
struct Services;
}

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
  // Replays `step` (3 to 6) of the automatic creation: loads its window with
  // `services` (a prompter that must never be asked), presses its controls in
  // code and unloads it; the window opens no other window. Returns false when
  // the program has no replay for the step. Exceptions of the window pass through.
  virtual bool ReplayStep(int /*step*/, const platform::Services& /*services*/) { return false; }
};

}  // namespace varmodata
