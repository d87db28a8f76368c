// The whole rebuild of an edited state: the files of a fixture rebuild against
// golden files, the loader and the data program's own steps on the result,
// refused names, failures that leave everything as it was, and a reused
// folder replaced whole.
//
// To regenerate the golden files after an intended change of output, run the
// test with VARMO_UPDATE_GOLDEN=1 in the environment and review the diff.
#include "data_change/rebuild.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>

#include "cores/block_links.h"
#include "mesh_division/finish.h"
#include "platform/files/file_set.h"
#include "platform/files/files.h"
#include "platform/services/prompter.h"
#include "simulator/fire/trees_shielding.h"
#include "simulator/scenario/loader.h"
#include "simulator/view/panel_state.h"
#include "store/data_files.h"
#include "store/table_files.h"
#include "tests/data_change/rebuild_fixture.h"
#include "tests/support/source_dir.h"

namespace data_change {
namespace {

namespace fs = std::filesystem;
using platform::MsgResult;
using rebuild_fixture::Listing;

const char* const kDone = "データ作成が完了しました！";
const char* const kOverwrite = "同じ名前のフォルダが存在します。上書きしますか？";

// The rebuild as the window runs it: the question asked and the messages
// shown with the prompter.
RebuildResult ChangeData(simulator::Model& model, const EditTables& edits, const std::string& stateName,
                         platform::Prompter& prompter, const RebuildHooks& hooks = {}) {
  RebuildResult result = data_change::ChangeData(model, edits, stateName, hooks);
  if (result.said.Ask)
    result = data_change::AnswerOverwrite(model, edits, stateName, platform::Ask(prompter, *result.said.Ask), hooks);
  platform::Show(prompter, result.said.Notices);
  return result;
}

void Put(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

class ChangeDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    loaded = rebuild_fixture::LoadedState(folder.Path());
    edits = rebuild_fixture::SessionEdits(loaded);
  }
  fs::path DataNameFolder() const { return folder.Path() / "Sample"; }
  fs::path StateFolder(const std::string& name) const { return DataNameFolder() / name; }

  sim_fixture::TempFolder folder;
  simulator::Model loaded;
  EditTables edits;
  platform::ScriptedPrompter prompter;
};

TEST_F(ChangeDataTest, FixtureRebuildMatchesGoldenFilesAndTheModelHoldsTheNewState) {
  ASSERT_EQ(loaded.BlockCount, 5);
  ASSERT_EQ(loaded.BlockBuildingNo[4], 3);
  std::vector<std::string> steps;
  RebuildHooks hooks;
  hooks.showStep = [&](const std::string& s) { steps.push_back(s); };
  prompter.Expect(kDone, MsgResult::OK);
  simulator::Model model = loaded;
  const RebuildResult r = ChangeData(model, edits, "変更1", prompter, hooks);
  ASSERT_EQ(r.outcome, RebuildOutcome::Done) << r.error;
  prompter.ExpectNoMore();
  EXPECT_EQ(prompter.Asked()[0].title, "次へ");
  EXPECT_EQ(steps, (std::vector<std::string>{"Step 1 / 3 を実行中です。", "Step 2 / 3 を実行中です。",
                                             "Step 3 / 3 を実行中です。"}));

  const fs::path out = StateFolder("変更1");
  const std::vector<std::string> csv = {"データ作成状況.csv",
                                        "建物＿形態.csv",
                                        "メッシュ＿構成.csv",
                                        "ブロック＿形態.csv",
                                        "メッシュ＿ブロック.csv",
                                        "メッシュ＿性質.csv",
                                        "建物＿ブロック.csv",
                                        "植樹＿形態.csv",
                                        "植樹＿位置.csv",
                                        "交差点.csv",
                                        "道路.csv"};
  std::vector<std::string> expected = csv;
  expected.insert(expected.end(), {"背景.bmp", "航空写真.bmp"});
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Listing(out), expected);
  EXPECT_EQ(Listing(DataNameFolder()).size(), Listing(StateFolder("初期状態")).size() + expected.size() + 2)
      << "no work folder is left beside the states";

  const fs::path golden = test_support::SourcePath("tests/data_change") / "golden";
  const char* update = std::getenv("VARMO_UPDATE_GOLDEN");
  for (const std::string& name : csv) {
    SCOPED_TRACE(name);
    const std::string actual = platform::ReadWholeFile(out / name);
    if (update != nullptr && std::string(update) == "1") {
      Put(golden / name, actual);
      continue;
    }
    ASSERT_TRUE(fs::exists(golden / name)) << "run with VARMO_UPDATE_GOLDEN=1 to create it";
    EXPECT_EQ(actual, platform::ReadWholeFile(golden / name));
  }
  EXPECT_EQ(platform::ReadWholeFile(out / "背景.bmp"), platform::ReadWholeFile(loaded.BackgroundPath));
  EXPECT_EQ(platform::ReadWholeFile(out / "交差点.csv"),
            platform::ReadWholeFile(StateFolder("初期状態") / "交差点.csv"));

  // The model holds the new state; the fire start in the cleared building is gone.
  EXPECT_EQ(model.StateName, "変更1");
  EXPECT_EQ(model.StateFolder, out);
  EXPECT_EQ(model.StatusFilePath, out / "データ作成状況.csv");
  EXPECT_EQ(model.BuildingCount, 4);
  EXPECT_EQ(r.report.removedFireStarts, 1);
  ASSERT_EQ(model.FireStartCount(), 1);
  EXPECT_EQ(model.FireStarts[1].BlockNo, 1);
  EXPECT_EQ(model.MeshClass(4, 2), "N") << "the new cell class, not the one recorded with the fire start";
  EXPECT_TRUE(r.report.buildingFaults.empty());
  EXPECT_TRUE(r.report.registration.unregisteredBlocks.empty());

  // The simulator's loader reads the new state into the same tables.
  const simulator::Model reread = rebuild_fixture::Load(out / "データ作成状況.csv");
  EXPECT_EQ(reread.CurrentStep, 7);
  EXPECT_EQ(reread.FurthestStep, 7);
  const common::DistrictTables& a = model;
  const common::DistrictTables& b = reread;
  // The division moved the new building's vertex at X = 0 to 1 in the table
  // only; the building file keeps the outline as drawn.
  EXPECT_EQ(a.BuildingX[4][1], 1);
  EXPECT_EQ(b.BuildingX[4][1], 0);
  EXPECT_EQ(a.BuildingY, b.BuildingY);
  EXPECT_EQ(a.BuildingClass, b.BuildingClass);
  EXPECT_EQ(a.BlockX, b.BlockX);
  EXPECT_EQ(a.BlockArea, b.BlockArea);
  EXPECT_EQ(a.MeshBlocks, b.MeshBlocks);
  EXPECT_EQ(a.MeshClass, b.MeshClass);
  EXPECT_EQ(a.MeshCoverage, b.MeshCoverage);
  EXPECT_EQ(a.MeshRateB, b.MeshRateB);
  EXPECT_EQ(a.BlockLinks, b.BlockLinks);
  EXPECT_EQ(a.TreePosI, b.TreePosI);
  EXPECT_EQ(model.TreeArea, reread.TreeArea);
  EXPECT_EQ(simulator::ClassAreaShareTexts(model, model.GreenShareArea),
            simulator::ClassAreaShareTexts(reread, reread.GreenShareArea));
  EXPECT_TRUE(reread.AerialPhotoAvailable);
  EXPECT_TRUE(reread.NetworkAvailable);

  // Every green cell of the source is green in the new state.
  simulator::Model green = reread;
  simulator::ApplyGreenMaterial(green, 0.1, 0.2, 0.7);
  EXPECT_EQ(green.MeshClass(3, 3), "Z2");
  EXPECT_EQ(green.MeshClass(4, 3), "Z2");

  // The data program's steps 5 and 6 on the same outlines give the same
  // blocks, cell slots, coverage and links.
  sim_fixture::TempFolder other;
  common::DistrictTables d;
  d.MeshColumns = b.MeshColumns;
  d.MeshRows = b.MeshRows;
  d.MeshWidth = b.MeshWidth;
  d.SizeBuildings(b.BuildingCount);
  d.BuildingVertexCount = b.BuildingVertexCount;
  d.BuildingX = b.BuildingX;
  d.BuildingY = b.BuildingY;
  d.BuildingClass = b.BuildingClass;
  d.MeshClass.Resize(d.MeshColumns, d.MeshRows, "N");
  d.MeshCoverage.Resize(d.MeshColumns, d.MeshRows, 0.0);
  d.MeshRateA.Resize(d.MeshColumns, d.MeshRows, 0.0);
  d.MeshRateB.Resize(d.MeshColumns, d.MeshRows, 0.0);
  d.MeshRateC.Resize(d.MeshColumns, d.MeshRows, 0.0);
  mesh_division::DivideAllBuildings(d, 2, other.Path());
  cores::BlockLinkOptions options;
  options.autoCreation = true;
  cores::BuildBlockLinks(d, options);
  EXPECT_EQ(d.BlockCount, b.BlockCount);
  EXPECT_EQ(d.BlockBuildingNo, b.BlockBuildingNo);
  EXPECT_EQ(d.BlockX, b.BlockX);
  EXPECT_EQ(d.BlockY, b.BlockY);
  EXPECT_EQ(d.BlockArea, b.BlockArea);
  EXPECT_EQ(d.MeshBlocks, b.MeshBlocks);
  EXPECT_EQ(d.MeshCoverage, b.MeshCoverage);
  EXPECT_EQ(d.BlockLinks, b.BlockLinks);
  EXPECT_EQ(d.BlockLinkCheck, b.BlockLinkCheck);
}

TEST_F(ChangeDataTest, RefusedNamesWriteNothing) {
  const std::vector<std::string> names = {"",
                                          ".",
                                          "..",
                                          "a/b",
                                          "a\\b",
                                          "../変更",
                                          "x:y",
                                          "a*",
                                          "a?",
                                          "<a>",
                                          "a|b",
                                          ".hidden",
                                          "end.",
                                          "変更 ",
                                          "tab\tname",
                                          "\xF0\x9F\x98\x80",
                                          "変更\xE3\x80\x80"};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(StateNameProblem(name).empty());
    platform::ScriptedPrompter p;
    p.Expect("", MsgResult::OK);
    simulator::Model model = loaded;
    const RebuildResult r = ChangeData(model, edits, name, p);
    EXPECT_EQ(r.outcome, RebuildOutcome::Refused);
    EXPECT_EQ(p.Asked().at(0).title, "注意!");
    EXPECT_EQ(model.StateName, "初期状態");
  }
  const std::vector<std::string> listing = Listing(DataNameFolder());
  EXPECT_EQ(listing.front(), "初期状態/");
  EXPECT_EQ(
      std::count_if(listing.begin(), listing.end(), [](const std::string& n) { return n.find('/') == n.size() - 1; }),
      1)
      << "only the initial state's folder";
  // Existing states are asked about, not refused; leading blanks are kept as typed.
  for (const char* name : {"変更1", "耐火化", "初期状態", "Plan B", "a.b", "案（2）", " 変更", "\xE3\x80\x80変更"})
    EXPECT_EQ(StateNameProblem(name), "");
}

// Fails the rebuild at a chosen file: the old folder and the model stay as they were.
TEST_F(ChangeDataTest, AFailureMidRebuildLeavesTheOldStateAndTheLoadedTablesUntouched) {
  // A reused folder with files of its own.
  Put(StateFolder("変更1") / "データ作成状況.csv", "old status");
  Put(StateFolder("変更1") / "Output" / "延焼面積.csv", "old result");
  const auto before = Listing(DataNameFolder());
  for (const std::string failing :
       {"背景.bmp", "建物＿形態.csv", "メッシュ＿性質.csv", "建物＿ブロック.csv", "植樹＿位置.csv", "道路.csv"}) {
    SCOPED_TRACE(failing);
    RebuildHooks hooks;
    hooks.beforeWrite = [&](const fs::path& file) {
      if (file.filename() == fs::path(failing)) throw platform::FileError("cannot write " + failing);
    };
    platform::ScriptedPrompter p;
    p.Expect(kOverwrite, MsgResult::OK).Expect("変更データを作成できませんでした。", MsgResult::OK);
    simulator::Model model = loaded;
    const RebuildResult r = ChangeData(model, edits, "変更1", p, hooks);
    EXPECT_EQ(r.outcome, RebuildOutcome::Failed);
    EXPECT_NE(r.error.find(failing), std::string::npos) << r.error;
    p.ExpectNoMore();
    EXPECT_EQ(Listing(DataNameFolder()), before);
    EXPECT_EQ(platform::ReadWholeFile(StateFolder("変更1") / "データ作成状況.csv"), "old status");
    // The loaded tables and fields, fire starts included, are as loaded.
    const common::DistrictTables& a = model;
    const common::DistrictTables& b = loaded;
    EXPECT_EQ(a.BuildingX, b.BuildingX);
    EXPECT_EQ(a.BuildingClass, b.BuildingClass);
    EXPECT_EQ(a.BlockX, b.BlockX);
    EXPECT_EQ(a.MeshClass, b.MeshClass);
    EXPECT_EQ(a.MeshBlocks, b.MeshBlocks);
    EXPECT_EQ(a.TreePosI, b.TreePosI);
    EXPECT_EQ(model.StateName, loaded.StateName);
    EXPECT_EQ(model.StateFolder, loaded.StateFolder);
    EXPECT_EQ(model.ImageType, loaded.ImageType);
    EXPECT_EQ(model.FireStarts, loaded.FireStarts);
    EXPECT_EQ(simulator::ClassAreaShareTexts(model, model.GreenShareArea),
              simulator::ClassAreaShareTexts(loaded, loaded.GreenShareArea));
  }
  // A picture that cannot be read fails the same way, without the hook.
  edits.EditBackgroundPath = DataNameFolder();
  platform::ScriptedPrompter p;
  p.Expect(kOverwrite, MsgResult::OK).Expect("変更データを作成できませんでした。", MsgResult::OK);
  simulator::Model model = loaded;
  EXPECT_EQ(ChangeData(model, edits, "変更1", p).outcome, RebuildOutcome::Failed);
  EXPECT_EQ(Listing(DataNameFolder()), before);
}

TEST_F(ChangeDataTest, AFailedWriteIsReportedWithTheStatesPathNotTheWorkFolders) {
  Put(StateFolder("変更1") / "データ作成状況.csv", "old status");
  RebuildHooks hooks;
  hooks.beforeWrite = [&](const fs::path& file) {
    if (file.filename() == fs::path("建物＿形態.csv")) throw store::DataFileError(file, "書き込めません");
  };
  prompter.Expect(kOverwrite, MsgResult::OK).Expect("変更データを作成できませんでした。", MsgResult::OK);
  simulator::Model model = loaded;
  const RebuildResult r = ChangeData(model, edits, "変更1", prompter, hooks);
  EXPECT_EQ(r.outcome, RebuildOutcome::Failed);
  EXPECT_NE(r.error.find(platform::PathText(StateFolder("変更1") / "建物＿形態.csv")), std::string::npos) << r.error;
  EXPECT_EQ(r.error.find(platform::PathText(DataNameFolder()) + "/."), std::string::npos) << r.error;
  EXPECT_EQ(prompter.Asked().back().text.find(platform::PathText(DataNameFolder()) + "/."), std::string::npos);
}

// The set's journal cannot be written (here a folder stands in its way, as
// a full disk would refuse it): the message names the state, never the work
// folder inside the data set's folder.
TEST_F(ChangeDataTest, AJournalThatCannotBeWrittenIsReportedWithTheStatesPath) {
  RebuildHooks hooks;
  hooks.beforeWrite = [&](const fs::path&) {
    for (const auto& e : fs::directory_iterator(DataNameFolder()))
      if (platform::FileSet::IsStagingName(e.path().filename().string()))
        fs::create_directories(e.path() / ".journal.new");
  };
  prompter.Expect("変更データを作成できませんでした。", MsgResult::OK);
  simulator::Model model = loaded;
  const auto before = Listing(DataNameFolder());
  const RebuildResult r = ChangeData(model, edits, "変更1", prompter, hooks);
  EXPECT_EQ(r.outcome, RebuildOutcome::Failed);
  EXPECT_NE(r.error.find("「" + platform::PathText(StateFolder("変更1")) + "」"), std::string::npos) << r.error;
  EXPECT_EQ(r.error.find(platform::PathText(DataNameFolder()) + "/."), std::string::npos) << r.error;
  EXPECT_EQ(Listing(DataNameFolder()), before);
}

// A kill at any step of the rebuild, then the simulator's next load of the
// data set: the old state folder or the new one, whole, and no work folder.
TEST_F(ChangeDataTest, AKillAtAnyStepLeavesTheOldOrTheNewStateAfterTheNextLoad) {
  const fs::path initialStatus = StateFolder("初期状態") / "データ作成状況.csv";
  auto reset = [&] {
    fs::remove_all(StateFolder("変更1"));
    Put(StateFolder("変更1") / "データ作成状況.csv", "old status");
    Put(StateFolder("変更1") / "Output" / "延焼面積.csv", "old result");
  };
  auto rebuild = [&] {
    platform::ScriptedPrompter p;
    p.Expect(kOverwrite, MsgResult::OK).Expect(kDone, MsgResult::OK);
    simulator::Model model = loaded;
    ChangeData(model, edits, "変更1", p);
  };
  reset();
  const auto oldListing = Listing(DataNameFolder());
  platform::FileSet::StopAfterStepsForTesting(-1);
  rebuild();
  const int steps = platform::FileSet::StepsForTesting();
  const auto newListing = Listing(DataNameFolder());
  const std::string newStatus = platform::ReadWholeFile(StateFolder("変更1") / "データ作成状況.csv");
  int sawOld = 0, sawNew = 0;
  for (int k = 0; k < steps; ++k) {
    SCOPED_TRACE("killed after step " + std::to_string(k));
    reset();
    platform::FileSet::StopAfterStepsForTesting(k);
    EXPECT_THROW(rebuild(), platform::SimulatedKill);
    platform::FileSet::StopAfterStepsForTesting(-1);
    const simulator::Model next = rebuild_fixture::Load(initialStatus);
    EXPECT_EQ(next.StateList, (std::vector<std::string>{"初期状態", "変更1"}));
    const auto listing = Listing(DataNameFolder());
    const std::string status = platform::ReadWholeFile(StateFolder("変更1") / "データ作成状況.csv");
    sawOld += listing == oldListing && status == "old status";
    sawNew += listing == newListing && status == newStatus;
  }
  EXPECT_EQ(sawOld + sawNew, steps);
  EXPECT_GT(sawOld, 0);
  EXPECT_GT(sawNew, 0);
}

// The rebuilt state's files are sealed with its staged folder: a file of it
// changed, cut, deleted, planted or linked while the rebuild stood stopped at
// its commit point is never carried into place. The next load refuses the
// data set, and the old state stays as it was.
TEST_F(ChangeDataTest, AStoppedRebuildWhoseFilesWereAlteredIsNotCarriedOut) {
  const fs::path initialStatus = StateFolder("初期状態") / "データ作成状況.csv";
  const std::string status = "データ作成状況.csv";
  // Stops the rebuild after step `k`; its staging folder when its journal is in place.
  auto stopAfter = [&](int k) -> std::optional<fs::path> {
    for (const auto& e : fs::directory_iterator(DataNameFolder()))
      if (platform::FileSet::IsStagingName(e.path().filename().string())) fs::remove_all(e.path());
    fs::remove_all(StateFolder("変更1"));
    Put(StateFolder("変更1") / status, "old status");
    platform::ScriptedPrompter p;
    p.Expect(kOverwrite, MsgResult::OK).Expect(kDone, MsgResult::OK);
    simulator::Model model = loaded;
    platform::FileSet::StopAfterStepsForTesting(k);
    EXPECT_THROW(ChangeData(model, edits, "変更1", p), platform::SimulatedKill);
    platform::FileSet::StopAfterStepsForTesting(-1);
    for (const auto& e : fs::directory_iterator(DataNameFolder()))
      if (fs::exists(e.path() / ".journal")) return e.path();
    return std::nullopt;
  };
  int commitPoint = 0;
  while (!stopAfter(commitPoint)) ASSERT_LT(++commitPoint, 200);
  const std::vector<std::pair<const char*, std::function<void(const fs::path& built)>>> alterations = {
      {"changed",
       [&](const fs::path& b) { std::fstream(b / status, std::ios::in | std::ios::out | std::ios::binary) << 'X'; }},
      {"cut", [&](const fs::path& b) { fs::resize_file(b / status, 10); }},
      {"deleted", [&](const fs::path& b) { fs::remove(b / status); }},
      {"planted", [&](const fs::path& b) { Put(b / "planted.csv", "planted"); }},
      {"linked", [&](const fs::path& b) { fs::create_hard_link(b / status, folder.Path() / "link.csv"); }},
  };
  for (const auto& [name, alter] : alterations) {
    SCOPED_TRACE(name);
    fs::remove(folder.Path() / "link.csv");
    const std::optional<fs::path> staging = stopAfter(commitPoint);
    ASSERT_TRUE(staging);
    alter(*staging / "変更1");
    simulator::Model model;
    EXPECT_FALSE(simulator::LoadDataFolder(model, initialStatus).Succeeded());
    EXPECT_EQ(platform::ReadWholeFile(StateFolder("変更1") / status), "old status");
    EXPECT_TRUE(fs::exists(*staging));
  }
}

// A rebuild stopped between the two renames of its commit (the old state
// moved aside into the work folder, the new one not yet in its place) whose
// new state was then altered: the next load refuses the data set and puts the
// old state back where it was, so that deleting the work folder, as the
// refusal advises, loses none of it; the load after that reads the old state.
TEST_F(ChangeDataTest, ARefusedRebuildPutsTheOldStateBack) {
  const fs::path initialStatus = StateFolder("初期状態") / "データ作成状況.csv";
  const std::string status = "データ作成状況.csv";
  std::optional<fs::path> staging;
  for (int k = 0; !staging; ++k) {
    ASSERT_LT(k, 200);
    for (const auto& e : fs::directory_iterator(DataNameFolder()))
      if (platform::FileSet::IsStagingName(e.path().filename().string())) fs::remove_all(e.path());
    fs::remove_all(StateFolder("変更1"));
    Put(StateFolder("変更1") / status, "old status");
    Put(StateFolder("変更1") / "Output" / "延焼面積.csv", "old result");
    platform::ScriptedPrompter p;
    p.Expect(kOverwrite, MsgResult::OK).Expect(kDone, MsgResult::OK);
    simulator::Model model = loaded;
    platform::FileSet::StopAfterStepsForTesting(k);
    EXPECT_THROW(ChangeData(model, edits, "変更1", p), platform::SimulatedKill);
    platform::FileSet::StopAfterStepsForTesting(-1);
    for (const auto& e : fs::directory_iterator(DataNameFolder()))
      if (fs::exists(e.path() / ".old-変更1") && !fs::exists(StateFolder("変更1"))) staging = e.path();
  }
  std::fstream(*staging / "変更1" / status, std::ios::in | std::ios::out | std::ios::binary) << 'X';
  simulator::Model model;
  EXPECT_FALSE(simulator::LoadDataFolder(model, initialStatus).Succeeded());
  EXPECT_EQ(platform::ReadWholeFile(StateFolder("変更1") / status), "old status");
  EXPECT_EQ(platform::ReadWholeFile(StateFolder("変更1") / "Output" / "延焼面積.csv"), "old result");
  EXPECT_FALSE(fs::exists(*staging / ".old-変更1"));
  fs::remove_all(*staging);
  const simulator::Model next = rebuild_fixture::Load(initialStatus);
  EXPECT_EQ(next.StateList, (std::vector<std::string>{"初期状態", "変更1"}));
  EXPECT_EQ(platform::ReadWholeFile(StateFolder("変更1") / status), "old status");
}

TEST_F(ChangeDataTest, AReadOnlyDataFolderFailsCleanly) {
  fs::permissions(DataNameFolder(), fs::perms::owner_read | fs::perms::owner_exec);
  if (::access(DataNameFolder().c_str(), W_OK) == 0) {
    fs::permissions(DataNameFolder(), fs::perms::owner_all);
    GTEST_SKIP() << "permissions do not bind this user";
  }
  prompter.Expect("変更データを作成できませんでした。", MsgResult::OK);
  simulator::Model model = loaded;
  const RebuildResult r = ChangeData(model, edits, "変更1", prompter);
  fs::permissions(DataNameFolder(), fs::perms::owner_all);
  EXPECT_EQ(r.outcome, RebuildOutcome::Failed);
  EXPECT_EQ(model.StateName, "初期状態");
  EXPECT_FALSE(fs::exists(StateFolder("変更1")));
}

TEST_F(ChangeDataTest, AReusedFolderIsReplacedWholeAndCancelKeepsIt) {
  // A first rebuild, then run files and results inside it.
  simulator::Model model = loaded;
  prompter.Expect(kDone, MsgResult::OK);
  ASSERT_EQ(ChangeData(model, edits, "変更1", prompter).outcome, RebuildOutcome::Done);
  const fs::path out = StateFolder("変更1");
  for (const char* name : {"シミュレーション条件.txt", "SimSet.txt", "Tmp.tmp", "避難.csv", "Output/延焼面積.csv"})
    Put(out / name, "x");

  // Cancel at the overwrite question keeps everything.
  const auto before = Listing(out);
  prompter.Expect(kOverwrite, MsgResult::Cancel).Expect("他の名前のフォルダ名を設定し直して下さい。", MsgResult::OK);
  simulator::Model again = model;
  EXPECT_EQ(ChangeData(again, edits, "変更1", prompter).outcome, RebuildOutcome::Cancelled);
  EXPECT_EQ(Listing(out), before);
  EXPECT_EQ(prompter.Asked().back().title, "注意!");

  // The loaded state rebuilt into its own folder without trees and network:
  // nothing of the old contents survives, and the pictures, copied from the
  // folder being replaced, arrive whole.
  const std::string background = platform::ReadWholeFile(out / "背景.bmp");
  EditTables next = OpenEditTables(model);
  next.SizeTrees(1);
  next.SizeTreePositions(0);
  fs::remove(out / "道路.csv");
  prompter.Expect(kOverwrite, MsgResult::OK).Expect(kDone, MsgResult::OK);
  ASSERT_EQ(ChangeData(model, next, "変更1", prompter).outcome, RebuildOutcome::Done);
  prompter.ExpectNoMore();
  const std::vector<std::string> expected = {
      "データ作成状況.csv", "ブロック＿形態.csv", "メッシュ＿ブロック.csv", "メッシュ＿性質.csv", "メッシュ＿構成.csv",
      "交差点.csv",         "建物＿ブロック.csv", "建物＿形態.csv",         "航空写真.bmp",       "背景.bmp"};
  std::vector<std::string> sorted = expected;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(Listing(out), sorted);
  EXPECT_EQ(platform::ReadWholeFile(out / "背景.bmp"), background);
  EXPECT_EQ(model.TreeCount, 0);
  EXPECT_FALSE(model.TreesAvailable);
  EXPECT_EQ(rebuild_fixture::Load(out / "データ作成状況.csv").TreeCount, 0);
  EXPECT_EQ(Listing(DataNameFolder()).size(), Listing(StateFolder("初期状態")).size() + sorted.size() + 2);
}

TEST_F(ChangeDataTest, PicturesTakeTheBackgroundsSuffixAndAnEmptyAerialPathGivesNone) {
  const fs::path pictures = folder.Path() / "pictures";
  Put(pictures / "map.v2.png", "png bytes");
  Put(pictures / "photo.jpg", "jpeg bytes");
  edits.EditBackgroundPath = pictures / "map.v2.png";
  edits.EditAerialPhotoPath = pictures / "photo.jpg";
  simulator::Model model = loaded;
  prompter.Expect(kDone, MsgResult::OK);
  ASSERT_EQ(ChangeData(model, edits, "変更1", prompter).outcome, RebuildOutcome::Done);
  const fs::path out = StateFolder("変更1");
  EXPECT_EQ(model.ImageType, ".png");
  EXPECT_EQ(store::ReadStatusFile(out / "データ作成状況.csv").ImageType, ".png");
  EXPECT_EQ(platform::ReadWholeFile(out / "背景.png"), "png bytes");
  EXPECT_EQ(platform::ReadWholeFile(out / "航空写真.png"), "jpeg bytes");

  edits.EditAerialPhotoPath.clear();
  prompter.Expect(kDone, MsgResult::OK);
  ASSERT_EQ(ChangeData(model, edits, "変更2", prompter).outcome, RebuildOutcome::Done);
  EXPECT_FALSE(fs::exists(StateFolder("変更2") / "航空写真.png"));
  EXPECT_FALSE(model.AerialPhotoAvailable);
}

TEST_F(ChangeDataTest, ABackgroundOnlyInTheDataNameFolderIsCopiedIntoTheNewState) {
  fs::rename(StateFolder("初期状態") / "背景.bmp", DataNameFolder() / "背景.bmp");
  loaded = rebuild_fixture::Load(StateFolder("初期状態") / "データ作成状況.csv");
  ASSERT_EQ(loaded.BackgroundPath, DataNameFolder() / "背景.bmp");
  const EditTables e = OpenEditTables(loaded);
  EXPECT_EQ(e.EditBackgroundPath, DataNameFolder() / "背景.bmp");
  EXPECT_EQ(e.EditAerialPhotoPath, StateFolder("初期状態") / "航空写真.bmp");
  simulator::Model model = loaded;
  prompter.Expect(kDone, MsgResult::OK);
  ASSERT_EQ(ChangeData(model, e, "変更1", prompter).outcome, RebuildOutcome::Done);
  EXPECT_TRUE(fs::is_regular_file(StateFolder("変更1") / "背景.bmp"));
  EXPECT_EQ(model.BackgroundPath, StateFolder("変更1") / "背景.bmp");
}

TEST_F(ChangeDataTest, LeftOutBlocksAreReportedAfterTheRebuild) {
  // Eleven small buildings in cell (2, 3): the eleventh block finds no slot.
  const std::int32_t first = edits.EditBuildingCount;
  const std::int32_t count = first + 11;
  edits.EditBuildingVertexCount.resize(count + 1);
  edits.EditBuildingX.resize(count + 1);
  edits.EditBuildingY.resize(count + 1);
  edits.EditBuildingClass.resize(count + 1);
  edits.EditBuildingCount = count;
  for (int k = 0; k < 11; ++k) {
    const double x = 21 + (k % 6) * 3, y = 42 + (k / 6) * 8;
    rebuild_fixture::SetOutline(edits, first + k, {{x, y}, {x + 2, y}, {x + 2, y + 4}, {x, y + 4}}, "B");
  }
  prompter.Expect(kDone, MsgResult::OK).Expect("メッシュに登録できなかったブロックがあります。", MsgResult::OK);
  simulator::Model model = loaded;
  const RebuildResult r = ChangeData(model, edits, "変更1", prompter);
  ASSERT_EQ(r.outcome, RebuildOutcome::Done) << r.error;
  EXPECT_EQ(r.report.registration.overflowBlocks.size(), 1u);
  EXPECT_NE(prompter.Asked().back().text.find("10を超えた"), std::string::npos);
  EXPECT_EQ(prompter.Asked().back().title, "注意!!");
}

}  // namespace
}  // namespace data_change
