// Editing model of the outline step: vertex entry, restarts, selection,
// commit with its checks, deleting one or all, take-over, back and exit.
#include "outlines/outline_editor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "outlines/building_file.h"
#include "platform/files/files.h"
#include "store/csv_common.h"
#include "store/table_files.h"
#include "tests/outlines/outline_fixture.h"

namespace {

namespace fs = std::filesystem;
using outline_fixture::AddBuilding;
using outlines::EntryError;

// The viewport and the editor both work on the same store s, so vertex coordinates and the table
// stay shared.
class OutlineEditorTest : public ::testing::Test {
 protected:
  store_fixture::TempDir dir;
  store::DataStore s = outline_fixture::StepThreeState(dir.Path());
  step_frame::MapViewport view{s};
  outlines::OutlineEditor editor{s};

  void SetUp() override { view.ResetView({449, 441, 1004, 1004}); }

  // Three stored buildings in the file; the editor opened on them.
  void ThreeBuildings() {
    AddBuilding(s, {{10, 10}, {50, 10}, {50, 50}, {10, 50}}, "A");
    AddBuilding(s, {{100, 10}, {150, 10}, {120, 60}}, "B");
    AddBuilding(s, {{200, 10}, {250, 10}, {250, 50}, {225, 70}, {200, 50}}, "M");
    store::WriteDataFile(s, common::DataFileCode::File_Buildings);
    s.SizeBuildings(0);
    ASSERT_TRUE(editor.Open());
  }
  // A vertex is added only if no question is raised; a question would fail the test.
  void AddAt(double x, double y) { ASSERT_FALSE(editor.AddVertex({x, y}).Ask); }
};

TEST_F(OutlineEditorTest, OpeningWithoutAndWithTheBuildingFile) {
  // Without the file, the panel offers only a new building, numbered 1, with class L and only
  // Save-next shown.
  EXPECT_FALSE(editor.Open());  // no file: the window shows the help page
  const auto& p = editor.Panel();
  EXPECT_EQ(p.BuildingList, (std::vector<std::string>{"1"}));
  EXPECT_EQ(p.BuildingNoText, "1");
  EXPECT_EQ(p.ClassOption, outlines::kClassOptionL);
  EXPECT_FALSE(p.CommitShown || p.DeleteOneShown || p.DeleteAllShown);
  EXPECT_TRUE(p.SaveNextShown);

  ThreeBuildings();
  EXPECT_EQ(s.BuildingCount, 3);
  EXPECT_EQ(p.BuildingList, (std::vector<std::string>{"1", "2", "3", "4"}));
  EXPECT_EQ(p.BuildingNoText, "4");
  EXPECT_TRUE(p.DeleteAllShown);

  // A loaded table is not read again.
  s.BuildingClass[1] = "L";
  ASSERT_TRUE(editor.Open());
  EXPECT_EQ(s.BuildingClass[1], "L");
}

TEST_F(OutlineEditorTest, TraceASquareAtZoomTwoAndCommit) {
  editor.Open();
  view.ZoomIn();
  s.ScrollX = 10;
  s.ScrollY = 20;
  s.CursorX = 101;
  s.CursorY = 51;
  // At zoom two with scroll (10, 20) and cursor (101, 51), the expected 60.5 and 45.5 equal 101/2
  // + 10 and 51/2 + 20.
  AddAt(view.CursorPoint().x, view.CursorPoint().y);
  EXPECT_EQ(editor.Panel().X[0], "60.5");
  EXPECT_EQ(editor.Panel().Y[0], "45.5");
  EXPECT_FALSE(editor.Panel().CommitShown);
  EXPECT_FALSE(editor.Panel().SaveNextShown);
  AddAt(80.5, 45.5);
  AddAt(80.5, 65.5);
  // Commit appears from the third vertex on.
  EXPECT_TRUE(editor.Panel().CommitShown);
  AddAt(60.5, 65.5);
  EXPECT_EQ(editor.Panel().NextVertexText, "5");
  EXPECT_EQ(editor.Panel().VertexList, (std::vector<std::string>{"2", "3", "4", "5"}));

  // Committing sets FurthestStep back to 3 whatever it was.
  s.FurthestStep = 6;
  editor.Commit();
  EXPECT_EQ(s.FurthestStep, 3);  // also when it was higher
  const auto t = outline_fixture::ReadBuildings(s.StateFolder);
  ASSERT_EQ(t.BuildingCount, 1);
  EXPECT_EQ(t.BuildingVertexCount[1], 4);
  EXPECT_EQ(t.BuildingClass[1], "L");
  // X 60.5 becomes 60 and 80.5 becomes 80 (half to even), while Y keeps 45.5.
  EXPECT_EQ(t.BuildingX[1][1], 60);  // rounded half to even
  EXPECT_EQ(t.BuildingX[1][2], 80);
  EXPECT_EQ(t.BuildingY[1][1], 45.5);  // not rounded
  // The editor moves on to the new-building entry.
  const auto& p = editor.Panel();
  EXPECT_EQ(p.BuildingNoText, "2");
  EXPECT_EQ(p.BuildingList, (std::vector<std::string>{"1", "2"}));
  EXPECT_TRUE(p.X[0].empty());
  EXPECT_EQ(p.NextVertexText, "1");
  EXPECT_TRUE(p.DeleteAllShown && p.SaveNextShown && !p.CommitShown);
}

// After 25 vertices the next one raises kFullQuestion and leaves the panel unchanged. No keeps the
// entry, and Yes clears the same building back to vertex 1 with no commit or save shown.
TEST_F(OutlineEditorTest, TwentyFiveVerticesThenTheQuestion) {
  editor.Open();
  for (int k = 0; k < 25; ++k) AddAt(10 + k, 20);
  EXPECT_EQ(editor.Panel().NextVertexText, "26");
  const common::Outcome full = editor.AddVertex({99, 99});
  ASSERT_TRUE(full.Ask);
  EXPECT_EQ(full.Ask->Text, outlines::kFullQuestion);
  EXPECT_EQ(editor.Panel().X[24], "34");  // nothing changed before the answer
  editor.Commit();
  EXPECT_EQ(s.BuildingVertexCount[1], 25);

  editor.SelectBuilding("1");
  const common::Outcome again = editor.AddVertex({99, 99});
  ASSERT_TRUE(again.Ask);
  EXPECT_FALSE(editor.AnswerFull(common::Reply::No));
  EXPECT_EQ(editor.Panel().X[24], "34");
  EXPECT_TRUE(editor.AnswerFull(common::Reply::Yes));
  EXPECT_EQ(editor.Panel().BuildingNoText, "1");
  EXPECT_TRUE(editor.Panel().X[0].empty() && editor.Panel().X[24].empty());
  EXPECT_EQ(editor.Panel().VertexList, (std::vector<std::string>{"1"}));
  EXPECT_FALSE(editor.Panel().CommitShown || editor.Panel().SaveNextShown);
}

TEST_F(OutlineEditorTest, RestartFromAVertex) {
  ThreeBuildings();
  editor.SelectBuilding("3");  // five vertices
  editor.Panel().NextVertexText = "2";
  // RestartFrom(2) clears vertex 2 onwards and keeps vertex 1 (x 200), so Commit hides.
  editor.RestartFrom(2);  // Yes
  EXPECT_EQ(editor.Panel().X[0], "200");
  EXPECT_TRUE(editor.Panel().X[1].empty() && editor.Panel().X[4].empty());
  EXPECT_FALSE(editor.Panel().CommitShown);

  // No: the next double-click replaces vertex 2, later boxes stay but do not count.
  editor.SelectBuilding("3");
  editor.Panel().NextVertexText = "2";
  AddAt(240, 12);
  EXPECT_EQ(editor.Panel().X[1], "240");
  EXPECT_EQ(editor.Panel().X[4], "200");
  EXPECT_FALSE(editor.Panel().CommitShown);
  editor.ChooseClass(1);
  editor.Commit();
  // Only the vertices before the next-vertex number are counted, yet the later boxes are stored as
  // well, so slot 5 keeps 200.
  EXPECT_EQ(s.BuildingVertexCount[3], 2);
  EXPECT_EQ(s.BuildingX[3][5], 200);  // stored too

  // Restarting from 5 leaves four vertices, enough to commit.
  editor.Panel().NextVertexText = "5";
  editor.RestartFrom(5);
  EXPECT_TRUE(editor.Panel().CommitShown);  // four vertices remain
}

TEST_F(OutlineEditorTest, SelectingStoredAndNewEntries) {
  ThreeBuildings();
  // Selecting a stored building returns its number, and the new-building entry returns 0; B's
  // class shows as option 1 and its next vertex is 4.
  EXPECT_EQ(editor.SelectBuilding("2"), 2);
  const auto& p = editor.Panel();
  EXPECT_EQ(p.ClassOption, 1);
  EXPECT_EQ(p.X[2], "120");
  EXPECT_TRUE(p.X[3].empty());
  EXPECT_EQ(p.VertexList, (std::vector<std::string>{"1", "2", "3", "4"}));
  EXPECT_EQ(p.NextVertexText, "4");
  EXPECT_TRUE(p.DeleteOneShown);
  EXPECT_FALSE(p.CommitShown);

  EXPECT_EQ(editor.SelectBuilding("4"), 0);
  EXPECT_TRUE(p.X[0].empty());
  EXPECT_EQ(p.ClassOption, outlines::kClassOptionL);
  EXPECT_EQ(p.VertexList, (std::vector<std::string>{"1"}));
  EXPECT_FALSE(p.DeleteOneShown);

  // Committing the last stored building again moves to the new entry, each number once.
  editor.SelectBuilding("3");
  editor.ChooseClass(0);
  editor.Commit();
  EXPECT_EQ(s.BuildingClass[3], "A");
  EXPECT_EQ(p.BuildingList, (std::vector<std::string>{"1", "2", "3", "4"}));
  EXPECT_EQ(p.BuildingNoText, "4");
  // A middle building committed keeps the editor on it.
  editor.SelectBuilding("2");
  editor.ChooseClass(3);
  editor.Commit();
  EXPECT_EQ(p.BuildingNoText, "2");
  EXPECT_EQ(p.X[0], "100");
  // A class chosen before any vertex commits an outline of 0 vertices.
  editor.SelectBuilding("4");
  // Choosing a class alone shows Commit, even with no vertex.
  editor.ChooseClass(2);
  EXPECT_TRUE(p.CommitShown);
  editor.Commit();
  EXPECT_EQ(s.BuildingCount, 4);
  EXPECT_EQ(s.BuildingVertexCount[4], 0);
}

TEST_F(OutlineEditorTest, TypedValuesAreCheckedBeforeAnythingChanges) {
  ThreeBuildings();
  const std::string before = platform::ReadWholeFile(outline_fixture::BuildingFile(s));
  struct Case {
    const char* building;
    const char* next;
    const char* x1;
  };
  // Each case has one bad field: a building 0, 5 (past the new entry 4), not a number, fractional
  // or empty; a next vertex 0, 27 or not a number; or an X with a comma or trailing letters. Every
  // one throws EntryError before the table or the file changes.
  const std::vector<Case> cases = {
      {"0", "4", "1"}, {"5", "4", "1"},  {"abc", "4", "1"}, {"2.5", "4", "1"}, {"", "4", "1"},
      {"4", "0", "1"}, {"4", "27", "1"}, {"4", "x", "1"},   {"4", "4", "1,5"}, {"4", "4", "12a"},
  };
  for (const Case& c : cases) {
    editor.Panel().BuildingNoText = c.building;
    editor.Panel().NextVertexText = c.next;
    editor.Panel().X[0] = c.x1;
    EXPECT_THROW(editor.Commit(), EntryError) << c.building << " " << c.next << " " << c.x1;
    EXPECT_EQ(s.BuildingCount, 3);
  }
  EXPECT_EQ(platform::ReadWholeFile(outline_fixture::BuildingFile(s)), before);
  EXPECT_THROW(editor.SelectBuilding("9"), EntryError);
  // With the next vertex at 26 and slot 25 empty, AddVertex throws rather than asking the full
  // question.
  editor.Panel().NextVertexText = "26";
  editor.Panel().X[24].clear();
  EXPECT_THROW(editor.AddVertex({1, 1}), EntryError);
  // Blanks around a number and an exponent are numbers.
  editor.Panel().BuildingNoText = " 4 ";
  editor.Panel().NextVertexText = "2";
  editor.Panel().X[0] = "1.5e1";
  editor.Panel().Y[0] = "-3";
  editor.Commit();
  // "1.5e1" is read as 15.
  EXPECT_EQ(s.BuildingX[4][1], 15);
  EXPECT_EQ(s.BuildingY[4][1], -3);
}

TEST_F(OutlineEditorTest, AFailedCommitLeavesTableFileAndPanel) {
  ThreeBuildings();
  editor.SelectBuilding("4");
  AddAt(1, 1);
  AddAt(20, 1);
  AddAt(1, 20);
  const std::string before = platform::ReadWholeFile(outline_fixture::BuildingFile(s));
  {
    // The size limit makes the commit's write fail. The table keeps 3 buildings (BuildingX: slot 0
    // plus 3), the file is unchanged, and the panel keeps the entry so it can be committed again.
    outline_fixture::FileSizeLimit limit(64);
    EXPECT_THROW(editor.Commit(), store::DataFileError);
  }
  EXPECT_EQ(s.BuildingCount, 3);
  EXPECT_EQ(s.BuildingX.size(), 4u);
  EXPECT_EQ(platform::ReadWholeFile(outline_fixture::BuildingFile(s)), before);
  EXPECT_EQ(editor.Panel().X[2], "1");
  EXPECT_TRUE(editor.Panel().CommitShown);
}

TEST_F(OutlineEditorTest, DeleteOne) {
  struct Case {
    int deleted;
    int shown;
    std::vector<std::string> classes;
  };
  // Deleting 1 or 2 shows the same number, now holding the next building; deleting 3, the last,
  // shows 2.
  const std::vector<Case> cases = {{1, 1, {"B", "M"}}, {2, 2, {"A", "M"}}, {3, 2, {"A", "B"}}};
  for (const Case& c : cases) {
    // Each case starts from an empty table and no file, so ThreeBuildings rebuilds the same three
    // buildings on the same editor.
    s.SizeBuildings(0);
    fs::remove(outline_fixture::BuildingFile(s));
    ThreeBuildings();
    editor.SelectBuilding(std::to_string(c.deleted));
    const auto result = editor.DeleteOne();
    EXPECT_EQ(result.shown, c.shown);
    EXPECT_FALSE(result.renumbered);
    const auto t = outline_fixture::ReadBuildings(s.StateFolder);
    ASSERT_EQ(t.BuildingCount, 2);
    EXPECT_EQ((std::vector<std::string>{t.BuildingClass[1], t.BuildingClass[2]}), c.classes);
    EXPECT_EQ(s.BuildingClass[1], c.classes[0]);  // the table was read back
    const auto& p = editor.Panel();
    EXPECT_EQ(p.BuildingList, (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(p.BuildingNoText, std::to_string(c.shown));
    EXPECT_EQ(p.ClassOption, outlines::ClassOption(c.classes[c.shown - 1]));
    EXPECT_TRUE(p.DeleteOneShown);
    EXPECT_FALSE(p.CommitShown);
  }
  // Two buildings remain, so number 3 is the new-building entry.
  EXPECT_EQ(editor.SelectBuilding("3"), 0);  // the new-building entry
}

TEST_F(OutlineEditorTest, DeletingTheOnlyBuilding) {
  AddBuilding(s, {{10, 10}, {50, 10}, {50, 50}}, "A");
  store::WriteDataFile(s, common::DataFileCode::File_Buildings);
  editor.Open();
  editor.SelectBuilding("1");
  // Deleting the only building gives shown 0, and the panel falls back to a fresh new-building
  // entry.
  EXPECT_EQ(editor.DeleteOne().shown, 0);
  EXPECT_EQ(outline_fixture::ReadBuildings(s.StateFolder).BuildingCount, 0);
  EXPECT_EQ(s.BuildingCount, 0);
  const auto& p = editor.Panel();
  EXPECT_EQ(p.BuildingList, (std::vector<std::string>{"1"}));
  EXPECT_EQ(p.BuildingNoText, "1");
  EXPECT_TRUE(p.X[0].empty());
  EXPECT_EQ(p.ClassOption, outlines::kClassOptionL);
  EXPECT_EQ(p.VertexList, (std::vector<std::string>{"1"}));
  EXPECT_FALSE(p.DeleteOneShown);
}

TEST_F(OutlineEditorTest, DeletingUnderLaterFilesBringsTheFurthestStepBack) {
  ThreeBuildings();
  s.FurthestStep = 8;
  // An evacuees file from a later step means the numbering changes under it, so both steps fall to
  // 3 and no backup file is written.
  std::ofstream(store::DataFilePath(s.StateFolder, common::DataFileCode::File_Evacuees)) << "evacuees";
  const std::string backupPath = (s.StateFolder / "建物＿形態(元ファイル).csv").string();
  editor.SelectBuilding("2");
  EXPECT_TRUE(editor.DeleteOne().renumbered);
  EXPECT_EQ(store::ReadStatusFile(s.StatusFilePath).FurthestStep, 3);
  EXPECT_EQ(store::ReadStatusFile(s.StatusFilePath).CurrentStep, 3);
  EXPECT_FALSE(fs::exists(backupPath));  // nothing else is written
}

TEST_F(OutlineEditorTest, DeleteAllBackAndExit) {
  ThreeBuildings();
  editor.SelectBuilding("4");
  AddAt(1, 1);
  AddAt(20, 1);
  AddAt(1, 20);
  // Back is refused while an outline is being entered, and the status stays at step 3.
  EXPECT_FALSE(editor.Back());  // an outline under entry
  EXPECT_EQ(store::ReadStatusFile(s.StatusFilePath).CurrentStep, 3);
  editor.Commit();
  s.FurthestStep = 2;
  // After the commit, Back records step 2 as current and raises FurthestStep from 2 to 3.
  EXPECT_TRUE(editor.Back());
  auto status = store::ReadStatusFile(s.StatusFilePath);
  EXPECT_EQ(status.CurrentStep, 2);
  EXPECT_EQ(status.FurthestStep, 3);

  s.FurthestStep = 5;
  // Exit records the current step 3 and keeps FurthestStep at 5.
  editor.Exit();
  status = store::ReadStatusFile(s.StatusFilePath);
  EXPECT_EQ(status.CurrentStep, 3);
  EXPECT_EQ(status.FurthestStep, 5);

  // DeleteAll removes the file itself, so Open then finds no file.
  editor.DeleteAll();
  EXPECT_FALSE(fs::exists(outline_fixture::BuildingFile(s)));
  EXPECT_EQ(s.BuildingCount, 0);
  EXPECT_FALSE(editor.Open());
}

// Every question of the editor with its title, buttons and icon as the window
// asks it; an answer that does not go on changes nothing.
TEST_F(OutlineEditorTest, TheQuestionsAndTheAnswersThatDoNotGoOn) {
  using common::NoticeIcon;
  using common::QuestionButtons;
  using common::Reply;
  ThreeBuildings();
  editor.SelectBuilding("3");
  editor.Panel().NextVertexText = "2";
  // The elements of a braced list are evaluated in order, so ChooseVertex, PressDeleteAll,
  // PressDeleteOne and PressOpenFile are pressed one after another, each only asking.
  const struct {
    const char* name;
    common::Outcome said;
    std::string_view text;
    const char* title;
    QuestionButtons buttons;
    NoticeIcon icon;
  } cases[] = {
      {"restart", editor.ChooseVertex(), outlines::kRestartQuestion, "確認", QuestionButtons::YesNo,
       NoticeIcon::Question},
      {"delete all", editor.PressDeleteAll(), outlines::kDeleteAllQuestion, "確認", QuestionButtons::OkCancel,
       NoticeIcon::Question},
      {"delete one", editor.PressDeleteOne(), outlines::kDeleteOneQuestion, "確認", QuestionButtons::OkCancel,
       NoticeIcon::Question},
      {"open", editor.PressOpenFile().said, outlines::kDiscardQuestion, "確認", QuestionButtons::YesNo,
       NoticeIcon::None},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(c.said.Notices.empty());
    ASSERT_TRUE(c.said.Ask);
    EXPECT_EQ(*c.said.Ask, (common::Question{std::string(c.text), c.title, c.buttons, c.icon}));
  }
  // Each answer that does not go on returns false: vertex 5 still shows 200 and the file still
  // holds 3 rows.
  EXPECT_FALSE(editor.AnswerRestartFrom(Reply::No));
  EXPECT_EQ(editor.Panel().X[4], "200");
  EXPECT_FALSE(editor.AnswerDeleteAll(Reply::Cancel));
  EXPECT_FALSE(editor.AnswerDeleteOne(Reply::Cancel));
  EXPECT_EQ(store::DataRowCount(outline_fixture::BuildingFile(s)), 3);
  EXPECT_FALSE(editor.AnswerDiscard(Reply::No).chooseFile);
  // Yes to the discard question, or no file to discard: the hint, then the dialog.
  const outlines::OpenFileStep hint = editor.AnswerDiscard(Reply::Yes);
  EXPECT_TRUE(hint.chooseFile);
  EXPECT_EQ(hint.said.Notices,
            (std::vector<common::Notice>{{std::string(outlines::kChooseFileHint), "確認", NoticeIcon::Information}}));
  // With no file left there is nothing to discard, so PressOpenFile gives the same hint and dialog
  // without asking.
  editor.DeleteAll();
  EXPECT_EQ(editor.PressOpenFile().said.Notices, hint.said.Notices);
  EXPECT_TRUE(editor.PressOpenFile().chooseFile);
}

TEST_F(OutlineEditorTest, AnUnreadableFileIsNeverOverwrittenUnseen) {
  // The row claims 99 vertices but holds two values, so the file cannot be read.
  std::ofstream(outline_fixture::BuildingFile(s), std::ios::binary) << "\"頂点数\"\r\n99,1,2\r\n";
  EXPECT_THROW(editor.Open(), store::DataFileError);
  EXPECT_TRUE(editor.FileUnreadable());
  EXPECT_TRUE(editor.Panel().DeleteAllShown);
  AddAt(1, 1);
  AddAt(20, 1);
  AddAt(1, 20);
  // While the file is unreadable, Commit refuses, so the file's bytes stay as they were.
  EXPECT_THROW(editor.Commit(), EntryError);
  EXPECT_EQ(platform::ReadWholeFile(outline_fixture::BuildingFile(s)), std::string("\"頂点数\"\r\n99,1,2\r\n"));
}

TEST_F(OutlineEditorTest, TakeOverChecksThePickedFileFirst) {
  ThreeBuildings();
  const std::string own = platform::ReadWholeFile(outline_fixture::BuildingFile(s));
  store_fixture::TempDir other;

  // A file that is not a building file, one with a vertex count above 25, one
  // with a class of no building: refused, the state's file unchanged.
  std::string row26 = "26";
  // Builds a row claiming 26 vertices, one above the limit, followed by zeros.
  for (int k = 0; k < 50; ++k) row26 += ",0";
  // The part of own up to the first CRLF is its header line, so the second bad file has a valid
  // header and a bad row.
  const std::vector<std::string> bad = {"not a csv at all", own.substr(0, own.find("\r\n") + 2) + row26 + ",\"A\"\r\n"};
  for (const std::string& bytes : bad) {
    std::ofstream(other.Path() / "x.csv", std::ios::binary) << bytes;
    EXPECT_THROW(outlines::TakeOverBuildingFile(s.StateFolder, other.Path() / "x.csv"), outlines::OutlineFileError);
    EXPECT_EQ(platform::ReadWholeFile(outline_fixture::BuildingFile(s)), own);
  }
  common::DistrictTables zclass;
  // Z1 is not a class any building may have, so this take-over is refused.
  AddBuilding(zclass, {{1, 1}, {5, 1}, {1, 5}}, "Z1");
  store::WriteTableFile(other.Path(), common::DataFileCode::File_Buildings, zclass,
                        store::FormatOptions::DataProgram());
  EXPECT_THROW(outlines::TakeOverBuildingFile(s.StateFolder, other.Path() / "建物＿形態.csv"),
               outlines::OutlineFileError);
  EXPECT_EQ(platform::ReadWholeFile(outline_fixture::BuildingFile(s)), own);

  // The state's own file picked again, also through a link: nothing happens.
  fs::create_symlink(outline_fixture::BuildingFile(s), other.Path() / "link.csv");
  EXPECT_EQ(outlines::TakeOverBuildingFile(s.StateFolder, other.Path() / "link.csv"),
            outlines::TakeOverResult::SameFile);
  EXPECT_EQ(platform::ReadWholeFile(outline_fixture::BuildingFile(s)), own);

  // A good file of any name replaces it.
  common::DistrictTables good;
  AddBuilding(good, {{1, 1}, {5, 1}, {1, 5}}, "B");
  store::WriteTableFile(other.Path(), common::DataFileCode::File_Buildings, good, store::FormatOptions::DataProgram());
  // Renaming shows that a good file of any name is taken over; the picked file is left in place.
  fs::rename(other.Path() / "建物＿形態.csv", other.Path() / "picked.csv");
  EXPECT_EQ(outlines::TakeOverBuildingFile(s.StateFolder, other.Path() / "picked.csv"),
            outlines::TakeOverResult::Replaced);
  EXPECT_EQ(outline_fixture::ReadBuildings(s.StateFolder).BuildingClass[1], "B");
  EXPECT_TRUE(fs::exists(other.Path() / "picked.csv"));
}

}  // namespace
