/*
 * Tests the condition file round trip: FormatConditionFile renders a model's end time, fire
 * starts, heat-distance points and wind change points as CP932 text, WriteConditionFile saves it
 * into the state folder, and ReadConditionFileForLoad parses it back, refusing bad files through
 * the prompter with the model left as it was. The fixture gives each test the small district in a
 * temporary state folder, with the end time box already chosen so the wind table is sized before
 * any read. Menu and dialog commands run against scripted prompters and file dialogs whose
 * expectations are consumed in order, and most tests end with ExpectNoMore so no message goes
 * unaccounted for.
 */
#include "simulator/scenario/condition_file.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/files/files.h"
#include "platform/texts/text.h"
#include "simulator/scenario/conditions.h"
#include "simulator/view/panel_state.h"
#include "tests/simulator/ui/prompted.h"
#include "tests/support/sim_fixture.h"

namespace simulator {
namespace {

namespace fs = std::filesystem;
using platform::MsgResult;

// Expected UTF-8 layout, compared only after conversion to CP932: rows end in CRLF and sections
// are parted by an empty line. It matches the model the first test builds: end time 1.0 h, fire
// starts at minutes 0 and 20, one heat point at (2, 2), and a wind change at minute 30.
const std::string kGolden =
    "\"単位時間(分)\",\"終了時間(時間)\"\r\n"
    "\"1\",\"1.0\"\r\n"
    "\r\n"
    "\"出火点数\"\r\n"
    "2\r\n"
    "\"出火時間(分)\",\"出火点ブロック番号\",\"元のブロック属性\",\"出火点番号I(→方向)\",\"出火点番号J(↓方向)\","
    "\"元のメッシュ属性\"\r\n"
    "0,1,\"A\",1,1,\"A\"\r\n"
    "20,3,\"L\",3,2,\"L\"\r\n"
    "\r\n"
    "\"熱量影響距離計算地点数\"\r\n"
    "1\r\n"
    "\"番号I(→方向)\",\"番号J(↓方向)\"\r\n"
    "2,2\r\n"
    "\r\n"
    "\"時間(分)\",\"風向\",\"風速(メートル毎秒)\"\r\n"
    "0,\"西\",3\r\n"
    "30,\"北\",5\r\n";

// `text` with the first `from` replaced by `to`.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  // The first occurrence only; a pattern met twice in kGolden is patched once.
  const auto at = text.find(from);
  // A pattern missing from the text is reported here, so a case cannot quietly run on the
  // unchanged golden file.
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

class ConditionFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Assigns only the DistrictTables part of the model; its other fields keep their defaults.
    static_cast<common::DistrictTables&>(model) = sim_fixture::SmallDistrict();
    model.StateFolder = folder.Path();
    // Choosing the box's own end time again sizes the wind table as a fresh load would.
    ChooseEndTime(model, EndTimeText(model.EndTimeBox));
  }
  fs::path WriteFile(const std::string& utf8, const std::string& name = "条件.txt") {
    const fs::path path = folder.Path() / name;
    // Stored as CP932 because the reader refuses bytes that are not Shift_JIS text.
    platform::AtomicWriteFile(path, platform::Utf8ToCp932(utf8));
    return path;
  }
  sim_fixture::TempFolder folder;
  Model model;
  platform::ScriptedPrompter prompter;
};

TEST_F(ConditionFileTest, WritesTheLayoutByteForByteAndReadsItBack) {
  ChooseEndTime(model, "1.0");
  // Slot 0 is an empty placeholder; the fire starts are slots 1 and 2.
  model.FireStarts = {FireStart{}, FireStart{1, "A", 1, 1, "A", 0}, FireStart{3, "L", 3, 2, "L", 20}};
  // HeatPoints is also 1-based, so a size of 2 holds one point.
  model.HeatPoints.assign(2, HeatDistancePoint{});
  model.HeatPoints[1].MeshI = 2;
  model.HeatPoints[1].MeshJ = 2;
  SetWindUntilNextChange(model.WindTable, 30, kNorth, 5);
  EXPECT_EQ(FormatConditionFile(model), platform::Utf8ToCp932(kGolden));

  // Argument 1 writes シミュレーション条件.txt; argument 2 writes SimSet.txt.
  WriteConditionFile(model, 1);
  const fs::path path = folder.Path() / "シミュレーション条件.txt";
  EXPECT_EQ(platform::ReadWholeFile(path), platform::Utf8ToCp932(kGolden));

  Model loaded;
  static_cast<common::DistrictTables&>(loaded) = sim_fixture::SmallDistrict();
  loaded.StateFolder = folder.Path();
  ChooseEndTime(loaded, EndTimeText(loaded.EndTimeBox));
  ASSERT_TRUE(ReadConditionFileForLoad(loaded, path, prompter));
  EXPECT_EQ(FormatConditionFile(loaded), platform::Utf8ToCp932(kGolden));
  EXPECT_EQ(loaded.FireStarts, model.FireStarts);
  // Reading the fire starts marks blocks 1 and 3 as C2, while block 2, which has no start, keeps
  // B.
  EXPECT_EQ(loaded.BlockClass[1], "C2");
  EXPECT_EQ(loaded.BlockClass[3], "C2");
  EXPECT_EQ(loaded.BlockClass[2], "B");
  EXPECT_EQ(PanelOf(loaded).Label2[5], "128 (㎡)");
  EXPECT_EQ(loaded.WindTable, model.WindTable);
  // A load switches the time-varying mode on and puts the change time box and the list back at
  // their first entry.
  EXPECT_TRUE(loaded.TimeVaryingMode);
  EXPECT_EQ(loaded.ChangeTimeBox, 0);
  EXPECT_EQ(loaded.ConditionListIndex, 0);
  prompter.ExpectNoMore();
}

// With no fire starts or heat points, each count of 0 is followed at once by the empty line, and
// 3.0 is the fixture's untouched end time box.
TEST_F(ConditionFileTest, EmptySectionsHaveNoColumnHeaders) {
  const std::string expected =
      "\"単位時間(分)\",\"終了時間(時間)\"\r\n\"1\",\"3.0\"\r\n\r\n\"出火点数\"\r\n0\r\n\r\n"
      "\"熱量影響距離計算地点数\"\r\n0\r\n\r\n\"時間(分)\",\"風向\",\"風速(メートル毎秒)\"\r\n0,\"西\",3\r\n";
  EXPECT_EQ(FormatConditionFile(model), platform::Utf8ToCp932(expected));
  WriteConditionFile(model, 2);
  EXPECT_EQ(platform::ReadWholeFile(folder.Path() / "SimSet.txt"), platform::Utf8ToCp932(expected));
}

TEST_F(ConditionFileTest, FirstWindRowGoesToMinuteZero) {
  // The first wind row moves to minute 30 and the second to 40, so the two rows stay in order.
  const std::string text =
      Replaced(Replaced(kGolden, "\r\n0,\"西\",3", "\r\n30,\"東\",4"), "30,\"北\",5", "40,\"北\",5");
  ASSERT_TRUE(ReadConditionFileForLoad(model, WriteFile(text), prompter));
  // The first row is taken as the wind from minute 0, whatever minute it names; minute 30 just
  // continues it unset, and only 40 is a change point.
  EXPECT_EQ(model.WindTable[0], (WindCondition{kEast, 4, kTrue}));
  EXPECT_EQ(model.WindTable[30], (WindCondition{kEast, 4, kFalse}));
  EXPECT_EQ(model.WindTable[40], (WindCondition{kNorth, 5, kTrue}));
  // Also a minute beyond the end time (read as a fresh load does, the mode off).
  model.TimeVaryingMode = false;
  // A first row at minute 500 lies far past the 60-minute end, yet it is still accepted and moved
  // to minute 0.
  ASSERT_TRUE(
      ReadConditionFileForLoad(model, WriteFile(Replaced(text, "\r\n30,\"東\",4", "\r\n500,\"南\",4")), prompter));
  EXPECT_EQ(model.WindTable[0], (WindCondition{kSouth, 4, kTrue}));
}

TEST_F(ConditionFileTest, WhatTheProgramWritesReadsBack) {
  // A start set at minute 150 is kept when the end time is cut to 1.0 h, and a
  // class the data files hold is written as it is: the saved file reads back.
  model.FireStarts = {FireStart{}, FireStart{1, "A", 1, 1, "A", 0}, FireStart{2, "", 2, 1, "Z9", 150}};
  ChooseEndTime(model, "1.0");
  WriteConditionFile(model, 1);
  Model loaded;
  static_cast<common::DistrictTables&>(loaded) = sim_fixture::SmallDistrict();
  loaded.StateFolder = folder.Path();
  ChooseEndTime(loaded, EndTimeText(loaded.EndTimeBox));
  ASSERT_TRUE(ReadConditionFileForLoad(loaded, folder.Path() / "シミュレーション条件.txt", prompter));
  EXPECT_EQ(loaded.FireStarts, model.FireStarts);
  // The end time is read from the file, not kept from the fresh model's box.
  EXPECT_EQ(EndTimeText(loaded.EndTimeBox), "1.0");
  prompter.ExpectNoMore();
}

TEST_F(ConditionFileTest, BadFilesAreRefusedAndChangeNothing) {
  struct Case {
    const char* name;
    std::string from, to;
  };
  // Each case patches one spot of kGolden, so every other part of the file stays valid.
  const std::vector<Case> cases = {
      {"unit time not offered", "\"1\",\"1.0\"", "\"2\",\"1.0\""},
      {"end time not offered", "\"1\",\"1.0\"", "\"1\",\"1\""},
      {"block beyond the table", "20,3,\"L\"", "20,9,\"L\""},
      {"block zero", "0,1,\"A\"", "0,0,\"A\""},
      {"cell outside the mesh", "20,3,\"L\",3,2", "20,3,\"L\",4,2"},
      {"negative ignition minute", "20,3,\"L\"", "-1,3,\"L\""},
      {"wind minute after the end", "30,\"北\",5", "61,\"北\",5"},
      {"wind direction not offered", "30,\"北\",5", "30,\"N\",5"},
      {"wind speed not offered", "30,\"北\",5", "30,\"北\",16"},
      {"fire-start count beyond the file", "\"出火点数\"\r\n2", "\"出火点数\"\r\n2000000000"},
      {"negative count", "\"熱量影響距離計算地点数\"\r\n1", "\"熱量影響距離計算地点数\"\r\n-1"},
      {"number with a point", "20,3,\"L\"", "20,3.5,\"L\""},
      {"missing field", "0,1,\"A\",1,1,\"A\"", "0,1,\"A\",1,1"},
      {"no wind rows", "0,\"西\",3\r\n30,\"北\",5\r\n", ""},
      {"unclosed quote", "\"1\",\"1.0\"", "\"1\",\"1.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = WriteFile(Replaced(kGolden, c.from, c.to));
    // Snapshot taken before the read, to show that a refused file leaves the model unchanged.
    const Model before = model;
    prompter.Expect("シミュレーション条件ファイルを読み込めません", MsgResult::OK);
    EXPECT_FALSE(ReadConditionFileForLoad(model, path, prompter));
    // At the margin: the heading, the path on a line of its own, the reason, and that nothing changed.
    const std::string& text = prompter.Asked().back().text;
    // rfind(..., 0) == 0 tests for a prefix: the message must begin with the heading, then the
    // path on its own line.
    EXPECT_EQ(text.rfind("シミュレーション条件ファイルを読み込めません！\r\nファイルパス:\r\n" +
                             platform::PathText(path) + "\r\n",
                         0),
              0u)
        << text;
    EXPECT_TRUE(text.ends_with("。\r\n\r\n条件は変更されていません。")) << text;
    EXPECT_EQ(prompter.Asked().back().title, "注意！");
    EXPECT_EQ(model.WindTable, before.WindTable);
    EXPECT_EQ(model.FireStarts, before.FireStarts);
    EXPECT_EQ(model.BlockClass, before.BlockClass);
    EXPECT_EQ(model.EndTimeBox, before.EndTimeBox);
    EXPECT_EQ(model.TimeVaryingMode, before.TimeVaryingMode);
  }
  // A direction that is no name of the box is refused by the checks of the
  // contents, after those that come before it; a bad speed on its line is
  // refused while the lines are read, so it is the one named.
  const std::string north = "30,\"北\",5";
  // With the direction bad alone, the direction is named; with the unit time also bad, the unit
  // time is named instead, since its check runs first. A speed of 16 is refused while lines are
  // read and is named with its line: kGolden's 17th line is the 30-minute wind row.
  const struct {
    std::string file;
    const char* reason;
  } named[] = {
      {Replaced(kGolden, north, "30,\"N\",5"), "\r\n風向・風速: 風向「N」は選択できる値ではありません。\r\n"},
      {Replaced(Replaced(kGolden, north, "30,\"N\",5"), "\"1\",\"1.0\"", "\"2\",\"1.0\""),
       "\r\n単位時間「2」は選択できる値ではありません。\r\n"},
      {Replaced(kGolden, north, "30,\"N\",16"), "\r\n17行目: 風速 16 は選択できる値(2～15)ではありません。\r\n"},
  };
  for (const auto& c : named) {
    SCOPED_TRACE(c.reason);
    prompter.Expect("シミュレーション条件ファイルを読み込めません", MsgResult::OK);
    EXPECT_FALSE(ReadConditionFileForLoad(model, WriteFile(c.file), prompter));
    EXPECT_NE(prompter.Asked().back().text.find(c.reason), std::string::npos) << prompter.Asked().back().text;
  }
  // Bytes that are no Shift_JIS text.
  const fs::path path = folder.Path() / "bad.txt";
  // 0x81 is a Shift_JIS lead byte with nothing after it, so the file ends in the middle of a
  // character.
  platform::AtomicWriteFile(path, platform::Utf8ToCp932(kGolden) + "\x81");
  prompter.Expect("文字コードがShift_JISではありません。\r\n", MsgResult::OK);
  EXPECT_FALSE(ReadConditionFileForLoad(model, path, prompter));
  prompter.ExpectNoMore();
}

TEST_F(ConditionFileTest, HeatCellsBeyondTheMeshAreKeptInPlaceAndWrittenBackUnchanged) {
  // A file made for a larger district: two of its three marked cells lie
  // beyond this 3 × 2 mesh.
  const std::string text =
      Replaced(kGolden, "\"熱量影響距離計算地点数\"\r\n1\r\n\"番号I(→方向)\",\"番号J(↓方向)\"\r\n2,2\r\n",
               "\"熱量影響距離計算地点数\"\r\n3\r\n\"番号I(→方向)\",\"番号J(↓方向)\"\r\n"
               "40,30\r\n2,2\r\n2,3\r\n");
  // Copy kept to start the second read from the same state.
  const Model pristine = model;
  ASSERT_TRUE(ReadConditionFileForLoad(model, WriteFile(text), prompter));
  EXPECT_EQ(model.FireStartCount(), 2);
  EXPECT_EQ(model.FireStarts[2], (FireStart{3, "L", 3, 2, "L", 20}));
  EXPECT_EQ(model.WindTable[30], (WindCondition{kNorth, 5, kTrue}));
  ASSERT_EQ(model.HeatPointCount(), 3);
  // Three points plus the placeholder in slot 0.
  ASSERT_EQ(model.HeatPoints.size(), 4u);
  const std::vector<std::pair<int, int>> cells{{40, 30}, {2, 2}, {2, 3}};
  for (std::size_t k = 1; k <= 3; ++k)
    EXPECT_EQ(std::make_pair(model.HeatPoints[k].MeshI, model.HeatPoints[k].MeshJ), cells[k - 1]) << k;
  // Written back (the condition file or the repeat copy), the rows are those read.
  EXPECT_EQ(platform::Cp932ToUtf8(FormatConditionFile(model)), text);

  // Only cells beyond the mesh: both are kept, the fire starts still apply.
  model = pristine;
  // (5, 1) and (1, 9) both lie outside the 3 × 2 mesh, leaving no point inside it.
  ASSERT_TRUE(
      ReadConditionFileForLoad(model, WriteFile(Replaced(text, "\r\n2,2\r\n2,3\r\n", "\r\n5,1\r\n1,9\r\n")), prompter));
  EXPECT_EQ(model.HeatPointCount(), 3);
  EXPECT_EQ(model.FireStartCount(), 2);
  prompter.ExpectNoMore();
}

TEST_F(ConditionFileTest, MenuReaderAsksAboutTheModeAndReplacesFireStarts) {
  model.FireStarts = {FireStart{}, FireStart{2, "B", 2, 1, "B", 0}};
  // Cuts the whole fire-start section, from its heading up to the empty line before the heat
  // section, and leaves a count of 0.
  const std::string text = Replaced(
      kGolden,
      kGolden.substr(kGolden.find("\"出火点数\""), kGolden.find("\r\n\r\n\"熱量") - kGolden.find("\"出火点数\"")),
      "\"出火点数\"\r\n0");
  model.ConditionFilePath = WriteFile(text);

  // With the mode off, the read turns it on and asks for a change time.
  prompter.Expect("条件を変更する時刻を選択して", MsgResult::OK);
  ReadConditionFile(model, prompter);
  EXPECT_EQ(model.FireStartCount(), 0);
  // The area label drops to 0 because the file's empty list replaces the model's start.
  EXPECT_EQ(PanelOf(model).Label2[5], "0 (㎡)");
  EXPECT_TRUE(model.TimeVaryingMode);
  EXPECT_EQ(model.HeatPointCount(), 1);

  // Read again with the mode on: Cancel keeps it on, the second question resets it.
  prompter.Expect("設定を変更してもいいですか", MsgResult::Cancel);
  prompter.Expect("設定を変更してもいいですか", MsgResult::OK);
  ReadConditionFile(model, prompter);
  EXPECT_FALSE(model.TimeVaryingMode);
  // After the reset, the list holds the minute-0 entry and 新規追加.
  EXPECT_EQ(ConditionListItems(model).size(), 2u) << "the reset leaves minute 0 only";

  // A missing file does nothing.
  model.ConditionFilePath = folder.Path() / "none.txt";
  // A missing file raises no message, which the final ExpectNoMore confirms.
  ReadConditionFile(model, prompter);
  prompter.ExpectNoMore();
}

TEST_F(ConditionFileTest, SaveCommandConfirmsOrReportsTheFailure) {
  prompter.Expect("データフォルダ内にシミュレーション条件ファイルを保存しました！", MsgResult::OK);
  SaveConditionFileCommand(model, prompter);
  EXPECT_EQ(prompter.Asked().back().title, "確認");
  EXPECT_EQ(prompter.Asked().back().icon, platform::MsgIcon::None);

  // A folder that does not exist makes the save fail, which the command reports.
  model.StateFolder = folder.Path() / "missing";
  prompter.Expect("保存できませんでした", MsgResult::OK);
  SaveConditionFileCommand(model, prompter);
  prompter.ExpectNoMore();
}

TEST_F(ConditionFileTest, OpenDialogsStripQuotesAndReportCancel) {
  platform::ScriptedFileDialogs dialogs;
  fs::create_directories(folder.Path() / "Data");
  // The first answer comes back wrapped in quotes; the second is a cancelled dialog.
  dialogs.ExpectOpenFile(fs::path("\"/x/データ作成状況.csv\"")).ExpectOpenFile(std::nullopt);
  EXPECT_EQ(ChooseStatusFile(dialogs, prompter, folder.Path()), fs::path("/x/データ作成状況.csv"));
  // The dialog opens in the Data folder under the given folder.
  EXPECT_EQ(dialogs.OpenRequests()[0].initialFolder, folder.Path() / "Data");
  EXPECT_EQ(dialogs.OpenRequests()[0].filter,
            "データ作成状況ファイル(.csv)|データ作成状況.csv|全てのファイル(*.*)|*.*");
  // A cancelled choice warns the user and returns no path.
  prompter.Expect("実行データが選択されませんでした", MsgResult::OK);
  EXPECT_FALSE(ChooseStatusFile(dialogs, prompter, folder.Path()));

  model.ConditionFilePath = "/keep.txt";
  // A cancelled dialog leaves the file in use as it was; a chosen one replaces it.
  dialogs.ExpectOpenFile(std::nullopt).ExpectOpenFile(fs::path("/a/b.txt"));
  ChooseConditionFile(model, dialogs, folder.Path());
  EXPECT_EQ(model.ConditionFilePath, fs::path("/keep.txt"));
  ChooseConditionFile(model, dialogs, folder.Path());
  EXPECT_EQ(model.ConditionFilePath, fs::path("/a/b.txt"));

  // The read command: cancelled without a file in use disables saving; a chosen file is read.
  model.ConditionFilePath.clear();
  model.ConditionSaveAvailable = true;
  dialogs.ExpectOpenFile(std::nullopt);
  ReadConditionFileCommand(model, dialogs, prompter, folder.Path());
  // Cancelled with no file in use, the command disables the save menu item.
  EXPECT_FALSE(PanelOf(model).MenuEditFConfigSave);
  dialogs.ExpectOpenFile(WriteFile(kGolden));
  prompter.Expect("条件を変更する時刻を選択して", MsgResult::OK);
  ReadConditionFileCommand(model, dialogs, prompter, folder.Path());
  // The chosen file is read, so its two fire starts replace the model's and saving is enabled
  // again.
  EXPECT_EQ(model.FireStartCount(), 2);
  EXPECT_TRUE(PanelOf(model).MenuEditFConfigSave);
  prompter.ExpectNoMore();
}

}  // namespace
}  // namespace simulator
