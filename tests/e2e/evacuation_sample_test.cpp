// Evacuation on the sample district: the generator writes its street network,
// the simulator loads it and offers the evacuation, an evacuee is placed in a
// building by clicks, walks its route to an exit on the border while the fire
// burns at the other end of the district, and the run reports it safe.
#include <gtest/gtest.h>

#include <unistd.h>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>

#include "common/geometry.h"
#include "platform/services/prompter.h"
#include "simulator/evacuation/evacuation.h"
#include "simulator/evacuation/evacuee_movement.h"
#include "simulator/fire/fire_engine.h"
#include "simulator/scenario/conditions.h"
#include "simulator/scenario/evacuee_records.h"
#include "simulator/scenario/loader.h"
#include "simulator/scenario/run_control.h"
#include "simulator/ui/prompts.h"
#include "simulator/view/map_hit_tests.h"
#include "simulator/view/map_render.h"
#include "simulator/view/snapshots.h"
#include "store/data_files.h"
#include "tests/simulator/ui/prompted.h"
#include "tests/support/run_to_end.h"
#include "tests/support/temp_folder.h"
#include "tools/sample_district.h"

namespace {

namespace fs = std::filesystem;
using platform::MsgResult;

using test_support::TempFolder;

class OkPrompter : public platform::Prompter {
 public:
  MsgResult MsgBox(const std::string&, platform::MsgButtons, platform::MsgIcon, const std::string&) override {
    return MsgResult::OK;
  }
  std::optional<std::string> InputBox(const std::string&, const std::string&, const std::string&) override {
    return std::nullopt;
  }
};

std::size_t Z(std::int32_t k) { return static_cast<std::size_t>(k); }

TEST(EvacuationSample, AnEvacueeWalksToAnExitWhileTheFireBurnsElsewhere) {
  TempFolder base;
  tools::SampleOptions options;
  options.width = 480;
  options.height = 360;
  options.buildings = 120;
  options.dataName = "Evac";
  options.roadNetwork = true;
  const tools::SampleReport report = tools::MakeSampleDistrict(base.Path(), options);
  ASSERT_GT(report.intersections, 4);

  simulator::Model model;
  platform::ScriptedPrompter prompter;
  prompter.Expect("出火点を指定", MsgResult::OK);
  ASSERT_TRUE(
      varmo::LoadDataFolder(model, store::DataFilePath(report.stateFolder, common::DataFileCode::File_Status), prompter)
          .Succeeded());
  ASSERT_TRUE(model.NetworkAvailable);
  EXPECT_EQ(model.SimulationType, simulator::kFireAndChosen);
  ASSERT_EQ(model.IntersectionCount(), report.intersections);
  ASSERT_EQ(model.RoadCount(), report.roads);
  // Roads run along the streets (level or upright); exits are exactly the border crossings.
  for (std::int32_t r = 1; r <= model.RoadCount(); ++r) {
    const auto& a = model.Intersections[Z(model.Roads[Z(r)].StartNode)];
    const auto& b = model.Intersections[Z(model.Roads[Z(r)].EndNode)];
    EXPECT_TRUE(a.X == b.X || a.Y == b.Y) << "road " << r;
  }
  for (std::int32_t j = 1; j <= model.IntersectionCount(); ++j) {
    const auto& n = model.Intersections[Z(j)];
    const bool border = n.X == 0 || n.Y == 0 || n.X == options.width - 1 || n.Y == options.height - 1;
    EXPECT_EQ(simulator::LeavesArea(model, j), border) << j;
    EXPECT_FALSE(n.RoadList.empty());
  }

  // Fire start: the first block of the easternmost building; the wind blows from the west.
  std::int32_t fire = 1;
  for (std::int32_t b = 1; b <= model.BlockCount; ++b)
    if (model.BlockX[Z(b)][1] > model.BlockX[Z(fire)][1]) fire = b;
  const common::Cell cell =
      common::CellAtPixel(model.BlockX[Z(fire)][1] + 1, model.BlockY[Z(fire)][1] + 1, simulator::CellSidePixels(model));
  simulator::ChooseEndTime(model, "1.0");
  model.FireStarts = {simulator::FireStart{}, simulator::FireStart{fire, model.BlockClass[Z(fire)], cell.I, cell.J,
                                                                   model.MeshClass(cell.I, cell.J), 0}};

  simulator::FireEngine engine;
  simulator::FireMinuteHooks hooks;
  simulator::InstallFireHooks(hooks, engine);
  simulator::InstallEvacuationHooks(hooks);
  // A repeated run reloads the state folder (the loader's own greeting is not looked at here).
  const fs::path status = store::DataFilePath(report.stateFolder, common::DataFileCode::File_Status);
  simulator::PromptedRun run(model, prompter, hooks, [&status](simulator::Model& m) {
    OkPrompter quiet;
    return varmo::LoadDataFolder(m, status, quiet).Succeeded();
  });
  simulator::EvacueeEditor editor(model);
  editor.ResetAfterLoad();
  prompter.Expect("避難者を設定する建物をクリック", MsgResult::OK);
  run.PressStart();  // "次へ"
  ASSERT_EQ(model.SimState, simulator::SimStage::PickBuilding);

  // The westernmost building of the middle third.
  std::int32_t home = 0;
  double homeX = 1e9;
  for (std::int32_t b = 1; b <= model.BuildingCount; ++b) {
    double x = 0, y = 0;
    simulator::BuildingCentre(model, b, x, y);
    if (y > options.height / 3.0 && y < options.height * 2 / 3.0 && x < homeX &&
        simulator::BuildingAt(model, x, y) == b)
      home = b, homeX = x;
  }
  ASSERT_GT(home, 0);
  double hx = 0, hy = 0;
  simulator::BuildingCentre(model, home, hx, hy);
  prompter.Expect("次に向かう交差点", MsgResult::OK);
  ASSERT_EQ(varmo::Settle(prompter, editor, editor.MouseDown(common::Rgb{128, 128, 128}, hx, hy)),
            simulator::EvacueeEvent::Changed);

  // Clicks on intersections: first the western end of the start's road, then westwards to the border.
  const auto click = [&](std::int32_t j) {
    const auto& n = model.Intersections[Z(j)];
    return varmo::Settle(prompter, editor, editor.MouseDown(simulator::kIntersectionColour, n.X, n.Y));
  };
  const common::RoadRow start = model.Roads[Z(editor.Current()->Route[1].Road)];
  std::int32_t at = model.Intersections[Z(start.StartNode)].X <= model.Intersections[Z(start.EndNode)].X
                        ? start.StartNode
                        : start.EndNode;
  for (int guard = 0; guard < 50; ++guard) {
    if (simulator::LeavesArea(model, at))
      prompter.Expect("経路選択を終了しますか？", MsgResult::Yes).Expect("設定を保存して下さい", MsgResult::OK);
    ASSERT_EQ(click(at), simulator::EvacueeEvent::Changed);
    if (model.SimState == simulator::SimStage::RouteToOutside) break;
    std::int32_t next = at;
    for (std::int32_t r : model.Intersections[Z(at)].RoadList) {
      const std::int32_t other =
          model.Roads[Z(r)].StartNode == at ? model.Roads[Z(r)].EndNode : model.Roads[Z(r)].StartNode;
      if (model.Intersections[Z(other)].X < model.Intersections[Z(next)].X) next = other;
    }
    if (next == at) {  // on the western border but not at an exit: go north
      for (std::int32_t r : model.Intersections[Z(at)].RoadList) {
        const std::int32_t other =
            model.Roads[Z(r)].StartNode == at ? model.Roads[Z(r)].EndNode : model.Roads[Z(r)].StartNode;
        if (model.Intersections[Z(other)].Y < model.Intersections[Z(next)].Y) next = other;
      }
    }
    at = next;
  }
  ASSERT_EQ(model.SimState, simulator::SimStage::RouteToOutside);
  editor.Panel().Speed = "4";
  editor.Panel().StartMinute = 1;
  prompter.Expect("保存が完了", MsgResult::OK);
  varmo::Settle(prompter, editor, {editor.Save()});
  ASSERT_EQ(model.EvacueeCount(), 1);
  const simulator::Evacuee saved = model.Evacuees[1];
  EXPECT_GT(saved.RouteLengthM, 0);

  // The hand-over file for repeated runs takes the route as it is.
  simulator::WriteEvacueeFile(model);
  simulator::Model copy = model;
  copy.Evacuees.clear();
  ASSERT_TRUE(varmo::ReadEvacueeFile(copy, prompter));
  EXPECT_EQ(copy.Evacuees[1], saved);

  run.PressStart();  // "開始"
  const auto running = [&] { return simulator::RunTimerOn(model); };
  const auto tick = [&] { run.Tick(); };
  EXPECT_EQ(test_support::RunToEnd(running, tick, 2000),
            2 + 59 * 12);  // one tick each while the minutes shown are 0, then twelve a minute
  const simulator::Evacuee& e = model.Evacuees[1];
  EXPECT_EQ(e.Safe, -1);
  EXPECT_EQ(e.RouteIndex, e.RouteLast);
  EXPECT_EQ(e.X, e.Route[Z(e.RouteLast)].X);
  EXPECT_EQ(e.Y, e.Route[Z(e.RouteLast)].Y);
  EXPECT_EQ(e.X, 0);  // on the western border
  const auto minutes = static_cast<long>(std::nearbyint(saved.RouteLengthM / (4 / 3.6) / 60));
  EXPECT_EQ(simulator::EvacueeResultMessage(e, 1),
            "避難者番号 1\r\n：避難開始時刻 1 分後\r\n：避難にかかった時間 " + std::to_string(minutes) + " 分");
  EXPECT_TRUE(engine.Errors().empty());

  // Repeated: the run after the countdown takes the evacuee back from the hand-over file, at its start.
  model.RepeatRun = simulator::kTrue;
  model.Phase = simulator::RunPhase::FireSettings;
  model.DisplayedMinute = 0;
  model.Evacuees[1] = saved;
  run.PressStart();  // placement: the evacuee is there already, so no request to place one
  run.PressStart();  // the run, writing the hand-over file
  ASSERT_TRUE(simulator::RunTimerOn(model));
  test_support::RunToEnd(running, tick, 2000);
  for (int k = 0; k < 30 && !simulator::RunTimerOn(model); ++k) run.CountdownTick();
  ASSERT_TRUE(simulator::RunTimerOn(model)) << "the repeated run started again";
  ASSERT_EQ(model.EvacueeCount(), 1);
  EXPECT_EQ(model.Evacuees[1], saved);
  prompter.ExpectNoMore();
}

}  // namespace
