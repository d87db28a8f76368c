// The run control of the simulator's main window.
#include "simulator/ui/run_view.h"

#include "platform/files/files.h"
#include "simulator/evacuation/evacuee_movement.h"
#include "simulator/fire/results.h"
#include "simulator/ui/map_view.h"
#include "simulator/ui/prompts.h"
#include "simulator/view/snapshots.h"

namespace varmo {

RunView::RunView(simulator::Model& model, platform::Prompter& prompter, QTimer& timer1, QTimer& timer2)
    : model_(model), prompter_(prompter), timer1_(timer1), timer2_(timer2), engine_([this](const std::string& error) {
        prompter_.MsgBox("計算結果を保存できません！\r\n" + platform::Sentence(error), platform::MsgButtons::OK,
                         platform::MsgIcon::Exclamation, "注意！");
      }) {}

RunView::~RunView() = default;

void RunView::Bind(MapView& map, Hooks hooks) {
  hooks_ = std::move(hooks);
  simulator::FireMinuteHooks minute;
  simulator::InstallFireHooks(minute, engine_);
  simulator::InstallEvacuationHooks(minute);
  using simulator::MinuteListeners;
  MapView* m = &map;
  minute.DisplayMinute.Add(MinuteListeners::kDisplaySlot, "window display", [this, m](simulator::Model&) {
    hooks_.present();
    m->DrawPicture(true);
  });
  minute.DisplayMinute.Add(MinuteListeners::kSnapshotSlot, "window snapshot", [m](simulator::Model& model) {
    // The first display of a run is that of minute 0.
    if (model.ElapsedMinutes == 0) m->NewRun();
    if (model.SaveImages) m->SaveSnapshot(model.ElapsedMinutes);
  });
  minute.RefreshMap.Add(MinuteListeners::kDisplaySlot, "window", [m](simulator::Model&) { m->RepaintPictures(); });
  minute.Redraw.Add(MinuteListeners::kDisplaySlot, "window", [this, m](simulator::Model&) {
    hooks_.present();
    m->DrawPicture();
  });
  minute.EvacueeResults.Add(MinuteListeners::kDisplaySlot, "window",
                            [this](simulator::Model&) { ShowEvacueeResults(); });
  minute.EndSnapshot.Add(MinuteListeners::kSnapshotSlot, "window", [m](simulator::Model&) { m->SaveEndSnapshot(); });
  run_ = std::make_unique<simulator::RunControl>(model_, std::move(minute), [this](simulator::Model& model) {
    if (model.StatusFilePath.empty()) return false;
    return hooks_.reload(model.StatusFilePath);
  });
}

void RunView::SyncTimers() {
  if (simulator::RunTimerOn(model_)) {
    // Setting the interval of a running timer restarts it: only a new interval is set.
    if (timer1_.interval() != model_.RunTimerInterval) timer1_.setInterval(model_.RunTimerInterval);
    if (!timer1_.isActive()) timer1_.start();
  } else {
    timer1_.stop();
  }
  if (simulator::CountdownTimerOn(model_)) {
    if (!timer2_.isActive()) timer2_.start(1000);
  } else {
    timer2_.stop();
  }
}

void RunView::PressStart() {
  if (!hooks_.dataShown()) return;
  Settle(prompter_, *run_, run_->PressStart());
  hooks_.present();
  SyncTimers();
}

void RunView::PressPause() {
  Settle(prompter_, *run_, run_->PressPause());
  hooks_.present();
  SyncTimers();
}

void RunView::StopRepeat() {
  run_->StopRepeat();
  hooks_.present();
  SyncTimers();
}

void RunView::ToggleRepeat() {
  run_->ToggleRepeat();
  hooks_.present();
}

void RunView::RunTick() {
  // A box shown inside a tick (a result file that cannot be written) runs the
  // event loop, where the timers go on firing: those ticks wait for this one.
  if (ticking_) return;
  const simulator::RunPhase before = model_.Phase;
  ticking_ = true;
  run_->Tick();
  ticking_ = false;
  // The end of a run changes the buttons; the displays present themselves.
  if (model_.Phase != before) hooks_.present();
  SyncTimers();
}

void RunView::CountdownTick() {
  if (ticking_) return;
  ticking_ = true;
  Settle(prompter_, *run_, run_->CountdownTick());
  ticking_ = false;
  hooks_.present();
  SyncTimers();
}

void RunView::ShowEvacueeResults() {
  // The run has ended: its timer stops and the buttons show it (the pause
  // button disabled) before the result boxes come.
  hooks_.present();
  SyncTimers();
  for (std::int32_t i = 1; i <= model_.EvacueeCount() && static_cast<std::size_t>(i) < model_.Evacuees.size(); ++i)
    prompter_.MsgBox(simulator::EvacueeResultMessage(model_.Evacuees[static_cast<std::size_t>(i)], i),
                     platform::MsgButtons::OK, platform::MsgIcon::Information, "結果");
}

}  // namespace varmo
