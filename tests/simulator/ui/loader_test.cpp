#include "simulator/scenario/loader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include "platform/files/file_set.h"
#include "platform/files/files.h"
#include "platform/texts/text.h"
#include "simulator/fire/heat_flame.h"
#include "simulator/fire/trees_shielding.h"
#include "simulator/scenario/condition_file.h"
#include "simulator/scenario/conditions.h"
#include "simulator/scenario/run_control.h"
#include "simulator/view/panel_state.h"
#include "tests/simulator/ui/prompted.h"
#include "tests/support/crafted_sets.h"
#include "tests/support/sim_fixture.h"

namespace simulator {
namespace {

namespace fs = std::filesystem;
using platform::MsgResult;
using sim_fixture::StateFolderBuilder;

const char* const kGreeting =
    "出火点を指定(建物表示をクリック)して、シミュレーションの設定を選択してから開始して下さい。";
const char* const kClosing =
    "　メニューから読み込みたいデータフォルダ内の　\r\n　データ作成状況.csv　ファイルを指定して下さい！　";

// "避難.csv" of the data program with one evacuee point on road 1.
const std::string kEvacueePointsCsv =
    "\"建物番号\",\"X座標\",\"Y座標\",\"接続道路番号\",\"接続交差点番号\"\r\n1,10,10,1,0\r\n";

class LoaderTest : public ::testing::Test {
 protected:
  LoadResult Load(const fs::path& status) { return LoadDataFolder(model, status, prompter); }
  // Loads expecting success and the greeting.
  LoadResult LoadOk(const fs::path& status) {
    prompter.Expect(kGreeting, MsgResult::OK);
    LoadResult r = Load(status);
    EXPECT_TRUE(r.Succeeded()) << r.Code;
    return r;
  }
  sim_fixture::TempFolder folder;
  StateFolderBuilder builder{folder.Path()};
  Model model;
  platform::ScriptedPrompter prompter;
};

TEST_F(LoaderTest, LoadsAWholeStateFolder) {
  const fs::path status = builder.Write();
  model.DataFolderList = {"/somewhere"};
  model.RunSpeed = 2;
  prompter.Expect(kGreeting, MsgResult::OK);
  const LoadResult r = Load(status);
  EXPECT_EQ(r.Code, kLoadOk);
  EXPECT_EQ(prompter.Asked().back().title, "はじめに");
  EXPECT_EQ(prompter.Asked().back().icon, platform::MsgIcon::Information);
  EXPECT_TRUE(model.HasData);
  EXPECT_EQ(model.StatusFilePath, status);
  EXPECT_EQ(model.BaseFolder, folder.Path());
  EXPECT_EQ(model.StateFolder, builder.StateFolder());
  EXPECT_EQ(model.DataName, "Sample");
  EXPECT_EQ(model.PixelsPerMetre, 2);
  EXPECT_EQ(model.BuildingCount, 3);
  EXPECT_EQ(model.BuildingX[2][2], 38);
  EXPECT_EQ(model.BlockCount, 3);
  EXPECT_EQ(model.MeshBlocks[common::CellNo(3, 2, 2)][1], 3);
  EXPECT_EQ(model.BlockLinks[2][1], 2);
  EXPECT_EQ(model.MeshClass(2, 1), "B");
  EXPECT_EQ(model.MeshFireStates.Columns(), 3);
  EXPECT_EQ(model.BuildingIgnitionMinute.size(), 4u);
  EXPECT_EQ(model.InitialBuildingCount(), 3);
  EXPECT_EQ(model.InitialBuildingClass[3], "L");
  ASSERT_EQ(model.TreeCount, 1);
  EXPECT_EQ(model.TreeArea[1], 100);
  EXPECT_EQ(model.TreePosShieldRate[1], 80);
  EXPECT_TRUE(model.TreesAvailable);
  EXPECT_TRUE(model.AerialPhotoAvailable);
  EXPECT_EQ(model.BackgroundPath, builder.StateFolder() / "背景.bmp");
  EXPECT_EQ(model.BackgroundFileName, "背景.bmp");
  EXPECT_EQ(model.StateList, std::vector<std::string>{"初期状態"});
  // Road network with each intersection's roads in road order.
  EXPECT_TRUE(model.NetworkAvailable);
  EXPECT_EQ(model.IntersectionCount(), 3);
  EXPECT_EQ(model.RoadCount(), 2);
  EXPECT_EQ(model.Intersections[2].RoadList, (std::vector<std::int32_t>{1, 2}));
  EXPECT_EQ(model.Intersections[3].RoadList, (std::vector<std::int32_t>{2}));
  EXPECT_EQ(model.Intersections[1].OutsideConnection, -1);
  EXPECT_EQ(model.SimulationType, kFireAndChosen);
  EXPECT_EQ(PanelOf(model).Command1.Caption, "次へ");
  // Settings at their start values; what outlives a load kept.
  EXPECT_EQ(model.WindTable.size(), 181u);
  EXPECT_EQ(model.WindTable[180], (WindCondition{kWest, 3, kFalse}));
  EXPECT_EQ(model.ChangeTimeBox, 0);
  EXPECT_EQ(model.EvacuationStartBox, 5);
  EXPECT_EQ(model.SpreadJudgement, kSpeedLimitOrHeat);
  EXPECT_EQ(model.RedrawEnabled, kTrue);
  EXPECT_TRUE(model.ConditionFilePath.empty());
  EXPECT_FALSE(PanelOf(model).MenuEditFConfigSave);
  EXPECT_EQ(model.DataFolderList, std::vector<fs::path>{"/somewhere"});
  EXPECT_EQ(model.RunSpeed, 2);
  prompter.ExpectNoMore();
}

TEST_F(LoaderTest, ClassAreaShares) {
  // T = 3 × 2 × 10² = 600 m²; blocks A 64, B 64, L 64, and one more "Z2" block of 30.
  auto& t = builder.Tables;
  t.BlockCount = 4;
  t.BlockBuildingNo.push_back(3);
  t.BlockVertexCount.push_back(4);
  t.BlockX.push_back(t.BlockX[3]);
  t.BlockY.push_back(t.BlockY[3]);
  t.BlockClass.push_back("Z2");
  t.BlockArea.push_back(30);
  t.BlockGroupNo.push_back(1);
  t.BlockLinkCheck.push_back("なし");
  t.BlockLinks.push_back(common::BlockLinkSlots{0, 4});
  LoadOk(builder.Write());
  EXPECT_EQ(PanelOf(model).Label2[0], "10.67 ％");
  EXPECT_EQ(PanelOf(model).Label2[1], "10.67 ％");
  EXPECT_EQ(PanelOf(model).Label2[2], "0 ％");
  EXPECT_EQ(PanelOf(model).Label2[3], "10.67 ％");
  EXPECT_EQ(PanelOf(model).Label2[6], "5 ％");
  EXPECT_EQ(PanelOf(model).Label2[4], "63 ％");
  EXPECT_EQ(ClassAreaShareTexts(model, 0)[4], "68 ％") << "the tree switch recomputes with its own S6";
}

TEST(TreeAreaRule, RunningSumRoundedAfterEveryEdge) {
  common::VertexRow x{}, y{};
  x[1] = 0, y[1] = 20;
  x[2] = 20, y[2] = 20;
  x[3] = 20, y[3] = 40;
  x[4] = 0, y[4] = 40;
  EXPECT_EQ(TreeArea(4, x, y, 2), 100) << "clockwise 20 × 20 px at 2 px/m";
  common::VertexRow rx{}, ry{};
  for (int k = 1; k <= 4; ++k) rx[k] = x[5 - k], ry[k] = y[5 - k];
  EXPECT_EQ(TreeArea(4, rx, ry, 2), 1) << "the same square anticlockwise";
  // A 1 × 5 rectangle: edges give 2.5 and 2.5, each running sum rounded to even.
  common::VertexRow sx{}, sy{};
  sx[2] = 1, sx[3] = 1, sy[3] = 5, sy[4] = 5;
  EXPECT_EQ(TreeArea(4, sx, sy, 1), 4);
  EXPECT_EQ(TreeArea(0, sx, sy, 1), 1);
}

TEST_F(LoaderTest, EveryFailureCodeWithItsMessage) {
  // -1: no path.
  prompter.Expect(
      "　実行可能なデータフォルダがありません！　\r\n　失敗したフォルダパス:\r\n　\r\n\r\n" + std::string(kClosing),
      MsgResult::OK);
  EXPECT_EQ(Load({}).Code, kLoadNoStatus);
  EXPECT_EQ(prompter.Asked().back().title, "注意！");
  EXPECT_EQ(prompter.Asked().back().icon, platform::MsgIcon::Exclamation);
  // -1 also for a status file that is not there, with the reason under its path.
  const fs::path nowhere = folder.Path() / "none" / "データ作成状況.csv";
  prompter.Expect("　実行可能なデータフォルダがありません！　\r\n　失敗したフォルダパス:\r\n　" +
                      platform::PathText(nowhere) + "\r\n　",
                  MsgResult::OK);
  EXPECT_EQ(Load(nowhere).Code, kLoadNoStatus);
  EXPECT_FALSE(model.HasData);

  // 1 to 6: a required file missing.
  const char* files[] = {"",
                         "メッシュ＿構成.csv",
                         "建物＿形態.csv",
                         "ブロック＿形態.csv",
                         "メッシュ＿性質.csv",
                         "メッシュ＿ブロック.csv",
                         "建物＿ブロック.csv"};
  for (int code = 1; code <= 6; ++code) {
    SCOPED_TRACE(code);
    const fs::path status = builder.Write();
    builder.Remove(files[code]);
    prompter.Expect("　実行に必要なデータが揃っていません！　エラー" + std::to_string(code) +
                        "\r\n　失敗したファイルパス:\r\n　" + platform::PathText(builder.StateFolder() / files[code]) +
                        "\r\n\r\n" + kClosing,
                    MsgResult::OK);
    EXPECT_EQ(Load(status).Code, code);
    EXPECT_FALSE(model.HasData);
  }

  // 9: no background in either folder.
  builder.Background = StateFolderBuilder::Place::None;
  fs::remove(builder.StateFolder() / "背景.bmp");
  const fs::path status = builder.Write();
  prompter.Expect("　実行に必要なデータが揃っていません！　エラー9\r\n　失敗したファイルパス1:\r\n　" +
                      platform::PathText(builder.StateFolder() / "背景.bmp") + "\r\n　失敗したファイルパス2:\r\n　" +
                      platform::PathText(builder.DataNameFolder() / "背景.bmp") + "\r\n\r\n" + kClosing,
                  MsgResult::OK);
  EXPECT_EQ(Load(status).Code, kLoadNoBackground);
  prompter.ExpectNoMore();
}

TEST_F(LoaderTest, OptionalFilesMissingStillLoad) {
  // 7: no tree polygons.
  builder.WriteTreePolygons = false;
  EXPECT_EQ(LoadOk(builder.Write()).Code, kLoadNoTreePolygons);
  EXPECT_EQ(model.TreeCount, 0);
  EXPECT_EQ(model.TreePositionCount, 0);
  EXPECT_FALSE(model.TreesAvailable);

  // 8: polygons present, positions missing: the polygons are dropped too.
  sim_fixture::TempFolder other;
  StateFolderBuilder b8(other.Path());
  b8.WriteTreePositions = false;
  EXPECT_EQ(LoadOk(b8.Write()).Code, kLoadNoTreePositions);
  EXPECT_EQ(model.TreeCount, 0);
  EXPECT_EQ(model.TreeArea.size(), 1u);
  EXPECT_FALSE(model.TreesAvailable);

  // 10: no aerial photo (the last code set counts).
  sim_fixture::TempFolder third;
  StateFolderBuilder b10(third.Path());
  b10.AerialPhoto = StateFolderBuilder::Place::None;
  b10.WriteTreePolygons = false;
  EXPECT_EQ(LoadOk(b10.Write()).Code, kLoadNoAerialPhoto);
  EXPECT_FALSE(model.AerialPhotoAvailable);
  prompter.ExpectNoMore();
}

TEST_F(LoaderTest, PicturesInTheDataNameFolderAndOldTreePositions) {
  builder.Background = StateFolderBuilder::Place::DataNameFolder;
  builder.AerialPhoto = StateFolderBuilder::Place::DataNameFolder;
  builder.OldTreePositionLayout = true;
  builder.Tables.TreePosShieldRate[1] = 30;  // not written in the old layout
  EXPECT_EQ(LoadOk(builder.Write()).Code, kLoadOk);
  EXPECT_EQ(model.BackgroundPath, builder.DataNameFolder() / "背景.bmp");
  EXPECT_EQ(model.AerialPhotoPath, builder.DataNameFolder() / "航空写真.bmp");
  EXPECT_TRUE(model.AerialPhotoAvailable);
  EXPECT_EQ(model.TreePosShieldRate[1], 100);
}

// The data-change window marks a tree polygon it no longer uses "N" and keeps
// its rows: such a state loads, and the polygon neither shields nor turns its
// cells green.
TEST_F(LoaderTest, ATreePolygonNoLongerUsedLoadsAndNeitherShieldsNorIsGreen) {
  builder.Tables.TreeClass[1] = "N";
  builder.Tables.TreePosI[1] = 1;  // a row on its own cell, as a green area's row
  builder.Tables.TreePosJ[1] = 2;
  EXPECT_EQ(LoadOk(builder.Write()).Code, kLoadOk);
  ASSERT_EQ(model.TreeCount, 1);
  EXPECT_EQ(model.TreeClass[1], "N");
  EXPECT_TRUE(model.TreesAvailable);

  const std::string cellClass = model.MeshClass(1, 2);
  ApplyGreenMaterial(model, 0.5, 0.5, 0);
  EXPECT_EQ(model.MeshClass(1, 2), cellClass);
  // A green cell found among the rows takes its density from a row of a green
  // area only.
  model.MeshClass(1, 2) = "Z2";
  model.MeshRateA(1, 2) = 0.5;
  model.MeshRateB(1, 2) = 0.5;
  PrepareCellInputs(model);
  EXPECT_EQ(model.MeshBuildingSize(1, 2), 0.0);

  // The same row of a tree belt shields, of the unused polygon not.
  model.TreePosJ[1] = 1;
  EXPECT_EQ(TreeScreenIndex(model).Find(1, 1, 1, 2), nullptr);
  model.TreeClass[1] = "Z1";
  EXPECT_NE(TreeScreenIndex(model).Find(1, 1, 1, 2), nullptr);
}

TEST_F(LoaderTest, IntersectionsWithoutRoadsGiveFireOnly) {
  const fs::path status = builder.Write();
  builder.Remove("道路.csv");
  LoadOk(status);
  EXPECT_FALSE(model.NetworkAvailable);
  EXPECT_EQ(model.IntersectionCount(), 0);
  EXPECT_EQ(PanelOf(model).Command1.Caption, "開始");
  EXPECT_EQ(model.SimulationType, kFireOnly);
}

// Without "交差点.csv" or "道路.csv" there is no network; a file left beside
// the missing one that holds no records needs nothing, and the load goes on.
TEST_F(LoaderTest, NetworkFilesAbsentOrWithoutRecordsGiveFireOnly) {
  const struct {
    const char* name;
    std::function<void(const StateFolderBuilder&)> edit;
  } cases[] = {
      {"no network files",
       [](const auto& b) {
         b.Remove("交差点.csv");
         b.Remove("道路.csv");
       }},
      {"no intersections beside header-only roads",
       [](const auto& b) {
         b.Remove("交差点.csv");
         b.WriteText("道路.csv", sim_fixture::RoadsCsv({}));
       }},
      {"no roads beside a header-only evacuee file",
       [](const auto& b) {
         b.Remove("道路.csv");
         b.WriteText("避難.csv", kEvacueePointsCsv.substr(0, kEvacueePointsCsv.find("\r\n") + 2));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sim_fixture::TempFolder f;
    StateFolderBuilder b(f.Path(), "Net");
    const fs::path status = b.Write();
    c.edit(b);
    LoadOk(status);
    EXPECT_FALSE(model.NetworkAvailable);
    EXPECT_EQ(model.SimulationType, kFireOnly);
  }
  prompter.ExpectNoMore();
}

// A network file whose records need a missing one leaves the network out: the
// state loads for the fire-only run, after a notice naming the file and row.
TEST_F(LoaderTest, NetworkFilesThatNeedAMissingOneAreToldOfAndGiveFireOnly) {
  const struct {
    const char* name;
    const char* file;
    const char* says;
    std::function<void(const StateFolderBuilder&)> edit;
  } cases[] = {
      {"roads without intersections", "道路.csv", "交差点.csv がないため、道路の始点・終点の交差点がわかりません",
       [](const auto& b) { b.Remove("交差点.csv"); }},
      {"evacuee points without roads", "避難.csv", "道路.csv がないため、避難者の接続道路がわかりません",
       [](const auto& b) {
         b.Remove("道路.csv");
         b.WriteText("避難.csv", kEvacueePointsCsv);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sim_fixture::TempFolder f;
    StateFolderBuilder b(f.Path(), "Net");
    const fs::path status = b.Write();
    c.edit(b);
    prompter.Expect("道路網のデータが揃っていない", MsgResult::OK);
    const std::size_t before = prompter.Asked().size();
    EXPECT_EQ(LoadOk(status).Code, kLoadOk);
    ASSERT_EQ(prompter.Asked().size(), before + 2);  // the notice, then the greeting
    const platform::Prompt& notice = prompter.Asked()[before];
    EXPECT_EQ(notice.icon, platform::MsgIcon::Exclamation);
    const std::string path = platform::PathText(b.StateFolder() / c.file);
    EXPECT_EQ(notice.text, "道路網のデータが揃っていないため、避難シミュレーションは選べません。\r\nファイルパス:\r\n" +
                               path + "\r\n2行目（データ1件目）: " + c.says +
                               "。\r\n\r\n火災シミュレーションのみで読み込みます。");
    EXPECT_TRUE(model.HasData);
    EXPECT_FALSE(model.NetworkAvailable);
    EXPECT_EQ(model.IntersectionCount(), 0);
    EXPECT_EQ(model.SimulationType, kFireOnly);
    EXPECT_EQ(PanelOf(model).Command1.Caption, "開始");
  }
  prompter.ExpectNoMore();
}

TEST_F(LoaderTest, MovedStatusFileIsRewrittenOnlyWhenTheUserAgrees) {
  builder.Status.DataName = "Old";  // the file still names the folder it was made in
  fs::create_directories(builder.StateFolder());
  const fs::path status = builder.StateFolder() / "データ作成状況.csv";
  StateFolderBuilder real(folder.Path());
  real.Write();  // the folders are named "Sample" / "初期状態"
  const std::string moved = sim_fixture::StatusCsv(builder.Status);
  real.WriteText("データ作成状況.csv", moved);
  const fs::path realStatus = real.StatusFilePath();

  prompter.Expect("データ作成状況.csvファイルに記述されている内容が一致しません", MsgResult::No);
  prompter.Expect(
      "　実行可能なデータフォルダがありません！　\r\n　失敗したフォルダパス:\r\n　" + platform::PathText(realStatus),
      MsgResult::OK);
  EXPECT_EQ(Load(realStatus).Code, kLoadRefused);
  EXPECT_EQ(prompter.Asked()[0].title, "確認");
  EXPECT_EQ(prompter.Asked()[0].buttons, platform::MsgButtons::YesNo);
  EXPECT_EQ(platform::ReadWholeFile(realStatus), platform::Utf8ToCp932(moved)) << "declined: file untouched";

  prompter.Expect("一致しません", MsgResult::Yes);
  LoadOk(realStatus);
  EXPECT_EQ(model.DataName, "Sample");
  EXPECT_EQ(model.StateFolder, real.StateFolder());
  common::DataStatus rewritten = real.Status;
  EXPECT_EQ(platform::ReadWholeFile(realStatus), platform::Utf8ToCp932(sim_fixture::StatusCsv(rewritten)));

  // A name differing only in the case of a letter asks too.
  real.Status.DataName = "sample";
  platform::AtomicWriteFile(realStatus, platform::Utf8ToCp932(sim_fixture::StatusCsv(real.Status)));
  prompter.Expect("一致しません", MsgResult::No);
  prompter.Expect("実行可能なデータフォルダがありません", MsgResult::OK);
  EXPECT_EQ(Load(realStatus).Code, kLoadRefused);
  prompter.ExpectNoMore();

  // With nobody to answer (an unattended load) the file is refused and left as
  // it is; the failure comes back as the load's one message.
  const std::string before = platform::ReadWholeFile(realStatus);
  LoadResult unattended = simulator::LoadDataFolder(model, realStatus);
  EXPECT_EQ(unattended.Code, kLoadRefused);
  ASSERT_TRUE(unattended.Ask.has_value());
  unattended = AnswerFolderNames(model, realStatus, std::move(unattended), Reply::Cancel);
  EXPECT_EQ(unattended.Code, kLoadRefused);
  ASSERT_EQ(unattended.Notices.size(), 1u);
  EXPECT_NE(unattended.Notices[0].Text.find("実行可能なデータフォルダがありません"), std::string::npos);
  EXPECT_EQ(platform::ReadWholeFile(realStatus), before);
}

TEST_F(LoaderTest, BadFilesFailWithTheCodeOfTheFileNamingItsRow) {
  struct Case {
    const char* name;
    int code;
    const char* file;
    const char* where;  // line and row named in the message
    std::function<void(StateFolderBuilder&)> change;
    std::function<void(const StateFolderBuilder&)> edit = {};  // after writing
  };
  const std::vector<Case> cases = {
      {"block of a missing building", kLoadNoBlocks, "ブロック＿形態.csv", "3行目（データ2件目）",
       [](auto& b) { b.Tables.BlockBuildingNo[2] = 9; }},
      {"cell slot naming a missing block", kLoadNoMeshBlocks, "メッシュ＿ブロック.csv", "5行目（データ4件目）",
       [](auto& b) { b.Tables.MeshBlocks[common::CellNo(2, 2, 2)][1] = 7; }},
      {"link to a missing block", kLoadNoBlockLinks, "建物＿ブロック.csv", "2行目（データ1件目）",
       [](auto& b) { b.Tables.BlockLinks[1][2] = 5; }},
      {"negative coverage", kLoadNoMeshProperties, "メッシュ＿性質.csv", "2行目（データ1件目）、列「建蔽率」",
       [](auto& b) { b.Tables.MeshCoverage(1, 1) = -0.5; }},
      {"building row that is no number", kLoadNoBuildings, "建物＿形態.csv", "3行目（データ2件目）", [](auto&) {},
       [](const auto& b) {
         std::string csv = sim_fixture::BuildingsCsv(b.Tables);
         const auto second = csv.find("\r\n4,", csv.find("\r\n") + 2);
         csv.replace(second + 2, 1, "x");
         b.WriteText("建物＿形態.csv", csv);
       }},
      {"mesh without columns", kLoadNoMeshLayout, "メッシュ＿構成.csv", "2行目",
       [](auto& b) { b.Tables.MeshColumns = 0; }},
      // Cells are drawn in 32-bit pixels: 2 pixels per metre, 3 columns.
      {"cell side beyond 32 bits", kLoadNoMeshLayout, "メッシュ＿構成.csv",
       "2行目（データ1件目）、列「メッシュ幅」: メッシュ幅 1073741824、1メートルピクセル数 2 では",
       [](auto& b) { b.Tables.MeshWidth = 1073741824; }},
      {"map beyond 32 bits", kLoadNoMeshLayout, "メッシュ＿構成.csv",
       "2行目（データ1件目）、列「メッシュ幅」: メッシュ幅 357913942、",
       [](auto& b) { b.Tables.MeshWidth = 357913942; }},
      {"no pixels per metre", kLoadNoStatus, "データ作成状況.csv", "2行目（データ1件目）",
       [](auto& b) { b.Status.PixelsPerMetre = 0; }},
      {"tree position of a missing polygon", kLoadBadFile, "植樹＿位置.csv", "2行目（データ1件目）",
       [](auto& b) { b.Tables.TreePosTreeNo[1] = 2; }},
      {"tree position outside the mesh", kLoadBadFile, "植樹＿位置.csv", "2行目（データ1件目）",
       [](auto& b) { b.Tables.TreePosI[1] = 4; }},
      {"shielding rate above 100", kLoadBadFile, "植樹＿位置.csv", "2行目（データ1件目）",
       [](auto& b) { b.Tables.TreePosShieldRate[1] = 150; }},
      {"road to a missing intersection", kLoadBadFile, "道路.csv", "3行目（データ2件目）",
       [](auto& b) { b.Network.Roads[1].EndNode = 5; }},
      // The network files of two different saves: the intersections saved
      // again without the roads.
      {"roads of another network (header-only intersections)", kLoadBadFile, "道路.csv",
       "2行目（データ1件目）、列「始点交差点番号」", [](auto& b) { b.Network.Intersections.clear(); }},
      {"road ending at an evacuee point's connection node", kLoadBadFile, "道路.csv",
       "3行目（データ2件目）、列「終点交差点番号」",
       [](auto& b) { b.Network.Intersections[2].EvacueeConnection = -1; }},
      {"road from an intersection to itself", kLoadBadFile, "道路.csv", "3行目（データ2件目）、列「終点交差点番号」",
       [](auto& b) { b.Network.Roads[1].EndNode = 2; }},
      {"road end that is no whole number", kLoadBadFile, "道路.csv", "2行目（データ1件目）、列「終点交差点番号」",
       [](auto&) {},
       [](const auto& b) {
         std::string csv = sim_fixture::RoadsCsv(b.Network);
         csv.replace(csv.find("1,2\r\n"), 3, "1,1.5");
         b.WriteText("道路.csv", csv);
       }},
      {"roads cut inside their header", kLoadBadFile, "道路.csv",
       "1行目、列「終点交差点番号」: ファイルが見出し行の途中で終わっています", [](auto&) {},
       [](const auto& b) { b.WriteText("道路.csv", "\"始点交差点番号\",\"終点"); }},
      {"roads under the header of the intersections", kLoadBadFile, "道路.csv",
       "1行目、列「始点交差点番号」: 見出し行が違います", [](auto&) {},
       [](const auto& b) { b.WriteText("道路.csv", "\"X座標\",\"Y座標\",\"領域外接続\",\"避難接続\"\r\n"); }},
      {"intersections cut inside their header", kLoadBadFile, "交差点.csv",
       "1行目、列「避難接続」: ファイルが見出し行の途中で終わっています", [](auto&) {},
       [](const auto& b) { b.WriteText("交差点.csv", "\"X座標\",\"Y座標\",\"領域外接続\",\"避難"); }},
      {"building of two vertices", kLoadNoBuildings, "建物＿形態.csv", "3行目（データ2件目）、列「頂点数」",
       [](auto& b) { b.Tables.BuildingVertexCount[2] = 2; }},
      {"tree width -1", kLoadBadFile, "植樹＿位置.csv", "2行目（データ1件目）、列「植樹幅」",
       [](auto& b) { b.Tables.TreePosWidth[1] = -1; }},
      {"negative tree height", kLoadBadFile, "植樹＿位置.csv", "2行目（データ1件目）、列「植樹高さ」",
       [](auto& b) { b.Tables.TreePosHeight[1] = -3; }},
  };
  // A good load first: a failed load leaves it in place.
  LoadOk(builder.Write());
  const Model good = model;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim_fixture::TempFolder f;
    StateFolderBuilder b(f.Path(), "Broken");
    c.change(b);
    const fs::path status = b.Write();
    if (c.edit) c.edit(b);
    const std::string heading =
        c.code == kLoadNoStatus  ? "　実行可能なデータフォルダがありません！　\r\n"
        : c.code == kLoadBadFile ? "　データファイルを読み込めません！　エラー11\r\n"
                                 : "　実行に必要なデータが揃っていません！　エラー" + std::to_string(c.code) + "\r\n";
    prompter.Expect(heading, MsgResult::OK);
    EXPECT_EQ(Load(status).Code, c.code);
    const std::string& text = prompter.Asked().back().text;
    const std::string path = platform::PathText(b.StateFolder() / c.file);
    EXPECT_NE(text.find("\r\n　" + path + "\r\n　" + c.where), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.size() - std::string(kClosing).size()), kClosing);
    EXPECT_EQ(model.DataName, good.DataName);
    EXPECT_EQ(model.StateFolder, good.StateFolder);
    EXPECT_EQ(model.BlockBuildingNo, good.BlockBuildingNo);
    EXPECT_TRUE(model.HasData);
  }
  prompter.ExpectNoMore();
}

// The data change writes a building of no vertices (one redrawn from its
// first vertex that took another class before any vertex was entered): the
// simulator reads it, as a point.
TEST_F(LoaderTest, ABuildingOfNoVerticesLoads) {
  builder.Tables.BuildingVertexCount[2] = 0;
  LoadOk(builder.Write());
  EXPECT_EQ(model.BuildingVertexCount[2], 0);
  prompter.ExpectNoMore();
}

// Something other than a file where a data file belongs is named in the
// message, not called missing; at a required file's path the load fails for
// that file, at a network file's path the file is reported as unusable (not
// taken as no network). Neither waits on a pipe.
TEST_F(LoaderTest, SomethingOtherThanAFileAtADataPathIsNamedNotCalledMissing) {
  constexpr const char* kRequired = "　実行に必要なデータが揃っていません！　エラー2\r\n";
  constexpr const char* kUnusable = "　データファイルを読み込めません！　エラー11\r\n";
  struct Case {
    const char* file;
    const char* name;
    std::function<void(const fs::path&)> make;
    const char* says;
    const char* message;
    int code;
  } cases[] = {
      {"建物＿形態.csv", "named pipe", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); },
       "名前付きパイプ", kRequired, kLoadNoBuildings},
      {"建物＿形態.csv", "folder", [](const fs::path& p) { fs::create_directory(p); }, "フォルダ", kRequired,
       kLoadNoBuildings},
      {"交差点.csv", "named pipe", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }, "名前付きパイプ",
       kUnusable, kLoadBadFile},
      {"道路.csv", "folder", [](const fs::path& p) { fs::create_directory(p); }, "フォルダ", kUnusable, kLoadBadFile},
      {"交差点.csv", "link loop", [](const fs::path& p) { fs::create_symlink(p, p); }, "循環", kUnusable, kLoadBadFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + ": " + c.name);
    sim_fixture::TempFolder f;
    StateFolderBuilder b(f.Path(), "Odd");
    const fs::path status = b.Write();
    const fs::path odd = b.StateFolder() / c.file;
    b.Remove(c.file);
    c.make(odd);
    prompter.Expect(c.message, MsgResult::OK);
    EXPECT_EQ(Load(status).Code, c.code);
    const std::string& text = prompter.Asked().back().text;
    EXPECT_NE(text.find(platform::PathText(odd)), std::string::npos) << text;
    EXPECT_NE(text.find(c.says), std::string::npos) << text;
  }
  prompter.ExpectNoMore();
}

TEST_F(LoaderTest, MeshLayoutFarBeyondItsFilesFailsWithoutAllocatingIt) {
  // 2·10⁹ cells pass as a 32-bit count; the property file of six rows does not
  // hold them, and nothing is sized for them before that is known.
  builder.Write();
  builder.WriteText("メッシュ＿構成.csv",
                    "\"メッシュ列数(→方向)\",\"メッシュ行数(↓方向)\",\"メッシュ幅\"\r\n1,2000000000,10\r\n");
  prompter.Expect("エラー4", MsgResult::OK);
  EXPECT_EQ(Load(builder.StatusFilePath()).Code, kLoadNoMeshProperties);
  builder.WriteText("メッシュ＿構成.csv",
                    "\"メッシュ列数(→方向)\",\"メッシュ行数(↓方向)\",\"メッシュ幅\"\r\n0,2000000000,10\r\n");
  prompter.Expect("エラー1", MsgResult::OK);
  EXPECT_EQ(Load(builder.StatusFilePath()).Code, kLoadNoMeshLayout);
  prompter.ExpectNoMore();
}

// Hidden folders are never states; the work folders that rebuilds of
// earlier versions left, and anything else hidden, are left as they are.
TEST_F(LoaderTest, TheStateListSkipsHiddenFoldersAndLeavesThemAlone) {
  const std::string dead = std::to_string(test_support::EndedProcessId());
  const fs::path status = builder.Write();
  const fs::path set = builder.DataNameFolder();
  StateFolderBuilder kept(folder.Path(), "Sample", "変更2");
  kept.Write();
  auto hiddenState = [&](const std::string& name) {
    StateFolderBuilder hidden(folder.Path(), "Sample", "変更9");
    hidden.Write();
    fs::rename(hidden.StateFolder(), set / name);
  };
  hiddenState(".変更1.old-" + dead + "-0-7");
  hiddenState(".変更3.rebuild-" + dead + "-2-7");
  hiddenState(".mine");
  const auto before = test_support::Snapshot(set);
  LoadOk(status);
  EXPECT_EQ(model.StateList, (std::vector<std::string>{"初期状態", "変更2"}));
  EXPECT_EQ(test_support::Snapshot(set), before);
}

// A staging folder that is not this user's for its folder, in the state
// folder or in the data set's folder, changes nothing anywhere through a
// load, which goes on and says so once; one of this user's whose target is
// refused changes nothing and the load reads nothing; a well-formed one is
// finished within its folder.
TEST_F(LoaderTest, ALoadsRecoveryChangesNothingOutsideTheSetsOwnFolder) {
  using test_support::Outcome;
  for (const auto kind : {test_support::SetKind::State, test_support::SetKind::DataSet}) {
    const bool inDataNameFolder = kind == test_support::SetKind::DataSet;
    for (const test_support::CraftedStaging& c : test_support::CraftedStagingFolders(kind)) {
      SCOPED_TRACE(c.name + (inDataNameFolder ? " in the data set's folder" : " in the state folder"));
      const sim_fixture::TempFolder root;
      const StateFolderBuilder b(root.Path() / "base");
      const fs::path status = b.Write();
      const fs::path setFolder = inDataNameFolder ? b.DataNameFolder() : b.StateFolder();
      test_support::LaySetSurroundings(setFolder, root.Path(), kind);
      const fs::path staging = test_support::PutCraftedStaging(c, setFolder, root.Path());
      const auto before = test_support::Snapshot(root.Path());
      if (c.outcome == Outcome::Refused) {
        prompter.Expect(platform::PathText(setFolder), MsgResult::OK);
        EXPECT_EQ(Load(status).Code, kLoadBusy);
      } else {
        if (c.outcome == Outcome::Foreign) prompter.Expect(platform::LeftoverSaveText({staging}), MsgResult::OK);
        LoadOk(status);
      }
      prompter.ExpectNoMore();
      EXPECT_EQ(test_support::Snapshot(root.Path()),
                c.outcome == Outcome::Finished
                    ? test_support::AfterWellFormed(before, root.Path(), setFolder, staging, kind)
                    : before);
    }
  }
}

TEST_F(LoaderTest, InitialClassesAndStateListBelongToTheirDataSet) {
  StateFolderBuilder fire(folder.Path(), "Sample", "耐火化");
  fire.Tables.BuildingClass[1] = "B";
  const fs::path fireStatus = fire.Write();
  // "耐火化" first: no initial classes yet.
  LoadOk(fireStatus);
  EXPECT_EQ(model.InitialBuildingCount(), 0);
  EXPECT_EQ(model.StateList, (std::vector<std::string>{"初期状態", "耐火化"})) << "another data set's list is rebuilt";

  LoadOk(builder.Write());
  EXPECT_EQ(model.InitialBuildingClass[1], "A");
  StateFolderBuilder cleared(folder.Path(), "Sample", "空地化");
  cleared.Write();
  LoadOk(fireStatus);
  EXPECT_EQ(model.BuildingClass[1], "B");
  EXPECT_EQ(model.InitialBuildingClass[1], "A") << "kept from the last 初期状態 load";
  EXPECT_EQ(model.StateList, (std::vector<std::string>{"初期状態", "耐火化"})) << "other states keep the list";
  LoadOk(builder.StatusFilePath());
  EXPECT_EQ(model.StateList, (std::vector<std::string>{"初期状態", "空地化", "耐火化"}));

  // Another data set starts without them.
  StateFolderBuilder other(folder.Path(), "Other", "耐火化");
  LoadOk(other.Write());
  EXPECT_EQ(model.InitialBuildingCount(), 0);
  EXPECT_TRUE(model.InitialBuildingClass.empty());
  EXPECT_EQ(model.StateList, (std::vector<std::string>{"初期状態", "耐火化"})) << "its own states";
}

TEST_F(LoaderTest, ReadsTheConditionFileAndKeepsHeatPointsInsideTheMesh) {
  // Marked cells of an earlier load: one inside the new mesh, one outside.
  model.HeatPoints.assign(3, HeatDistancePoint{});
  model.HeatPoints[1].MeshI = 2, model.HeatPoints[1].MeshJ = 2, model.HeatPoints[1].MaxN = 40;
  model.HeatPoints[2].MeshI = 9, model.HeatPoints[2].MeshJ = 1;
  const fs::path status = builder.Write();
  LoadOk(status);
  ASSERT_EQ(model.HeatPointCount(), 1);
  EXPECT_EQ(model.HeatPoints[1].MeshI, 2);
  EXPECT_EQ(model.HeatPoints[1].MaxN, 0) << "distances start again";

  // A condition file in the state folder is read at the end of the load.
  model.FireStarts = {FireStart{}, FireStart{3, "L", 3, 2, "L", 0}};
  ChooseWindSpeed(model, 7);
  WriteConditionFile(model, 1);
  ChooseWindSpeed(model, 9);
  WriteConditionFile(model, 2);
  const LoadResult r = LoadOk(status);
  EXPECT_TRUE(r.ConditionFileRead);
  EXPECT_EQ(model.ConditionFilePath, builder.StateFolder() / "シミュレーション条件.txt");
  EXPECT_EQ(model.FireStartCount(), 1);
  EXPECT_EQ(model.BlockClass[3], "C2");
  EXPECT_EQ(PanelOf(model).Label2[5], "64 (㎡)");
  EXPECT_EQ(model.WindTable[0].Speed, 7);
  EXPECT_TRUE(model.TimeVaryingMode);
  EXPECT_TRUE(PanelOf(model).MenuEditFConfigSave);

  // With the repeat flag set the load reads the repeat copy and shows no greeting.
  model.RepeatRun = kTrue;
  EXPECT_TRUE(Load(status).Succeeded());
  EXPECT_EQ(model.RepeatRun, kTrue) << "the flag outlives the load";
  EXPECT_EQ(model.WindTable[0].Speed, 9);
  EXPECT_EQ(model.ConditionFilePath, builder.StateFolder() / "シミュレーション条件.txt");
  // Without a copy nothing is read and no condition file is in use.
  fs::remove(builder.StateFolder() / "SimSet.txt");
  EXPECT_TRUE(Load(status).Succeeded());
  EXPECT_EQ(model.FireStartCount(), 0);
  EXPECT_EQ(model.WindTable[0].Speed, 3);
  EXPECT_TRUE(model.ConditionFilePath.empty());
  EXPECT_FALSE(PanelOf(model).MenuEditFConfigSave);
  model.RepeatRun = kFalse;

  // A bad condition file: the load succeeds without it.
  builder.WriteText("シミュレーション条件.txt", "garbage\r\n");
  prompter.Expect("シミュレーション条件ファイルを読み込めません", MsgResult::OK);
  const LoadResult bad = LoadOk(status);
  EXPECT_FALSE(bad.ConditionFileRead);
  EXPECT_TRUE(model.ConditionFilePath.empty());
  EXPECT_EQ(model.FireStartCount(), 0);
  prompter.ExpectNoMore();
}

TEST(StartUp, DataFoldersCommandLineAndStateChoice) {
  sim_fixture::TempFolder program;
  const fs::path data = program.Path() / "Data";
  StateFolderBuilder(data, "B").Write();
  StateFolderBuilder(data, "A").Write();
  StateFolderBuilder(data, "NoInitial", "耐火化").Write();
  fs::create_directories(data / "Empty");
  EXPECT_EQ(ScanDataFolders(program.Path()), (std::vector<fs::path>{data / "A", data / "B"}));
  EXPECT_TRUE(ScanDataFolders(program.Path() / "none").empty());
  EXPECT_EQ(InitialStatusFilePath(data / "A"), data / "A" / "初期状態" / "データ作成状況.csv");

  EXPECT_EQ(StartupStatusFilePath("\"/x/a\"b/データ作成状況.csv\"", program.Path()),
            fs::path("/x/a\"b/データ作成状況.csv"));
  EXPECT_EQ(StartupStatusFilePath("/x/データ作成状況.csv", program.Path()), fs::path("/x/データ作成状況.csv"));
  EXPECT_TRUE(StartupStatusFilePath("", program.Path()).empty());
  StateFolderBuilder(data, "SampleData").Write();
  EXPECT_EQ(StartupStatusFilePath("", program.Path()), data / "SampleData" / "初期状態" / "データ作成状況.csv");

  Model m;
  m.BaseFolder = data;
  m.DataName = "A";
  m.StateName = "初期状態";
  EXPECT_EQ(StateStatusFilePath(m, "耐火化"), data / "A" / "耐火化" / "データ作成状況.csv");
  EXPECT_TRUE(StateStatusFilePath(m, "初期状態").empty());
  EXPECT_TRUE(StateStatusFilePath(m, "../B").empty());

  EXPECT_EQ(DataCaption(m, 2, 1, 7), "火災延焼シミュレーションVarmo Ver2.1.0.7 ( A )");
  EXPECT_EQ(NoDataNotice(),
            "　※注意！　実行データが選択されていません！　\r\n\r\n　ファイルメニュー  "
            "から読み込みたいデータフォルダ内の　\r\n"
            "　データ作成状況.csv　ファイルを指定して下さい！　");
  platform::ScriptedPrompter prompter;
  prompter
      .Expect("　作成したデータフォルダ内の　\r\n　データ作成状況.csv ファイルを　\r\n　選択して下さい。",
              MsgResult::OK)
      .Expect("  データフォルダ名：A の\r\n　シミュレーションを実行してもいいですか？　", MsgResult::Cancel);
  ShowOpenDataHint(prompter);
  EXPECT_FALSE(ConfirmOtherData(prompter, "A"));
  EXPECT_EQ(prompter.Asked()[1].buttons, platform::MsgButtons::OKCancel);

  m.StateFolder = data / "A" / "初期状態";
  platform::AtomicWriteFile(m.StateFolder / "Tmp.tmp", "x");
  platform::AtomicWriteFile(m.StateFolder / "SimSet.txt", "x");
  DeleteRunFiles(m);
  EXPECT_FALSE(fs::exists(m.StateFolder / "Tmp.tmp"));
  EXPECT_FALSE(fs::exists(m.StateFolder / "SimSet.txt"));
  EXPECT_TRUE(fs::exists(m.StateFolder / "データ作成状況.csv"));
}

// Leaving the program removes the run files only when they are plain files:
// a link of that name stays with what it points at, and so does a folder.
TEST(StartUp, LeavingRemovesOnlyPlainRunFiles) {
  sim_fixture::TempFolder root;
  Model m;
  m.StateFolder = root.Path() / "state";
  fs::create_directories(m.StateFolder);
  const fs::path elsewhere = root.Path() / "elsewhere.txt";
  platform::AtomicWriteFile(elsewhere, "keep");
  fs::create_symlink(elsewhere, m.StateFolder / "Tmp.tmp");
  fs::create_directory(m.StateFolder / "SimSet.txt");
  DeleteRunFiles(m);
  EXPECT_TRUE(fs::is_symlink(m.StateFolder / "Tmp.tmp"));
  EXPECT_TRUE(fs::exists(elsewhere));
  EXPECT_TRUE(fs::is_directory(m.StateFolder / "SimSet.txt"));
}

}  // namespace
}  // namespace simulator
