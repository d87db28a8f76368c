// What the window tools and the benchmarks need to drive the data program's
// step windows with nobody at the screen: a prompter that agrees to every
// question and a wizard host that opens nothing, so each window stands alone.
#pragma once

#include <optional>
#include <string>

#include "platform/services/prompter.h"
#include "step_frame/host.h"

namespace tools {

// Answers every question with OK or Yes, and every input box with its default text.
class AgreeingPrompter : public platform::Prompter {
 public:
  platform::MsgResult MsgBox(const std::string&, platform::MsgButtons buttons, platform::MsgIcon,
                             const std::string&) override {
    return buttons == platform::MsgButtons::YesNo || buttons == platform::MsgButtons::YesNoCancel
               ? platform::MsgResult::Yes
               : platform::MsgResult::OK;
  }
  std::optional<std::string> InputBox(const std::string&, const std::string&, const std::string& text) override {
    return text;
  }
};

// Opens nothing: each window is used on its own.
class QuietHost : public varmodata::WizardHost {
 public:
  void OpenStep(int) override {}
  void OpenHelp(QWidget*) override {}
  void RestartStartScreen() override {}
  void End() override {}
};

}  // namespace tools
