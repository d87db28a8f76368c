// A wizard host for the step window tests: opens nothing and logs, in order,
// what the window asked of the program around it: "step<N>" for the window of
// step N, "help", "start" for a fresh start screen and "end".
#pragma once

#include <string>
#include <vector>

#include "step_frame/host.h"

namespace test_support {

class RecordingHost : public varmodata::WizardHost {
 public:
  std::vector<std::string> led;
  void OpenStep(int step) override { led.push_back("step" + std::to_string(step)); }
  void OpenHelp(QWidget*) override { led.push_back("help"); }
  void RestartStartScreen() override { led.push_back("start"); }
  void End() override { led.push_back("end"); }
};

}  // namespace test_support
