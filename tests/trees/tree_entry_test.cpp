// The entry of tree belts and green areas: vertices and the vertex list, the
// stages from closing to completion with the rows they add, discarding,
// replacing and deleting stored polygons, and the cell under the pointer.
#include "trees/tree_entry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/csv_common.h"
#include "store/data_files.h"
#include "tests/support/store_fixture.h"
#include "tests/trees/tree_test_helpers.h"

namespace trees {
namespace {

namespace fs = std::filesystem;

using tree_test::Bytes;
using tree_test::Rows;

// The small data set on disk (two stored polygons, three rows), opened.
class Entry : public ::testing::Test {
 protected:
  // Declared first because members are built in declaration order and `s` is laid out under this
  // folder's path; `entry` is built last, on `s`.
  store_fixture::TempDir dir;
  store::DataStore s = store_fixture::SmallDataSet(dir.Path());
  TreeEntry entry{s};

  // Writes the data set to disk and sets zoom 1 with a view of columns 0 to 4 and rows 0 to 3,
  // which the CellAt cases rely on, then opens the entry; with two stored polygons it starts at
  // number 3.
  void SetUp() override {
    store_fixture::WriteAll(s);
    s.Zoom = 1;
    s.ViewFirstColumn = 0;
    s.ViewLastColumn = 4;
    s.ViewFirstRow = 0;
    s.ViewLastRow = 3;
    entry.Open(true);
  }
  // Path of one of the state's data files by numeric code; these tests use 7 and 8 for the polygon
  // and position files.
  fs::path File(int code) const { return store::DataFilePath(s.StateFolder, common::ToDataFileCode(code)); }
  // ASSERT_FALSE in a void helper returns only from the helper, so the test goes on after a vertex
  // that raised a question, with the failure still recorded.
  void AddAt(double x, double y) { ASSERT_FALSE(entry.AddVertex(x, y).Ask); }
  // Vertices 1 to 3; the x of 30.5 is later stored rounded half to even as 30.
  void Triangle() {
    AddAt(1, 1);
    AddAt(30.5, 1);
    AddAt(1, 30);
  }
  store::DataStore Reread() const { return tree_test::Reread(s); }
};

// Vertex v goes into box v-1, so xs[1] holds vertex 2's x of 2 and ys[0] holds vertex 1's y of
// 2.5. Close is shown from the third vertex on, and after 25 the list stops at 25, so a 26th
// vertex raises a question instead of being taken.
TEST_F(Entry, VerticesFillTheListUpTo25AndThenAskToStartAgain) {
  EXPECT_EQ(entry.number, 3);
  for (int v = 1; v <= 25; ++v) {
    ASSERT_FALSE(entry.AddVertex(v, 2.5 * v).Ask);
    EXPECT_EQ(entry.closeShown, v >= 3) << v;
  }
  EXPECT_EQ(entry.xs[1], "2");
  EXPECT_EQ(entry.ys[0], "2.5");
  EXPECT_EQ(entry.vertexList.back(), 25);  // no 26
  EXPECT_EQ(entry.NextVertex(), 25);
  EXPECT_TRUE(entry.AddVertex(1, 1).Ask);
  // Restarting empties all 25 boxes and leaves only vertex 1 in the list.
  entry.RestartVertices();
  EXPECT_EQ(entry.vertexList, std::vector<int>{1});
  EXPECT_TRUE(entry.xs[24].empty());
  EXPECT_FALSE(entry.closeShown);
}

// Four vertices give the list {1, 2, 3, 4, 5}; its size of 6 after one more vertex means the two
// restarts did not shorten it and the refilled vertex appended 4.
TEST_F(Entry, ReEntryFromAnEarlierVertexHidesCloseBelowThreeAndNext) {
  for (int v = 1; v <= 4; ++v) AddAt(v, v);
  EXPECT_FALSE(entry.ChoosingEarlierVertex(4));  // the last entry: nothing
  ASSERT_TRUE(entry.ChoosingEarlierVertex(3));
  entry.RestartFrom(3);  // vertex 4: three remain
  EXPECT_TRUE(entry.closeShown);
  EXPECT_FALSE(entry.nextShown);
  EXPECT_TRUE(entry.xs[3].empty());
  entry.RestartFrom(2);  // vertex 3
  EXPECT_FALSE(entry.closeShown);
  EXPECT_EQ(entry.xs[1], "2");
  EXPECT_TRUE(entry.xs[2].empty());
  AddAt(9, 9);  // fills vertex 3 and appends 4 again
  EXPECT_EQ(entry.xs[2], "9");
  EXPECT_EQ(entry.NextVertex(), 4);
  EXPECT_EQ(entry.vertexList.size(), 6u);
}

// A stored polygon chosen by number fills all 25 boxes, the unused ones with "0", so NextVertex is
// 4 for its three vertices and the next vertex finds no free box and asks; polygon 2 is a green
// area, so treeBelt turns false.
TEST_F(Entry, AStoredPolygonFromTheListFillsAll25BoxesButAPickOnlyItsVertices) {
  ASSERT_TRUE(entry.ChooseNumber(2));
  EXPECT_FALSE(entry.treeBelt);
  EXPECT_EQ(entry.xs[2], "50");
  EXPECT_EQ(entry.xs[3], "0");
  EXPECT_EQ(entry.NextVertex(), 4);
  EXPECT_TRUE(entry.closeShown);
  EXPECT_TRUE(entry.AddVertex(1, 1).Ask);  // box 25 holds "0": the restart question

  ASSERT_TRUE(entry.ChooseNumber(3));
  // A pick at (30, 21) inside polygon 1 switches to number 1 and fills only its four vertices,
  // leaving box 4 free for a fifth. A point inside no polygon is refused, as are number 4, which
  // lies past the new number 3, and 0.
  ASSERT_TRUE(entry.PickAt(30, 21, step_frame::ViewWindow{-100, 200, -100, 200}));
  EXPECT_EQ(entry.number, 1);
  EXPECT_TRUE(entry.treeBelt);
  EXPECT_EQ(entry.xs[3], "20");
  EXPECT_TRUE(entry.xs[4].empty());
  ASSERT_FALSE(entry.AddVertex(5, 5).Ask);
  EXPECT_EQ(entry.xs[4], "5");
  EXPECT_FALSE(entry.PickAt(100, 100, step_frame::ViewWindow{-100, 200, -100, 200}));
  EXPECT_FALSE(entry.ChooseNumber(4));
  EXPECT_FALSE(entry.ChooseNumber(0));
}

// Rows stay in memory until the last protected cell is done: each confirmed cell adds one row per
// fire source as {tree, K, L, I, J}, with the protected cell as K, L. Here (1,1) gets sources
// (2,1) and (3,1), which become rows 4 and 5 after the three stored rows, and (2,2) ends with no
// source.
TEST_F(Entry, ABeltStoresOneRowPerProtectedAndFireSourceCellWithItsDetails) {
  Triangle();
  ASSERT_TRUE(entry.Close());
  EXPECT_EQ(entry.stage, Stage::ProtectedChoice);
  EXPECT_FALSE(entry.nextShown);
  entry.ToggleCell({1, 1});
  entry.ToggleCell({2, 2});
  entry.ConfirmProtected();
  EXPECT_EQ(entry.current, (Cell{1, 1}));
  entry.ToggleCell({2, 1});
  entry.ToggleCell({3, 1});
  entry.ToggleCell({3, 2});
  entry.ToggleCell({3, 2});  // a second click removes it again
  entry.ConfirmSources();
  EXPECT_EQ(entry.stage, Stage::DetailEntry);
  EXPECT_EQ(entry.details, (std::array<std::string, 4>{"10", "3", "1", "100"}));
  // Width 4, height 5, distance 6 and rate 70, which are read back below from rows 4 and 5.
  entry.details = {"4", "5", "6", "70"};
  EXPECT_EQ(entry.ConfirmDetails(), Advance::NextCell);
  EXPECT_EQ(entry.current, (Cell{2, 2}));
  EXPECT_TRUE(entry.fireSources.cells.empty());
  EXPECT_EQ(s.TreeCount, 2);  // nothing stored yet
  // Having no source for the last protected cell still completes, since (1,1) gave rows; the
  // polygon is then written and the entry moves on to the new number 4.
  EXPECT_EQ(entry.NoSources(), Advance::Completed);

  EXPECT_EQ(entry.stage, Stage::PolygonEntry);
  EXPECT_EQ(entry.number, 4);
  EXPECT_TRUE(entry.nextShown);
  EXPECT_TRUE(entry.deletesShown);
  const store::DataStore back = Reread();
  EXPECT_EQ(back.TreeCount, 3);
  EXPECT_EQ(back.TreeX[3][2], 30);  // 30.5 half to even
  EXPECT_EQ(back.TreeClass[3], "Z1");
  const std::vector<std::vector<int>> added = {{3, 1, 1, 2, 1}, {3, 1, 1, 3, 1}};
  std::vector<std::vector<int>> rows = Rows(back);
  EXPECT_EQ(std::vector<std::vector<int>>(rows.begin() + 3, rows.end()), added);
  EXPECT_EQ(back.TreePosWidth[4], 4);
  EXPECT_EQ(back.TreePosHeight[4], 5);
  EXPECT_EQ(back.TreePosDistance[5], 6);
  EXPECT_EQ(back.TreePosShieldRate[5], 70);
}

// NoSources gives NoData when no protected cell had a fire source. RestartProtected keeps the
// vertices, and Discard drops the polygon, leaving both files byte for byte as before.
TEST_F(Entry, ABeltWithoutAnyFireSourceAsksAndItsDiscardChangesNoFile) {
  const std::string polygons = Bytes(File(7)), positions = Bytes(File(8));
  Triangle();
  entry.Close();
  entry.ToggleCell({1, 1});
  entry.ConfirmProtected();
  EXPECT_EQ(entry.NoSources(), Advance::NoData);
  entry.RestartProtected();  // Yes: the cells are chosen again
  EXPECT_EQ(entry.stage, Stage::ProtectedChoice);
  EXPECT_EQ(entry.xs[0], "1");
  entry.ToggleCell({1, 1});
  entry.ConfirmProtected();
  EXPECT_EQ(entry.NoSources(), Advance::NoData);
  entry.Discard();  // No
  EXPECT_EQ(entry.stage, Stage::PolygonEntry);
  EXPECT_EQ(s.TreeCount, 2);
  EXPECT_EQ(Bytes(File(7)), polygons);
  EXPECT_EQ(Bytes(File(8)), positions);
}

// Each press returns its question only when something would be lost or replaced, and each expected
// question carries its text, title, buttons and icon.
TEST_F(Entry, EachQuestionComesWithItsButtonsOnlyWhenItsActionWouldLoseOrReplaceSomething) {
  using common::NoticeIcon;
  using common::QuestionButtons;
  const auto asks = [](std::string_view text, const char* title, QuestionButtons buttons, NoticeIcon icon) {
    return std::optional<common::Question>(common::Question{std::string(text), title, buttons, icon});
  };
  // Polygon entry under the new number: going back and closing lose nothing.
  EXPECT_FALSE(entry.PressBack().Ask);
  EXPECT_FALSE(entry.PressClose().Ask);
  EXPECT_EQ(entry.PressDeleteOne().Ask,
            asks(kDeleteOneQuestion, "確認", QuestionButtons::OkCancel, NoticeIcon::Question));
  EXPECT_EQ(entry.PressDeleteAll().Ask,
            asks(kDeleteAllQuestion, "確認", QuestionButtons::OkCancel, NoticeIcon::Question));
  EXPECT_EQ(entry.AskNoData().Ask,
            asks(kNoDataQuestion, "注意！", QuestionButtons::YesNoCancel, NoticeIcon::Exclamation));
  for (int v = 1; v <= 4; ++v) AddAt(v, v);
  EXPECT_FALSE(entry.ChooseVertex(4).Ask);  // the last entry: nothing to restart
  // Choosing box 2 would clear vertices 3 and 4, so it asks first and leaves the boxes as they are
  // until answered.
  EXPECT_EQ(entry.ChooseVertex(2).Ask, asks(kRestartQuestion, "確認", QuestionButtons::YesNo, NoticeIcon::Question));
  EXPECT_EQ(entry.xs[2], "3");  // asking changes nothing

  // A number chosen during polygon entry is taken at once; a stored one is
  // replaced on closing, and its 25 filled boxes take no further vertex.
  EXPECT_FALSE(entry.ChangeNumber(1).Ask);
  EXPECT_EQ(entry.number, 1);
  EXPECT_EQ(entry.PressClose().Ask,
            asks(kReplaceQuestion, "注意！", QuestionButtons::OkCancel, NoticeIcon::Exclamation));
  EXPECT_EQ(entry.AddVertex(1, 1).Ask, asks(kFullQuestion, "注意！", QuestionButtons::YesNo, NoticeIcon::Question));

  // A protection stage under way: going back or another number would drop it.
  ASSERT_FALSE(entry.ChangeNumber(3).Ask);
  Triangle();
  ASSERT_TRUE(entry.Close());
  EXPECT_EQ(entry.PressBack().Ask, asks(kBackQuestion, "注意！", QuestionButtons::OkCancel, NoticeIcon::Exclamation));
  EXPECT_EQ(entry.ChangeNumber(1).Ask,
            asks(kChangeNumberQuestion, "注意！", QuestionButtons::OkCancel, NoticeIcon::Exclamation));
  // A question alone changes nothing: the number and the stage stay until the reply is given.
  EXPECT_EQ(entry.number, 3);
  EXPECT_EQ(entry.stage, Stage::ProtectedChoice);
}

// Each case starts from a discarded entry under number 3 in one of three states, gives one reply,
// and checks whether the entry went on, the stage, the number and the next vertex. For example,
// Yes to the number change loads stored polygon 1 with four vertices, so NextVertex is 5, and Yes
// to restarting from box 1 keeps vertex 1, giving 2.
TEST_F(Entry, OnlyTheRepliesThatGoOnChangeTheEntry) {
  using common::Reply;
  enum class Start { FireSourceChoice, TwentyFiveVertices, FourVertices };
  struct Case {
    const char* what;
    Start start;
    bool (*answer)(TreeEntry&, Reply);
    Reply reply;
    bool goesOn;
    Stage stage;  // afterwards
    std::int32_t number;
    int nextVertex;
  };
  const auto back = [](TreeEntry& e, Reply r) { return e.AnswerBack(r); };
  const auto change = [](TreeEntry& e, Reply r) { return e.AnswerChangeNumber(1, r); };
  const auto noData = [](TreeEntry& e, Reply r) { return e.AnswerNoData(r); };
  const auto full = [](TreeEntry& e, Reply r) { return e.AnswerFull(r); };
  const auto restart = [](TreeEntry& e, Reply r) { return e.AnswerRestartFrom(1, r); };
  const Case cases[] = {
      {"back", Start::FireSourceChoice, back, Reply::Yes, true, Stage::PolygonEntry, 3, 1},
      {"back", Start::FireSourceChoice, back, Reply::Cancel, false, Stage::FireSourceChoice, 3, 4},
      {"number", Start::FireSourceChoice, change, Reply::Yes, true, Stage::PolygonEntry, 1, 5},  // stored 1: 4 vertices
      {"number", Start::FireSourceChoice, change, Reply::Cancel, false, Stage::FireSourceChoice, 3, 4},
      {"no data", Start::FireSourceChoice, noData, Reply::Yes, true, Stage::ProtectedChoice, 3, 4},
      {"no data", Start::FireSourceChoice, noData, Reply::No, true, Stage::PolygonEntry, 3, 1},
      {"no data", Start::FireSourceChoice, noData, Reply::Cancel, false, Stage::FireSourceChoice, 3, 4},
      {"full", Start::TwentyFiveVertices, full, Reply::Yes, true, Stage::PolygonEntry, 3, 1},
      {"full", Start::TwentyFiveVertices, full, Reply::No, false, Stage::PolygonEntry, 3, 25},
      {"restart", Start::FourVertices, restart, Reply::Yes, true, Stage::PolygonEntry, 3, 2},
      {"restart", Start::FourVertices, restart, Reply::No, false, Stage::PolygonEntry, 3, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + " " + std::to_string(static_cast<int>(c.reply)));
    // Discarding first makes each case start at polygon entry under the new number 3, whatever the
    // previous case left.
    entry.Discard();
    switch (c.start) {
      case Start::FireSourceChoice:
        Triangle();
        ASSERT_TRUE(entry.Close());
        entry.ToggleCell({1, 1});
        entry.ConfirmProtected();
        break;
      case Start::TwentyFiveVertices:
        for (int v = 1; v <= 25; ++v) AddAt(v, v);
        break;
      case Start::FourVertices:
        for (int v = 1; v <= 4; ++v) AddAt(v, v);
        break;
    }
    EXPECT_EQ(c.answer(entry, c.reply), c.goesOn);
    EXPECT_EQ(entry.stage, c.stage);
    EXPECT_EQ(entry.number, c.number);
    EXPECT_EQ(entry.NextVertex(), c.nextVertex);
  }
  EXPECT_EQ(s.TreeCount, 2);  // no answer stores or deletes a polygon
}

// ConfirmSources adds the row in memory, giving a count of 4, and choosing another number drops it
// again without writing the position file.
TEST_F(Entry, ChangingTheNumberAfterRowsWereAddedDropsThemAndNoFileChanges) {
  const std::string positions = Bytes(File(8));
  Triangle();
  entry.Close();
  entry.ToggleCell({1, 1});
  entry.ConfirmProtected();
  entry.ToggleCell({2, 1});
  entry.ConfirmSources();
  EXPECT_EQ(s.TreePositionCount, 4);
  ASSERT_TRUE(entry.ChooseNumber(1));
  EXPECT_EQ(s.TreePositionCount, 3);
  EXPECT_EQ(entry.stage, Stage::PolygonEntry);
  EXPECT_EQ(Bytes(File(8)), positions);
}

// A green area goes from closing straight to the cell choice. Density "0.29" becomes rate 29, each
// cell is named twice in its row, the width is 10, and the density returns to "0.8" for the next
// polygon.
TEST_F(Entry, AGreenAreaStoresItsCellsWithTheDensityAsRate) {
  Triangle();
  entry.treeBelt = false;
  ASSERT_TRUE(entry.Close());
  EXPECT_EQ(entry.stage, Stage::GreenChoice);
  entry.ToggleCell({1, 1});
  entry.ToggleCell({2, 2});
  entry.density = "0.29";
  EXPECT_EQ(entry.ConfirmGreen(), Advance::Completed);
  const store::DataStore back = Reread();
  EXPECT_EQ(back.TreeClass[3], "Z2");
  ASSERT_EQ(back.TreePositionCount, 5);
  EXPECT_EQ(Rows(back)[4], (std::vector<int>{3, 2, 2, 2, 2}));
  EXPECT_EQ(back.TreePosShieldRate[5], 29);
  EXPECT_EQ(back.TreePosWidth[5], 10);
  EXPECT_EQ(entry.density, "0.8");
}

// ReplaceStored removes polygon 1 from the files at once, renumbering polygon 2 and its row to 1,
// and moves the entry to number 2, the end. Closing then stores the boxes, which still hold
// polygon 1's vertices, as the new polygon 2.
TEST_F(Entry, ClosingUnderAStoredNumberReplacesItAtTheEnd) {
  entry.ChooseNumber(1);
  ASSERT_TRUE(entry.ReplacesStored());
  entry.ReplaceStored();
  EXPECT_EQ(entry.number, 2);
  EXPECT_EQ(Reread().TreeCount, 1);
  EXPECT_EQ(Rows(s), (std::vector<std::vector<int>>{{1, 3, 2, 3, 2}}));  // the former 2's row
  ASSERT_TRUE(entry.Close());
  entry.ToggleCell({1, 2});
  entry.ConfirmProtected();
  entry.ToggleCell({1, 1});
  entry.ConfirmSources();
  EXPECT_EQ(entry.ConfirmDetails(), Advance::Completed);
  const store::DataStore back = Reread();
  EXPECT_EQ(back.TreeCount, 2);
  EXPECT_EQ(back.TreeX[2][2], 40);  // the former polygon 1, now last
  EXPECT_EQ(Rows(back)[1], (std::vector<int>{2, 1, 2, 1, 1}));
}

// Deleting polygon 2 leaves polygon 1 as the only one, and replacing it empties both tables, yet
// both files remain with no data rows.
TEST_F(Entry, ReplacingTheOnlyPolygonLeavesBothFilesWithTheirHeadersOnly) {
  entry.ChooseNumber(2);
  ASSERT_TRUE(entry.DeleteShown());
  entry.ChooseNumber(1);
  entry.ReplaceStored();
  EXPECT_EQ(entry.number, 1);
  const store::DataStore back = Reread();
  EXPECT_EQ(back.TreeCount, 0);
  EXPECT_EQ(back.TreePositionCount, 0);
  EXPECT_EQ(store::DataRowCount(File(7)), 0);
  EXPECT_EQ(store::DataRowCount(File(8)), 0);
}

// A folder standing where file 8 goes makes the write throw. The stage and the in-memory counts
// stay as before, and once the folder is gone the same confirmation stores the polygon.
TEST_F(Entry, AFailedWriteAtCompletionKeepsTheStageSoItCanBeTriedAgain) {
  Triangle();
  entry.treeBelt = false;
  entry.Close();
  entry.ToggleCell({1, 1});
  fs::remove(File(8));
  fs::create_directories(File(8) / "blocker");
  EXPECT_THROW(entry.ConfirmGreen(), store::DataFileError);
  EXPECT_EQ(entry.stage, Stage::GreenChoice);
  EXPECT_EQ(s.TreeCount, 2);
  EXPECT_EQ(s.TreePositionCount, 3);
  fs::remove_all(File(8));
  EXPECT_EQ(entry.ConfirmGreen(), Advance::Completed);
  EXPECT_EQ(Reread().TreeCount, 3);
}

// Deleting needs a stored number. After deleting 1, the former 2 (a green area) becomes 1 with its
// row renumbered, and the entry moves to the new number 2; deleting the only remaining polygon
// removes both files and hides the deletes.
TEST_F(Entry, DeletingOneRenumbersAndTheNewNumberDeletesNothing) {
  const std::string polygons = Bytes(File(7));
  EXPECT_FALSE(entry.DeleteShown());  // number 3 is the new one
  EXPECT_EQ(Bytes(File(7)), polygons);

  entry.ChooseNumber(1);
  ASSERT_TRUE(entry.DeleteShown());
  EXPECT_EQ(entry.number, 2);
  const store::DataStore back = Reread();
  EXPECT_EQ(back.TreeCount, 1);
  EXPECT_EQ(back.TreeClass[1], "Z2");
  EXPECT_EQ(Rows(back), (std::vector<std::vector<int>>{{1, 3, 2, 3, 2}}));
  EXPECT_TRUE(entry.deletesShown);

  entry.ChooseNumber(1);
  ASSERT_TRUE(entry.DeleteShown());  // the last one: both files go
  EXPECT_FALSE(fs::exists(File(7)));
  EXPECT_FALSE(fs::exists(File(8)));
  EXPECT_FALSE(entry.deletesShown);
  EXPECT_EQ(entry.number, 1);
}

TEST_F(Entry, NoStoredPolygonIsDeletedWhileAClosedPolygonAwaitsItsCells) {
  // Deleting under a protection stage would leave the rows being added with
  // a polygon number that no longer follows the stored polygons.
  const std::string polygons = Bytes(File(7)), positions = Bytes(File(8));
  Triangle();
  entry.Close();
  entry.ToggleCell({1, 1});
  entry.ConfirmProtected();
  entry.ToggleCell({2, 1});
  entry.ConfirmSources();
  // Both deletes refuse while the closed polygon's rows are pending, and the stage and the files
  // stay as they were.
  EXPECT_FALSE(entry.DeleteAll());
  EXPECT_FALSE(entry.DeleteShown());
  EXPECT_EQ(entry.stage, Stage::DetailEntry);
  EXPECT_EQ(s.TreeCount, 2);
  EXPECT_EQ(Bytes(File(7)), polygons);
  EXPECT_EQ(Bytes(File(8)), positions);
  EXPECT_EQ(entry.ConfirmDetails(), Advance::Completed);
  EXPECT_EQ(Rows(Reread()).back(), (std::vector<int>{3, 1, 1, 2, 1}));
}

// A cell is hit only strictly inside its 20-pixel box: x 20 and y 20 lie on grid lines, x 0 lies
// on the edge, and x 70 falls past the third column.
TEST_F(Entry, TheCellUnderThePointerIsHitStrictlyInsideItsBox) {
  // Cells of 10 m at 2 px/m: 20 view pixels at zoom 1.
  struct Case {
    int x, y;
    std::optional<Cell> cell;
  } cases[] = {
      {10, 10, Cell{1, 1}},   {30, 10, Cell{2, 1}},   {59, 39, Cell{3, 2}}, {20, 10, std::nullopt},
      {10, 20, std::nullopt}, {70, 10, std::nullopt}, {0, 5, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(CellAt(s, c.x, c.y), c.cell) << c.x << "," << c.y;
  // At zoom 2 a view pixel is half a background pixel, shifted by ScrollX, so (10, 10) maps to x
  // 10/2 + 10 = 15 and y 10/2 = 5.
  s.Zoom = 2;
  s.ScrollX = 10;
  EXPECT_EQ(CellAt(s, 10, 10), (Cell{1, 1}));  // background (15, 5)
  EXPECT_EQ(CellAt(s, 30, 10), (Cell{2, 1}));  // background (25, 5)
  s.ViewLastColumn = 1;
  EXPECT_EQ(CellAt(s, 30, 10), std::nullopt);  // outside the visible range
}

}  // namespace
}  // namespace trees
