/*
 * Hosts the wizard's windows: factories keyed by step number make each step window, which is shown
 * modally through the navigator over the current start screen. OpenStep chains the steps in one
 * loop, and each window asks for its successor just before it closes. Every shown window is
 * tracked in open_, so RestartStartScreen and End can close them. Both set flags that stop the
 * step loop and quit Run's event loop, which then loads a fresh Form1 or returns.
 */
#include "wizard/ui/program.h"

#include <QEventLoop>
#include <string>

#include "platform/system/memory.h"
#include "wizard/ui/background_step.h"
#include "wizard/ui/help_window.h"
#include "wizard/ui/start_screen.h"

namespace varmodata {

// Each factory runs Form_Load before handing the window back, so the window is loaded before it is
// shown.
Program::Program(store::DataStore& store, const platform::Services& services, std::function<void()> terminator)
    : store_(store), services_(services), terminator_(std::move(terminator)) {
  RegisterStep(2,
               [](store::DataStore& s, const platform::Services& services, WizardHost& host,
                  QWidget* owner) -> std::unique_ptr<QWidget> {
                 auto window = std::make_unique<Form2>(s, services, host, owner);
                 window->Form_Load();
                 return window;
               });
  RegisterStep(9,
               [](store::DataStore& s, const platform::Services& services, WizardHost& host,
                  QWidget* owner) -> std::unique_ptr<QWidget> {
                 auto window = std::make_unique<Form9>(s, services, host, owner);
                 window->Form_Load();
                 return window;
               });
}

Program::~Program() = default;

void Program::RegisterStep(int step, StepFactory factory) { factories_[step] = std::move(factory); }

void Program::RegisterReplay(int step, StepPress press) { presses_[step] = std::move(press); }

namespace {

// The host of a replayed window: it opens no next step and no help window,
// and neither restarts nor ends the program.
class ReplayHost : public WizardHost {
 public:
  void OpenStep(int) override {}
  void OpenHelp(QWidget*) override {}
  void RestartStartScreen() override {}
  void End() override {}
};

}  // namespace

// Builds the step window with a ReplayHost, so whatever the window asks of its host is dropped,
// then lets the registered press drive its controls; the window is destroyed on return. Returns
// false, with nothing made, when the step has no press or no factory.
bool Program::ReplayStep(int step, const platform::Services& services) {
  if (!HasReplay(step)) return false;
  ReplayHost host;
  std::unique_ptr<QWidget> window = factories_[step](store_, services, host, start_);
  presses_[step](*window, store_);
  return true;
}

void Program::OpenStep(int step) {
  pendingStep_ = step;
  if (inStepLoop_) return;  // the loop below opens it once the calling window has closed
  inStepLoop_ = true;
  // Example: Form1 calls OpenStep(2) and this loop shows Form2; Form2 calls OpenStep(3) and
  // closes, ShowModal returns, and the next pass shows step 3.
  while (pendingStep_ && !restart_ && !ended_) {
    int next = *pendingStep_;
    pendingStep_.reset();
    auto factory = factories_.find(next);
    if (factory == factories_.end()) {
      services_.prompter.MsgBox(
          "　Step" + std::to_string(next) + " のデータ作成画面は、このプログラムではまだ使えません。",
          platform::MsgButtons::OK, platform::MsgIcon::Exclamation, "注意！");
      break;
    }
    const std::string name = next == 9 ? "Form9" : "Form" + std::to_string(next);
    std::size_t depth = open_.size();
    services_.navigator.ShowModal(
        name,
        [&]() -> std::unique_ptr<QWidget> {
          std::unique_ptr<QWidget> window = factory->second(store_, services_, *this, start_);
          open_.push_back(window.get());
          // The window has read its tables and picture in place of the ones
          // before (of this data set or of the one opened before it).
          platform::GiveBackFreedMemory();
          return window;
        },
        start_);
    // Forgets every pointer pushed during this show, the window's own and any nested ones, so
    // open_ matches the windows still shown.
    open_.resize(depth);
    // The window has closed with its pictures.
    platform::GiveBackFreedMemory();
  }
  pendingStep_.reset();
  inStepLoop_ = false;
}

void Program::OpenHelp(QWidget* owner) {
  if (ended_ || restart_) return;
  std::size_t depth = open_.size();
  services_.navigator.ShowModal(
      "Form9",
      [&]() -> std::unique_ptr<QWidget> {
        auto window = std::make_unique<Form9>(store_, services_, *this, owner != nullptr ? owner : start_);
        window->Form_Load();
        open_.push_back(window.get());
        return window;
      },
      owner != nullptr ? owner : start_);
  open_.resize(depth);
}

void Program::CloseOpenWindows() {
  // Innermost first; a QPointer whose window is already gone reads null and is skipped.
  for (auto it = open_.rbegin(); it != open_.rend(); ++it) {
    if (*it) services_.navigator.Close(*it);
  }
}

void Program::RestartStartScreen() {
  restart_ = true;
  CloseOpenWindows();
  if (loop_ != nullptr) loop_->quit();
}

// Runs once: later calls return at once, so only the first call reaches the terminator.
void Program::End() {
  if (ended_) return;
  ended_ = true;
  CloseOpenWindows();
  if (start_ != nullptr) start_->hide();
  if (loop_ != nullptr) loop_->quit();
  if (terminator_) terminator_();
}

Form1* Program::LoadStartScreen() {
  restart_ = false;
  // start_ is set before Form_Load because the load may open windows owned by the start screen;
  // the load may also restart or end, which Run checks.
  start_ = nullptr;
  startScreen_ = std::make_unique<Form1>(store_, services_, *this);
  start_ = startScreen_.get();
  start_->Form_Load();
  return start_;
}

int Program::Run() {
  while (!ended_) {
    Form1* start = LoadStartScreen();
    if (!ended_ && !restart_) {
      start->show();
      QEventLoop loop;
      loop_ = &loop;
      loop.exec();
      loop_ = nullptr;
      // The loop also ends when the application quits; without a restart the run is over.
      if (!restart_) ended_ = true;
    }
  }
  start_ = nullptr;
  startScreen_.reset();
  return 0;
}

}  // namespace varmodata
