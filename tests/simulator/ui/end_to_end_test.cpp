// A state folder built in code, loaded, run to its end with the fire model and
// repeated through the countdown: the loader, the conditions, the run control
// and the fire model together.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/files/files.h"
#include "simulator/fire/fire_engine.h"
#include "simulator/scenario/condition_file.h"
#include "simulator/scenario/conditions.h"
#include "simulator/scenario/loader.h"
#include "simulator/scenario/run_control.h"
#include "simulator/view/map_clicks.h"
#include "tests/simulator/ui/prompted.h"
#include "tests/support/number_sweep.h"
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

// Every number of the first row of every data file of a state, changed to an
// extreme value one at a time: the load refuses the file naming its
// row and column, or takes it and a run over the district goes its first
// minutes with a fire start where a user would click one (the sanitizer
// build checks every cast and every index on the way).
TEST(EndToEnd, EveryNumberAtAnExtremeIsRefusedAtItsRowAndColumnOrLoadedAndRun) {
  sim_fixture::TempFolder folder;
  sim_fixture::StateFolderBuilder builder(folder.Path());
  const fs::path status = builder.Write();
  std::vector<std::string> files{std::string(common::kStatusFileName)};
  for (int code : {1, 2, 3, 4, 5, 6, 7, 8, 11, 12, 13})
    files.emplace_back(common::DataFileName(common::ToDataFileCode(code)));
  int refused = 0, run = 0;
  for (const std::string& name : files) {
    const fs::path path = builder.StateFolder() / name;
    if (!fs::exists(path)) continue;  // "避難.csv": the builder writes no evacuee points
    const std::string pristine = platform::ReadWholeFile(path);
    for (const test_support::NumberChange& c : test_support::NumberChanges(pristine, 1)) {
      SCOPED_TRACE(name + " row " + std::to_string(c.row) + " " + c.column + " = " + c.text);
      std::ofstream(path, std::ios::binary | std::ios::trunc) << c.bytes;
      Model model;
      const LoadResult loaded = LoadDataFolder(model, status);
      ASSERT_FALSE(loaded.Ask);
      // Whatever names the file (the failure, or the notice of a network file
      // the load goes on without) names the row and the column: the failure
      // on lines set in by a full-width blank, the notice at the margin.
      const std::string row =
          std::to_string(c.line) + "行目（データ" + std::to_string(c.row) + "件目）、列「" + c.column + "」: ";
      const std::string where = loaded.Succeeded() ? "\r\n" + platform::PathText(path) + "\r\n" + row
                                                   : "\r\n　" + platform::PathText(path) + "\r\n　" + row;
      bool named = false;
      for (const Notice& n : loaded.Notices) {
        if (n.Text.find(platform::PathText(path)) == std::string::npos) continue;
        named = true;
        EXPECT_NE(n.Text.find(where), std::string::npos) << n.Text;
      }
      if (!loaded.Succeeded()) {
        EXPECT_TRUE(named);
        ++refused;
        continue;
      }
      if (named) ++refused;
      MapSelection selection;
      MapClick(model, selection, common::ClassColour::A, 10, 10);
      FireEngine engine;
      FireMinuteHooks hooks;
      InstallFireHooks(hooks, engine);
      RunControl control(model, hooks);
      const Outcome started = control.PressStart();
      if (started.Ask) (void)control.Answer(Reply::Yes);
      for (int tick = 0; tick < 12 && RunTimerOn(model); ++tick) control.Tick();
      ++run;
    }
    std::ofstream(path, std::ios::binary | std::ios::trunc) << pristine;
  }
  EXPECT_GT(refused, 0);
  EXPECT_GT(run, 0);
}

}  // namespace
}  // namespace simulator
