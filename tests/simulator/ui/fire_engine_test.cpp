// The fire model driven by the run controller: every tick runs the spread
// step, every displayed minute writes its result line after the window's own
// display.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/files/files.h"
#include "platform/services/prompter.h"
#include "platform/texts/text.h"
#include "simulator/fire/fire_engine.h"
#include "simulator/scenario/conditions.h"
#include "simulator/scenario/run_control.h"
#include "tests/simulator/ui/prompted.h"
#include "tests/support/run_to_end.h"
#include "tests/support/sim_fixture.h"

namespace {

namespace fs = std::filesystem;
using simulator::Model;

TEST(FireEngine, RunControllerDrivesAWholeRun) {
  sim_fixture::TempFolder folder;
  Model m;
  static_cast<common::DistrictTables&>(m) = sim_fixture::SmallDistrict();
  m.StateFolder = folder.Path();
  m.HasData = true;
  m.WindDirectionBox = simulator::kWest;
  m.WindSpeedBox = 6;
  simulator::ChooseEndTime(m, "1.0");
  simulator::ChooseUnitTime(m, "5");
  m.FireStarts = {simulator::FireStart{}, simulator::FireStart{1, "A", 1, 1, "A", 0}};
  m.SaveResults = true;

  std::vector<int> displayed;
  simulator::FireMinuteHooks hooks;
  hooks.DisplayMinute.Add(simulator::MinuteListeners::kDisplaySlot, "window", [&](Model& model) {
    displayed.push_back(model.ElapsedMinutes);
    // The window's display comes first: the line of this minute is not written yet.
    const fs::path file = folder.Path() / "Output" / fs::path(u8"延焼面積.csv");
    if (model.ElapsedMinutes > 0) {
      const std::string text = platform::ReadWholeFile(file);
      EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4 + model.ElapsedMinutes / 5);
    }
  });
  simulator::FireEngine engine;
  simulator::InstallFireHooks(hooks, engine);
  platform::ScriptedPrompter prompter;
  simulator::PromptedRun run(m, prompter, hooks);
  run.PressStart();
  const int ticks = test_support::RunToEnd([&] { return RunTimerOn(m); }, [&] { run.Tick(); }, 1000);
  EXPECT_EQ(ticks, 61);
  EXPECT_EQ(displayed.size(), 13u);
  EXPECT_TRUE(engine.Errors().empty());
  // The fire start's building burns from minute 1 on; its cell is burning or burnt.
  EXPECT_TRUE(m.BuildingClass[1] == "C" || m.BuildingClass[1] == "D");
  EXPECT_EQ(m.BuildingIgnitionMinute[1], 1);
  EXPECT_EQ(m.BuildingClass[2], "B") << "a fire-resistant building never burns by spread";
  EXPECT_GE(m.LastTally.MeshCount, 1);
  const std::string text =
      platform::Cp932ToUtf8(platform::ReadWholeFile(folder.Path() / "Output" / fs::path(u8"延焼面積.csv")));
  const std::string head = "\"終了時間(時間)\",\"単位時間(分)\"\r\n\"1\",\"1\"\r\n";
  EXPECT_EQ(text.substr(0, head.size()), head);
  EXPECT_NE(text.find("\r\n\"60\",\"西\",\"6\","), std::string::npos);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4 + 13);
}

TEST(FireEngine, ListenersRunOnceInTheirOrderHoweverTheyAreInstalled) {
  // The window's display, the snapshot and the engine installed in different
  // orders, some twice: every displayed minute is shown once, its snapshot
  // follows the display, and the result line of the minute comes after both,
  // once.
  enum Step { kEngine, kDisplay, kSnapshot };
  const std::vector<std::vector<Step>> orders = {
      {kEngine, kDisplay, kSnapshot},
      {kSnapshot, kDisplay, kEngine},
      {kEngine, kEngine, kDisplay, kSnapshot},
      {kDisplay, kEngine, kSnapshot, kDisplay, kEngine},
  };
  for (std::size_t o = 0; o < orders.size(); ++o) {
    SCOPED_TRACE(o);
    sim_fixture::TempFolder folder;
    Model m;
    static_cast<common::DistrictTables&>(m) = sim_fixture::SmallDistrict();
    m.StateFolder = folder.Path();
    m.HasData = true;
    simulator::ChooseEndTime(m, "1.0");
    simulator::ChooseUnitTime(m, "5");
    m.FireStarts = {simulator::FireStart{}, simulator::FireStart{1, "A", 1, 1, "A", 0}};
    m.SaveResults = true;
    const fs::path file = folder.Path() / "Output" / fs::path(u8"延焼面積.csv");
    auto lines = [&] {
      std::error_code ec;
      if (!fs::exists(file, ec)) return std::ptrdiff_t{0};
      const std::string text = platform::ReadWholeFile(file);
      return std::count(text.begin(), text.end(), '\n');
    };
    std::vector<std::string> events;
    simulator::FireEngine engine;
    simulator::FireMinuteHooks hooks;
    for (const Step step : orders[o]) {
      if (step == kEngine) simulator::InstallFireHooks(hooks, engine);
      if (step == kDisplay)
        hooks.DisplayMinute.Add(simulator::MinuteListeners::kDisplaySlot, "display", [&](Model& model) {
          events.push_back("display " + std::to_string(model.ElapsedMinutes) + " " + std::to_string(lines()));
        });
      if (step == kSnapshot)
        hooks.DisplayMinute.Add(simulator::MinuteListeners::kSnapshotSlot, "snapshot", [&](Model& model) {
          events.push_back("snapshot " + std::to_string(model.ElapsedMinutes) + " " + std::to_string(lines()));
        });
    }
    EXPECT_EQ(hooks.SpreadStep.Size(), 1u);
    EXPECT_EQ(hooks.DisplayMinute.Size(), 3u);
    platform::ScriptedPrompter prompter;
    simulator::PromptedRun run(m, prompter, hooks);
    run.PressStart();
    test_support::RunToEnd([&] { return RunTimerOn(m); }, [&] { run.Tick(); });
    std::vector<std::string> expected;
    for (int minute = 0; minute <= 60; minute += 5) {
      // Lines written before the line of the minute: none at minute 0, then
      // the four heading lines and one line per earlier display.
      const std::string before = std::to_string(minute == 0 ? 0 : 4 + minute / 5);
      expected.push_back("display " + std::to_string(minute) + " " + before);
      expected.push_back("snapshot " + std::to_string(minute) + " " + before);
    }
    EXPECT_EQ(events, expected);
    EXPECT_EQ(lines(), 4 + 13);
  }
}

}  // namespace
