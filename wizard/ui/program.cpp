#include "wizard/ui/program.h"

#include <QCoreApplication>
#include <QDialog>
#include <QEventLoop>
#include <string>

#include "platform/prompter.h"
#include "wizard/ui/background_step.h"
#include "wizard/ui/help_window.h"
#include "wizard/ui/start_screen.h"

namespace varmodata {

Program::Program(store::DataStore& store, platform::Prompter& prompter, platform::FileDialogs& dialogs,
                 const platform::ProgramFolder& programFolder, std::function<void()> terminator)
    : store_(store),
      services_{prompter, dialogs, programFolder, *this,
                [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }},
      terminator_(std::move(terminator)) {
  runModal = [](QDialog& window) { window.exec(); };
  RegisterStep(2, [](store::DataStore& s, Services& services, QWidget* owner) -> std::unique_ptr<QDialog> {
    auto window = std::make_unique<Form2>(s, services, owner);
    window->Form_Load();
    return window;
  });
  RegisterStep(9, [](store::DataStore& s, Services& services, QWidget* owner) -> std::unique_ptr<QDialog> {
    auto window = std::make_unique<Form9>(s, services, owner);
    window->Form_Load();
    return window;
  });
}

Program::~Program() = default;

void Program::RegisterStep(int step, StepFactory factory) { factories_[step] = std::move(factory); }

void Program::RunWindow(QDialog& window) {
  open_.push_back(&window);
  runModal(window);
  open_.pop_back();
}

void Program::OpenStep(int step) {
  pendingStep_ = step;
  if (inStepLoop_) return;  // the loop below opens it once the calling window has closed
  inStepLoop_ = true;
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
    std::unique_ptr<QDialog> window = factory->second(store_, services_, start_);
    if (!window) continue;  // it closed while opening (another window may be pending)
    RunWindow(*window);
  }
  pendingStep_.reset();
  inStepLoop_ = false;
}

void Program::OpenHelp(QWidget* owner) {
  if (ended_ || restart_) return;
  Form9 help(store_, services_, owner != nullptr ? owner : start_);
  help.Form_Load();
  RunWindow(help);
}

void Program::RestartStartScreen() {
  restart_ = true;
  for (auto& window : open_) {
    if (window) window->reject();
  }
  if (loop_ != nullptr) loop_->quit();
}

void Program::End() {
  if (ended_) return;
  ended_ = true;
  for (auto& window : open_) {
    if (window) window->reject();
  }
  if (start_ != nullptr) start_->hide();
  if (loop_ != nullptr) loop_->quit();
  if (terminator_) terminator_();
}

Form1* Program::LoadStartScreen() {
  restart_ = false;
  start_ = nullptr;
  startScreen_ = std::make_unique<Form1>(store_, services_);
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
    }
  }
  start_ = nullptr;
  startScreen_.reset();
  return 0;
}

}  // namespace varmodata
