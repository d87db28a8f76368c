// A state folder built in code, loaded, run to its end with the fire model and
// repeated through the countdown: the loader, the conditions, the run control
// and the fire model together.
#include <gtest/gtest.h>

#include "platform/files.h"
#include "simulator/fire/fire_engine.h"
#include "simulator/scenario/condition_file.h"
#include "simulator/scenario/conditions.h"
#include "simulator/scenario/loader.h"
#include "simulator/scenario/run_control.h"
#include "tests/simulator/ui/prompted.h"
#include "tests/support/run_to_end.h"
#include "tests/support/sim_fixture.h"

namespace simulator {
namespace {

namespace fs = std::filesystem;
using platform::MsgResult;

TEST(EndToEnd, LoadRunAndRepeat) {
  sim_fixture::TempFolder folder;
  sim_fixture::StateFolderBuilder builder(folder.Path());
  builder.WriteNetwork = false;
  const fs::path status = builder.Write();

  Model model;
  platform::ScriptedPrompter prompter;
  prompter.Expect("出火点を指定", MsgResult::OK);
  ASSERT_EQ(LoadDataFolder(model, status, prompter).Code, kLoadOk);
  ChooseEndTime(model, "1.0");
  model.FireStarts = {FireStart{}, FireStart{1, "A", 1, 1, "A", 0}};
  model.RepeatRun = kTrue;

  FireEngine engine;
  FireMinuteHooks hooks;
  int displays = 0;
  hooks.DisplayMinute.Add(simulator::MinuteListeners::kDisplaySlot, "test", [&displays](Model&) { ++displays; });
  InstallFireHooks(hooks, engine);
  int reloads = 0;
  PromptedRun run(model, prompter, hooks, [&](Model& m) {
    ++reloads;
    return LoadDataFolder(m, m.StatusFilePath, prompter).Succeeded();
  });

  run.PressStart();
  const int ticks = test_support::RunToEnd([&] { return RunTimerOn(model); }, [&] { run.Tick(); }, 1000);
  EXPECT_EQ(ticks, 61);
  EXPECT_EQ(displays, 61);
  EXPECT_EQ(model.MeshFireStates(1, 1), 9) << "the fire-start cell has burnt out";
  EXPECT_EQ(model.BuildingClass[1], "D");
  EXPECT_EQ(model.BuildingClass[2], "B");
  EXPECT_EQ(model.MeshFireStates(2, 1), 0) << "a fire-resistant cell does not catch fire";
  EXPECT_TRUE(engine.Errors().empty());
  EXPECT_EQ(platform::CountLinesAtEnd(builder.StateFolder() / "Output" / "延焼面積.csv"), 4 + 61 + 1);

  // The countdown reloads the folder with the repeat copy and starts again.
  ASSERT_TRUE(CountdownTimerOn(model));
  for (int k = 0; k < 10; ++k) run.CountdownTick();
  EXPECT_EQ(reloads, 1);
  EXPECT_TRUE(RunTimerOn(model));
  EXPECT_EQ(model.FireStartCount(), 1);
  EXPECT_EQ(model.BlockClass[1], "C2");
  EXPECT_EQ(model.BuildingClass[1], "A") << "the reload restored the classes";
  EXPECT_EQ(model.EndMinutes, 60);
  EXPECT_EQ(model.RepeatRun, kTrue);
  prompter.ExpectNoMore();
}

}  // namespace
}  // namespace simulator
