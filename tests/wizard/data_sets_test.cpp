/*
 * Tests how the wizard's start screen finds, opens, names and makes data sets on disk. This covers
 * scanning a data folder for states, opening a status file and recovering any interrupted staged
 * write, and picking free and valid names. It also covers placing a new initial state, making 耐火化
 * or 空地化 variants from an initial state, replacing files and asking the start screen's questions.
 * Tests lay real folders in a TempDir and compare what each function leaves on disk and in a
 * DataStore. The recovery tests drive platform::FileSet's step counter and kill switch and use
 * crafted staging folders from test_support.
 */
#include "wizard/data_sets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/files/file_set.h"
#include "platform/files/files.h"
#include "store/data_files.h"
#include "store/set_rules.h"
#include "store/table_files.h"
#include "tests/support/crafted_sets.h"
#include "tests/support/store_fixture.h"

namespace {

namespace fs = std::filesystem;
using store_fixture::TempDir;

// The default content x keeps the file non-empty, and tests that compare copies pass their own
// bytes.
void Touch(const fs::path& file, const std::string& bytes = "x") {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << bytes;
}

// By default the status has 4 as its current and furthest step and a scale of 2 pixels per metre.
void WriteStatus(const fs::path& stateFolder, const std::string& dataName, const std::string& stateName,
                 const std::string& imageType = ".png", std::int16_t step = 4, std::int16_t ppm = 2) {
  fs::create_directories(stateFolder);
  store::WriteStatusFile(stateFolder / "データ作成状況.csv", {dataName, stateName, imageType, step, step, ppm});
}

TEST(ScanDataFolders, ListsInitialThenClearedThenFireProofedAndSkipsDataSetsWithoutInitialState) {
  TempDir tmp;
  fs::path data = tmp.Path() / "Data";
  WriteStatus(data / "Town" / "耐火化", "Town", "耐火化");
  WriteStatus(data / "Town" / "空地化", "Town", "空地化");
  WriteStatus(data / "Town" / "初期状態", "Town", "初期状態");
  WriteStatus(data / "Town" / "変更1", "Town", "変更1");  // the simulator's states are not listed
  WriteStatus(data / "Orphan" / "耐火化", "Orphan", "耐火化");
  WriteStatus(data / "Orphan" / "空地化", "Orphan", "空地化");
  // Empty has an initial state folder but no status file, Orphan has no initial state at all and
  // loose.csv is no folder, so none of these is listed.
  fs::create_directories(data / "Empty" / "初期状態");
  Touch(data / "loose.csv");

  std::vector<std::string> list;
  wizard::ScanDataFolders(data, list);
  // Only Town's three states are listed, in the order 初期状態, 空地化, 耐火化, whatever order they were
  // written in.
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(fs::path(list[0]), data / "Town" / "初期状態");
  EXPECT_EQ(fs::path(list[1]), data / "Town" / "空地化");
  EXPECT_EQ(fs::path(list[2]), data / "Town" / "耐火化");
  // The caption is the data name and state name joined as Town/空地化; the Data folder is left out
  // even though tmp is passed.
  EXPECT_EQ(wizard::OtherDataCaption(list[1], tmp.Path()), "Town/空地化");

  std::vector<std::string> none;
  // A missing folder gives an empty list, not an error.
  wizard::ScanDataFolders(tmp.Path() / "missing", none);
  EXPECT_TRUE(none.empty());
}

TEST(OpenDataSet, TakesTheFoldersFromWhereTheStatusFileLiesAndEmptiesTheTables) {
  TempDir tmp;
  // A written sample set with buildings shows that opening another set empties the tables already
  // loaded.
  store::DataStore first = store_fixture::SmallDataSet(tmp.Path() / "Data", "Sample");
  store_fixture::WriteAll(first);
  ASSERT_GT(first.BuildingCount, 0);

  WriteStatus(tmp.Path() / "Data" / "Other" / "空地化", "Other", "空地化", ".jpg", 3, 4);
  // The path holds a '.' step, but StateFolder is expected without it, so the path is normalized
  // before the folders are taken.
  const auto error =
      wizard::OpenDataSet(first, tmp.Path() / "Data" / "Other" / "." / "空地化" / "データ作成状況.csv").problem;
  ASSERT_FALSE(error) << *error;
  EXPECT_EQ(first.StateFolder, tmp.Path() / "Data" / "Other" / "空地化");
  // BaseFolder is two levels above the status file's folder: from the state folder, up to the
  // data-name folder, then up to Data.
  EXPECT_EQ(first.BaseFolder, tmp.Path() / "Data");
  EXPECT_EQ(first.CurrentStep, 3);
  EXPECT_EQ(first.PixelsPerMetre, 4);
  EXPECT_EQ(first.BuildingCount, 0);
  EXPECT_TRUE(first.BuildingX.empty());
  EXPECT_EQ(first.MeshWidth, 0);
  EXPECT_EQ(first.IntersectionCount, 0);
  EXPECT_EQ(first.TreeCount, 0);
}

TEST(OpenDataSet, RefusesUnreadableFilesAndNamesOfOtherFolders) {
  TempDir tmp;
  fs::path bad = tmp.Path() / "Bad" / "初期状態" / "データ作成状況.csv";
  // A header line followed by a row of two numbers cannot be read as a status record.
  Touch(bad, "\"データ名\"\r\n1,2\r\n");
  // Moved's status names Elsewhere and Sample's names 耐火化 while it lies in 初期状態, so each refusal
  // comes from a name that does not match its folder.
  WriteStatus(tmp.Path() / "Moved" / "初期状態", "Elsewhere", "初期状態");
  WriteStatus(tmp.Path() / "Sample" / "初期状態", "Sample", "耐火化");

  for (fs::path path : {bad, tmp.Path() / "Moved" / "初期状態" / "データ作成状況.csv",
                        tmp.Path() / "Sample" / "初期状態" / "データ作成状況.csv", tmp.Path() / "none.csv"}) {
    store::DataStore s;
    // A non-zero building count shows that even a refused opening empties the tables, and it
    // leaves the status and state paths empty.
    s.BuildingCount = 1;
    const auto error = wizard::OpenDataSet(s, path).problem;
    ASSERT_TRUE(error) << path;
    EXPECT_FALSE(error->empty());
    EXPECT_TRUE(s.StatusFilePath.empty());
    EXPECT_TRUE(s.StateFolder.empty());
    EXPECT_EQ(s.BuildingCount, 0);
  }
  // Names of other folders: the refusal says how to set either name right.
  store::DataStore s;
  // The refusal quotes the names from the file, here Elsewhere and 初期状態, so the user knows what to
  // rename the folders to.
  const std::string moved = *wizard::OpenDataSet(s, tmp.Path() / "Moved" / "初期状態" / "データ作成状況.csv").problem;
  EXPECT_NE(moved.find("フォルダの名前を「Elsewhere」と「初期状態」に戻してから、もう一度開いて下さい"),
            std::string::npos)
      << moved;
  EXPECT_NE(moved.find("火災シミュレーションプログラムで開くと"), std::string::npos) << moved;
}

// A staging folder that is not this user's for its folder, in the state
// folder or in the data set's folder, changes nothing anywhere through the
// opening, which goes on and hands it back to be told; one of this
// user's whose target is refused changes nothing and the opening reads
// nothing; a well-formed one is finished.
TEST(OpenDataSet, ItsRecoveryChangesNothingOutsideTheSetsOwnFolder) {
  using test_support::Outcome;
  // Each crafted staging folder is tried both in the state folder and in the data-name folder
  // above it.
  for (const auto kind : {test_support::SetKind::State, test_support::SetKind::DataSet}) {
    const bool inDataNameFolder = kind == test_support::SetKind::DataSet;
    for (const test_support::CraftedStaging& c : test_support::CraftedStagingFolders(kind)) {
      SCOPED_TRACE(c.name + (inDataNameFolder ? " in the data set's folder" : " in the state folder"));
      TempDir root;
      const fs::path state = root.Path() / "Data" / "Town" / "初期状態";
      WriteStatus(state, "Town", "初期状態");
      // For DataSet the set folder is the data-name folder and for State it is the state folder,
      // matching where LaySetSurroundings and PutCraftedStaging place things.
      const fs::path setFolder = inDataNameFolder ? state.parent_path() : state;
      test_support::LaySetSurroundings(setFolder, root.Path(), kind);
      const fs::path staging = test_support::PutCraftedStaging(c, setFolder, root.Path());
      // This snapshot of the whole temporary root is what a refused or foreign staging folder must
      // leave unchanged.
      const auto before = test_support::Snapshot(root.Path());
      store::DataStore s;
      const wizard::DataSetOpening opened = wizard::OpenDataSet(s, state / "データ作成状況.csv");
      const auto& error = opened.problem;
      // Refused staging stops the opening with text naming the set folder. Otherwise the opening
      // goes on, a foreign staging folder comes back untouched in notes.leftovers, and any other
      // kind leaves no leftover.
      if (c.outcome == Outcome::Refused) {
        ASSERT_TRUE(error);
        EXPECT_NE(error->find(platform::PathText(setFolder)), std::string::npos) << *error;
      } else {
        EXPECT_FALSE(error) << *error;
        EXPECT_EQ(opened.notes.leftovers,
                  c.outcome == Outcome::Foreign ? std::vector<fs::path>{staging} : std::vector<fs::path>{});
      }
      // Only the Finished outcome may change the disk, and then exactly as AfterWellFormed derives
      // from the earlier snapshot.
      EXPECT_EQ(test_support::Snapshot(root.Path()),
                c.outcome == Outcome::Finished
                    ? test_support::AfterWellFormed(before, root.Path(), setFolder, staging, kind)
                    : before);
    }
  }
}

// A rebuild stages a whole new state folder in the data set's folder: killed
// at any step, the opening of that state finds it whole, old or new.
TEST(OpenDataSet, FinishesOrUndoesAnInterruptedRebuildOfItsState) {
  TempDir root;
  const fs::path dataName = root.Path() / "Data" / "Town";
  const fs::path state = dataName / "変更1";
  // reset wipes the data-name folder and rewrites the initial state and a 変更1 state at step 4, so
  // each kill starts from the same old set.
  auto reset = [&] {
    fs::remove_all(dataName);
    WriteStatus(dataName / "初期状態", "Town", "初期状態");
    WriteStatus(state, "Town", "変更1", ".png", 4);
  };
  // rebuild stages a new 変更1 folder whose status has step 9 and commits it in place of the old
  // one.
  auto rebuild = [&] {
    platform::FileSet set(dataName, store::DataSetFolderRule());
    const fs::path built = set.StageFolder(state);
    store::WriteStatusFile(built / "データ作成状況.csv", {"Town", "変更1", ".png", 9, 9, 2});
    set.Commit();
  };
  reset();
  // A stop of -1 runs the rebuild to the end, so StepsForTesting gives the number of points a kill
  // can come after.
  platform::FileSet::StopAfterStepsForTesting(-1);
  rebuild();
  const int steps = platform::FileSet::StepsForTesting();
  bool sawOld = false, sawNew = false;
  for (int k = 0; k < steps; ++k) {
    SCOPED_TRACE("killed after step " + std::to_string(k));
    reset();
    // Stopping after k steps throws SimulatedKill partway through, leaving the folders as a killed
    // process would.
    platform::FileSet::StopAfterStepsForTesting(k);
    EXPECT_THROW(rebuild(), platform::SimulatedKill);
    // The stop is turned off before opening, so the recovery that OpenDataSet runs is not itself
    // cut short.
    platform::FileSet::StopAfterStepsForTesting(-1);
    store::DataStore s;
    const auto error = wizard::OpenDataSet(s, state / "データ作成状況.csv").problem;
    ASSERT_FALSE(error) << *error;
    // Step 4 means the old state was kept and step 9 means the new one was finished; nothing else
    // is accepted.
    EXPECT_TRUE(s.CurrentStep == 4 || s.CurrentStep == 9) << s.CurrentStep;
    sawOld = sawOld || s.CurrentStep == 4;
    sawNew = sawNew || s.CurrentStep == 9;
    // No staging folder may remain in the data-name folder once the opening has recovered it.
    for (const auto& e : fs::directory_iterator(dataName))
      EXPECT_FALSE(platform::FileSet::IsStagingName(e.path().filename().string())) << e.path();
  }
  // Both results must occur across the kill points, so both the undo and the finishing paths are
  // exercised.
  EXPECT_TRUE(sawOld);
  EXPECT_TRUE(sawNew);
}

TEST(NextSampleName, TakesTheFirstFreeNumber) {
  TempDir tmp;
  // Numbers start at 1. With Sample1 and Sample3 present the gap Sample2 is chosen, and once a
  // plain file named Sample2 exists the next free number is 4.
  EXPECT_EQ(wizard::NextSampleName(tmp.Path()), "Sample1");
  fs::create_directories(tmp.Path() / "Sample1");
  fs::create_directories(tmp.Path() / "Sample3");
  EXPECT_EQ(wizard::NextSampleName(tmp.Path()), "Sample2");
  Touch(tmp.Path() / "Sample2");  // a file of the name counts as taken too
  EXPECT_EQ(wizard::NextSampleName(tmp.Path()), "Sample4");
}

TEST(CheckTypedDataName, RefusesNamesThatAreNoPlainFolderName) {
  using wizard::NameProblem;
  struct Case {
    std::string name;
    NameProblem expected;
  };
  // Path separators, colon, *, ?, angle brackets and | give ForbiddenCharacter. Names of only dots
  // or blanks, a trailing dot or ideographic space, a tab, a double quote or a character outside
  // Shift_JIS give NotAFolderName.
  const Case cases[] = {
      {"湖陽市緑台地区", NameProblem::None},
      {"Town 2", NameProblem::None},
      {"a.b", NameProblem::None},
      {"a/b", NameProblem::ForbiddenCharacter},
      {"a\\b", NameProblem::ForbiddenCharacter},
      {"a:b", NameProblem::ForbiddenCharacter},
      {"*", NameProblem::ForbiddenCharacter},
      {"a?", NameProblem::ForbiddenCharacter},
      {"<a>", NameProblem::ForbiddenCharacter},
      {"a|b", NameProblem::ForbiddenCharacter},
      {".", NameProblem::NotAFolderName},
      {"..", NameProblem::NotAFolderName},
      {"...", NameProblem::NotAFolderName},
      {". .", NameProblem::NotAFolderName},
      {"　", NameProblem::NotAFolderName},
      {"a\tb", NameProblem::NotAFolderName},
      {"a\"b", NameProblem::NotAFolderName},
      {"town.", NameProblem::NotAFolderName},
      {"town　", NameProblem::NotAFolderName},
      {"\xF0\x9F\x94\xA5", NameProblem::NotAFolderName},  // not storable in Shift_JIS
  };
  for (const Case& c : cases) EXPECT_EQ(wizard::CheckTypedDataName(c.name), c.expected) << c.name;
  // Blanks at both ends are removed, and a name of blanks only trims to empty.
  EXPECT_EQ(wizard::TrimBlanks("  Town A  "), "Town A");
  EXPECT_EQ(wizard::TrimBlanks("   "), "");
}

TEST(PlaceInitialState, TypedNameGoesInsideThePickedFolderEmptyNameUsesItAsTheDataNameFolder) {
  // A typed name makes the picked folder the base, and the state folder is base/Town/初期状態.
  auto typed = wizard::PlaceInitialState("/home/u/maps", "Town");
  ASSERT_TRUE(typed);
  EXPECT_EQ(typed->BaseFolder, fs::path("/home/u/maps"));
  EXPECT_EQ(typed->StateFolder, fs::path("/home/u/maps/Town/初期状態"));

  // With no name, the picked folder itself, trailing slash included, is the data-name folder and
  // its parent is the base.
  auto picked = wizard::PlaceInitialState("/home/u/maps/Town/", "");
  ASSERT_TRUE(picked);
  EXPECT_EQ(picked->BaseFolder, fs::path("/home/u/maps"));
  EXPECT_EQ(picked->DataName, "Town");
  EXPECT_EQ(picked->StateFolder, fs::path("/home/u/maps/Town/初期状態"));

  // The root has no name to take and .. is no folder name, so neither gives a place.
  EXPECT_FALSE(wizard::PlaceInitialState("/", ""));
  EXPECT_FALSE(wizard::PlaceInitialState("/home/u", ".."));
}

// An initial state with outlines, its own background and aerial photo.
struct VariantFixture {
  // The status has step 7 and scale 4, and the variant's status is checked against these values.
  TempDir tmp;
  fs::path d = tmp.Path() / "Data" / "Town";
  fs::path initial = d / "初期状態";
  VariantFixture() {
    WriteStatus(initial, "Town", "初期状態", ".png", 7, 4);
    Touch(initial / "建物＿形態.csv", "outlines");
    Touch(initial / "背景.png", "background");
    Touch(initial / "航空写真.png", "aerial");
  }
};

TEST(VariantState, OverwritingDeletesExactlyTheSevenDerivedFilesAndCopiesOutlinesAndPictures) {
  VariantFixture f;
  fs::path target = f.d / "耐火化";
  // Every derived file and four other files are laid in the target first, so the test can tell
  // which are deleted and which are kept.
  for (std::string_view file : wizard::kDerivedFiles) Touch(target / fs::path(std::string(file)));
  for (const char* kept : {"交差点.csv", "道路.csv", "避難.csv", "建物＿形態.csv"}) Touch(target / kept, "old");

  // ExamineVariantSource judges the chosen status file before MakeVariantState touches anything,
  // and its error text is shown if it refuses.
  auto check = wizard::ExamineVariantSource(f.initial / "データ作成状況.csv");
  ASSERT_TRUE(check.source) << check.error;
  store::DataStore s;
  wizard::MakeVariantState(s, *check.source, "耐火化");

  for (std::string_view file : wizard::kDerivedFiles) EXPECT_FALSE(fs::exists(target / fs::path(std::string(file))));
  // Files outside the derived list keep their old content, while the outlines and both pictures
  // are replaced by the initial state's copies.
  EXPECT_EQ(platform::ReadWholeFile(target / "交差点.csv"), "old");
  EXPECT_EQ(platform::ReadWholeFile(target / "道路.csv"), "old");
  EXPECT_EQ(platform::ReadWholeFile(target / "建物＿形態.csv"), "outlines");
  EXPECT_EQ(platform::ReadWholeFile(target / "背景.png"), "background");
  EXPECT_EQ(platform::ReadWholeFile(target / "航空写真.png"), "aerial");
  EXPECT_EQ(s.BackgroundPath, target / "背景.png");
  EXPECT_EQ(s.StateFolder, target);
  EXPECT_EQ(s.BaseFolder, f.tmp.Path() / "Data");

  common::DataStatus status = store::ReadStatusFile(target / "データ作成状況.csv");
  // The new status names the variant state, keeps .png and scale 4, and has steps 3 and 3 rather
  // than the source's 7.
  EXPECT_EQ(status, (common::DataStatus{"Town", "耐火化", ".png", 3, 3, 4}));
}

TEST(VariantState, SharedBackgroundIsUsedFromTheDataNameFolderWithoutACopy) {
  VariantFixture f;
  // With the state's own picture removed and one placed in the data-name folder, that shared
  // picture is used where it lies and nothing is copied.
  fs::remove(f.initial / "背景.png");
  Touch(f.d / "背景.png", "shared");
  auto check = wizard::ExamineVariantSource(f.initial / "データ作成状況.csv");
  ASSERT_TRUE(check.source) << check.error;
  store::DataStore s;
  wizard::MakeVariantState(s, *check.source, "空地化");
  EXPECT_FALSE(fs::exists(f.d / "空地化" / "背景.png"));
  EXPECT_EQ(s.BackgroundPath, f.d / "背景.png");
}

TEST(VariantState, SourceChecksRefuseBeforeAnythingIsTouched) {
  VariantFixture f;
  WriteStatus(f.d / "耐火化", "Town", "耐火化");
  Touch(f.d / "other" / "データ作成状況.csv");
  Touch(f.initial / "status.csv");
  // A status of a state other than the initial one, an unreadable status file in a folder named
  // other, and a file not named データ作成状況.csv are each refused.
  for (fs::path chosen :
       {f.d / "耐火化" / "データ作成状況.csv", f.d / "other" / "データ作成状況.csv", f.initial / "status.csv"}) {
    EXPECT_FALSE(wizard::ExamineVariantSource(chosen).source) << chosen;
  }
  fs::remove(f.initial / "建物＿形態.csv");
  auto noOutlines = wizard::ExamineVariantSource(f.initial / "データ作成状況.csv");
  EXPECT_FALSE(noOutlines.source);
  // A missing outlines file is refused, with its name in the error.
  EXPECT_NE(noOutlines.error.find("建物＿形態.csv"), std::string::npos);

  Touch(f.initial / "建物＿形態.csv");
  // With no background of its own and none shared, the source is refused as well.
  fs::remove(f.initial / "背景.png");
  EXPECT_FALSE(wizard::ExamineVariantSource(f.initial / "データ作成状況.csv").source);
}

TEST(CopyFileReplacing, ReplacesTheTargetAndLeavesTheSameFileAlone) {
  TempDir tmp;
  Touch(tmp.Path() / "a.png", "new");
  Touch(tmp.Path() / "b.png", "old");
  // An existing target is replaced with the source's bytes.
  wizard::CopyFileReplacing(tmp.Path() / "a.png", tmp.Path() / "b.png");
  EXPECT_EQ(platform::ReadWholeFile(tmp.Path() / "b.png"), "new");

  fs::create_symlink(tmp.Path() / "a.png", tmp.Path() / "link.png");
  // IsSameFile sees through the symbolic link and the '.' step, so both pairs name a.png.
  EXPECT_TRUE(wizard::IsSameFile(tmp.Path() / "link.png", tmp.Path() / "a.png"));
  EXPECT_TRUE(wizard::IsSameFile(tmp.Path() / "." / "a.png", tmp.Path() / "a.png"));
  // Copying a file onto itself through a link must leave its content and the link in place.
  wizard::CopyFileReplacing(tmp.Path() / "link.png", tmp.Path() / "a.png");
  EXPECT_EQ(platform::ReadWholeFile(tmp.Path() / "a.png"), "new");
  EXPECT_TRUE(fs::is_symlink(tmp.Path() / "link.png"));
  std::vector<fs::path> left;
  for (const auto& e : fs::directory_iterator(tmp.Path())) left.push_back(e.path().filename());
  // Only a.png, b.png and link.png remain.
  EXPECT_EQ(left.size(), 3u);  // no temporary file stays behind
}

// The start screen's questions as the window asks them: text, title, buttons and icon.
TEST(StartScreenQuestions, TextTitleButtonsAndIcon) {
  TempDir tmp;
  const fs::path taken = tmp.Path() / "Town" / "耐火化";
  fs::create_directories(taken);
  // With true the creation question names the base folder and the data name; with false it names
  // the data-name folder alone.
  const wizard::InitialStatePlace place{"/home/u/maps", "Town", "/home/u/maps/Town/初期状態"};
  using B = common::QuestionButtons;
  using I = common::NoticeIcon;
  struct Case {
    common::Outcome asked;
    common::Question expected;
  };
  const Case cases[] = {
      {wizard::AskOpenOtherDataSet("Town/耐火化"),
       {" Town/耐火化 の\r\n　データ作成状況を読み込みますか？　", "確認", B::OkCancel, I::Question}},
      {wizard::AskNewDataKind(0),
       {"　『初期状態』のデータを作成します。 \r\n　次に、保存場所を指定して下さい。 ", "次へ", B::OkCancel,
        I::Exclamation}},
      {wizard::AskNewDataKind(1),
       {"　『耐火化』のデータを作成します。 "
        "\r\n\r\n　保存場所は『初期状態』のデータフォルダと同じ場所に作成されます。 ",
        "次へ", B::OkCancel, I::Exclamation}},
      {wizard::AskNewDataKind(2),
       {"　『空地化』のデータを作成します。 "
        "\r\n\r\n　保存場所は『初期状態』のデータフォルダと同じ場所に作成されます。 ",
        "次へ", B::OkCancel, I::Exclamation}},
      {wizard::AskCreateInitialState(place, true),
       {"/home/u/maps に『 Town 』データを作成します。", "確認", B::OkCancel, I::None}},
      {wizard::AskCreateInitialState(place, false),
       {"/home/u/maps/Townにデータを作成します。", "確認", B::OkCancel, I::None}},
      {wizard::AskCreateInDataFolder(),
       {"　Dataフォルダ内に、新規にデータを作成してもよいですか？　", "確認", B::OkCancel, I::None}},
      {wizard::AskOverwriteFolder(taken), {wizard::kOverwriteFolderQuestion, "確認", B::OkCancel, I::None}},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(c.asked.Notices.empty()) << c.expected.Text;
    ASSERT_TRUE(c.asked.Ask) << c.expected.Text;
    EXPECT_EQ(*c.asked.Ask, c.expected) << c.expected.Text;
  }
  // A state folder not there yet is made without a question.
  const common::Outcome free = wizard::AskOverwriteFolder(tmp.Path() / "Town" / "空地化");
  EXPECT_FALSE(free.Ask);
  EXPECT_TRUE(free.Notices.empty());
}

TEST(AnswerOpenOtherDataSet, OkTakesTheEntrysStatusFileAnythingElseChangesNothing) {
  store::DataStore s;
  // Two entries, so index 2 is past the end.
  s.DataFolderList = {"/d/Data/Town/初期状態", "/d/Data/Town/耐火化"};
  s.StatusFilePath = "/d/Data/Old/初期状態/データ作成状況.csv";
  const fs::path before = s.StatusFilePath;
  EXPECT_FALSE(wizard::AnswerOpenOtherDataSet(s, 1, common::Reply::Cancel));
  // Index 2 with Yes is refused as out of range and leaves StatusFilePath unchanged.
  EXPECT_FALSE(wizard::AnswerOpenOtherDataSet(s, 2, common::Reply::Yes));  // no such entry
  EXPECT_EQ(s.StatusFilePath, before);
  EXPECT_TRUE(wizard::AnswerOpenOtherDataSet(s, 1, common::Reply::Yes));
  // Yes on a valid index takes that entry's folder and appends データ作成状況.csv.
  EXPECT_EQ(s.StatusFilePath, fs::path("/d/Data/Town/耐火化/データ作成状況.csv"));
}

}  // namespace
