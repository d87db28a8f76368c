// From a drawn district to a fire: the sample generator draws a small district
// and its outlines, the mesh estimation, the division and the block links make
// the state folder, the simulator loads it and burns 60 minutes from one fire
// start.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "common/geometry.h"
#include "platform/files/files.h"
#include "platform/services/prompter.h"
#include "simulator/fire/fire_engine.h"
#include "simulator/scenario/conditions.h"
#include "simulator/scenario/loader.h"
#include "simulator/scenario/run_control.h"
#include "simulator/ui/prompts.h"
#include "store/data_files.h"
#include "tests/simulator/ui/prompted.h"
#include "tests/support/run_to_end.h"
#include "tests/support/temp_folder.h"
#include "tools/sample_district.h"

namespace {

namespace fs = std::filesystem;

using test_support::TempFolder;

// Drives the sample generator, the simulator's loader and a 60-minute fire run end to end, on one
// temporary folder.
TEST(DistrictToFire, GeneratedDistrictLoadsAndBurnsBeyondItsStartBuilding) {
  TempFolder base;
  tools::SampleOptions options;
  options.width = 480;
  options.height = 360;
  options.buildings = 120;
  options.dataName = "E2E";
  const tools::SampleReport report = tools::MakeSampleDistrict(base.Path(), options);
  // Fewer buildings than the 120 requested are accepted, as long as more than 60 were drawn.
  ASSERT_GT(report.buildings, 60);
  EXPECT_EQ(report.divisionFaults, 0);
  EXPECT_EQ(report.overflowedCells, 0);
  // Data file codes 0 to 6 must each have a file in the state folder before loading.
  for (int code : {0, 1, 2, 3, 4, 5, 6})
    EXPECT_TRUE(fs::exists(store::DataFilePath(report.stateFolder, common::ToDataFileCode(code)))) << code;

  simulator::Model model;
  platform::ScriptedPrompter prompter;
  // The scripted prompter expects the fire-start prompt and answers it with OK.
  prompter.Expect("出火点を指定", platform::MsgResult::OK);
  const simulator::LoadResult loaded = varmo::LoadDataFolder(
      model, store::DataFilePath(report.stateFolder, common::DataFileCode::File_Status), prompter);
  ASSERT_TRUE(loaded.Succeeded()) << loaded.Code;
  EXPECT_EQ(model.BuildingCount, report.buildings);
  EXPECT_EQ(model.BlockCount, report.blocks);

  // Fire start: the first block of the wood building nearest the middle.
  std::int32_t start = 0;
  // Picks the A or L block whose first vertex is nearest the picture's middle (240, 180) by
  // squared distance. Ties keep the earlier block.
  double best = 1e18;
  for (std::int32_t b = 1; b <= model.BlockCount; ++b) {
    const std::string& cls = model.BuildingClass[model.BlockBuildingNo[b]];
    if (cls != "A" && cls != "L") continue;
    const double dx = model.BlockX[b][1] - options.width / 2.0, dy = model.BlockY[b][1] - options.height / 2.0;
    if (dx * dx + dy * dy < best) best = dx * dx + dy * dy, start = b;
  }
  ASSERT_GT(start, 0);
  std::int32_t cellI = 0, cellJ = 0;
  // The cellI == 0 conditions end every loop at the first cell slot that holds the start block.
  for (std::int32_t i = 1; i <= model.MeshColumns && cellI == 0; ++i)
    for (std::int32_t j = 1; j <= model.MeshRows && cellI == 0; ++j)
      for (int s = 1; s <= common::kCellBlockSlots; ++s)
        if (model.MeshBlocks[common::CellNo(i, j, model.MeshRows)][s] == start) cellI = i, cellJ = j;
  ASSERT_GT(cellI, 0) << "the fire-start block is registered in a cell";
  const std::int32_t startBuilding = model.BlockBuildingNo[start];

  // An end time of "1.0" gives a 60-minute run, which takes 61 ticks (minutes 0 to 60).
  simulator::ChooseEndTime(model, "1.0");
  // Fire starts are 1-based, so slot 0 holds an empty entry.
  model.FireStarts = {simulator::FireStart{}, simulator::FireStart{start, model.BlockClass[start], cellI, cellJ,
                                                                   model.MeshClass(cellI, cellJ), 0}};

  simulator::FireEngine engine;
  simulator::FireMinuteHooks hooks;
  simulator::InstallFireHooks(hooks, engine);
  simulator::PromptedRun run(model, prompter, hooks);
  run.PressStart();
  // The 1000-tick cap stops the test from hanging if the run timer never turns off.
  const int ticks = test_support::RunToEnd([&] { return RunTimerOn(model); }, [&] { run.Tick(); }, 1000);
  EXPECT_EQ(ticks, 61);
  EXPECT_TRUE(engine.Errors().empty());

  std::set<std::int32_t> burning;
  // Buildings with any block in class C, D or C2 count as reached by the fire.
  for (std::int32_t b = 1; b <= model.BlockCount; ++b)
    if (model.BlockClass[b] == "C" || model.BlockClass[b] == "D" || model.BlockClass[b] == "C2")
      burning.insert(model.BlockBuildingNo[b]);
  EXPECT_TRUE(burning.count(startBuilding));
  EXPECT_GT(burning.size(), 1u) << "the fire spread beyond its start building";

  const fs::path result = report.stateFolder / "Output" / "延焼面積.csv";
  ASSERT_TRUE(fs::exists(result));
  // The result file holds four header lines, one line per tick (61) and one more line.
  EXPECT_EQ(platform::CountLinesAtEnd(result), 4 + 61 + 1);  // header lines, one line a minute
}

}  // namespace
