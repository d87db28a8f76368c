// The data program around its windows: the start screen shown (and shown
// afresh), the step windows opened by step number through the navigator, the
// help window, and the program's end through one terminator.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/services/services.h"
#include "step_frame/host.h"
#include "store/data_store.h"

class QEventLoop;

namespace varmodata {

class Form1;

class Program : public WizardHost {
 public:
  // Makes (and loads) the window of one step, owned by the start screen `owner`.
  using StepFactory = std::function<std::unique_ptr<QWidget>(store::DataStore&, const platform::Services&, WizardHost&,
                                                             QWidget* owner)>;

  // `terminator` is called once when the program ends (End()); the program
  // passes its navigator's Quit, tests observe the call.
  Program(store::DataStore& store, const platform::Services& services, std::function<void()> terminator);
  ~Program() override;

  // Steps 2 (the background step) and 9 (the help window's final page) are
  // known from the start; the windows of steps 3 to 8 are registered here.
  void RegisterStep(int step, StepFactory factory);
  bool HasStep(int step) const { return factories_.count(step) != 0; }

  // Presses the controls of a loaded step window for the automatic creation
  // (the store gives the creation's choices, such as the mesh width).
  using StepPress = std::function<void(QWidget& window, const store::DataStore& store)>;
  // The steps 3 to 6 that the automatic creation can replay register here,
  // beside their window's factory.
  void RegisterReplay(int step, StepPress press);
  bool HasReplay(int step) const { return presses_.count(step) != 0 && HasStep(step); }

  // Shows the start screen, and again afresh whenever a window asks for it,
  // until the program ends. Returns 0.
  int Run();
  // One start of the start screen: a fresh Form1 and its load (which may open
  // windows through the navigator). Run() shows it afterwards.
  Form1* LoadStartScreen();

  Form1* StartScreen() const { return start_; }
  bool Ended() const { return ended_; }

  void OpenStep(int step) override;
  void OpenHelp(QWidget* owner) override;
  void RestartStartScreen() override;
  void End() override;
  bool ReplayStep(int step, const platform::Services& services) override;

 private:
  void CloseOpenWindows();

  store::DataStore& store_;
  platform::Services services_;
  std::function<void()> terminator_;
  std::map<int, StepFactory> factories_;
  std::map<int, StepPress> presses_;
  std::vector<QPointer<QWidget>> open_;  // the modal windows shown, innermost last
  std::optional<int> pendingStep_;
  bool inStepLoop_ = false;
  bool restart_ = false;
  bool ended_ = false;
  std::unique_ptr<Form1> startScreen_;
  Form1* start_ = nullptr;
  QEventLoop* loop_ = nullptr;
};

}  // namespace varmodata
