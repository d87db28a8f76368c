// Step 7 of the data program: the tree belt and green area window; its
// opening, handlers and map (the controls are in tree_step_controls.cpp).
#include "trees/ui/tree_step.h"

#include <QComboBox>
#include <QScrollBar>
#include <algorithm>
#include <cmath>
#include <optional>

#include "common/geometry.h"
#include "common/vb.h"
#include "map/district_painter.h"
#include "map/map_transform.h"
#include "outlines/outline_map.h"
#include "platform/files/files.h"
#include "platform/services/prompter.h"
#include "store/data_files.h"
#include "trees/fire_source.h"

namespace varmodata {

namespace {

using platform::MsgButtons;
using platform::MsgIcon;
using trees::Stage;

// Picture2_Click picks an outline only when the clicked pixel equals this colour exactly.
// DrawMeshAttributes and DrawSelect also use it to fill and frame cells.
constexpr common::Rgb kGreen{0, 128, 0};
constexpr common::Rgb kOrange{250, 150, 0};
constexpr common::Rgb kRed{255, 0, 0};
constexpr common::Rgb kBlack{0, 0, 0};

// Completed() shows this with an information icon once the belt's last details or the green area
// have been stored.
const char* const kDoneText = "　データ作成が完了しました。　";

// Calls `draw(i, j)` for the mesh's cells in the view's cell range, column by
// column; the range starts at 0 at the opening, the mesh at 1.
template <class Draw>
void ForEachShownCell(const store::DataStore& store, Draw&& draw) {
  // The lower bound is held at 1 because the view range can start at 0. The upper bound stops at
  // the mesh size: for example, ViewLastColumn 40 on a 32-column mesh draws columns 1 to 32.
  for (std::int32_t i = std::max(1, store.ViewFirstColumn); i <= std::min(store.MeshColumns, store.ViewLastColumn);
       ++i) {
    for (std::int32_t j = std::max(1, store.ViewFirstRow); j <= std::min(store.MeshRows, store.ViewLastRow); ++j)
      draw(i, j);
  }
}
// Run() appends the caught exception's own text to this message.
const char* const kWriteFailed = "植樹データのファイルが書き込めません！元のファイルは変更されていません。\r\n";

}  // namespace

// viewport_ is built before mapView_, which is handed it by reference. The lambdas read entry_
// only when they are called, which is after construction has finished.
Form7::Form7(store::DataStore& store, const platform::Services& services, WizardHost& host, QWidget* owner)
    : QDialog(owner),
      store_(store),
      services_(services),
      host_(host),
      viewport_(store),
      mapView_(*this, viewport_, backgroundLoaded_,
               {.updateCells = [this](step_frame::CellRangeRule rule) { viewport_.UpdateCellRange(rule, CellSide()); },
                .redraw =
                    [this](bool zoomed) {
                      // After a zoom, the cell layer replaces the buildings only in the belt
                      // stages. After a scroll, the green-choice stage keeps its cell layer as
                      // well.
                      Repaint(zoomed ? entry_.BeltStage() : entry_.BeltStage() || entry_.stage == Stage::GreenChoice);
                    },
                .present = [this] { Present(); }}),
      entry_(store) {
  step_ui::PrefetchBackground(store_);  // decoded while the controls are built
  BuildControls();
}

Form7::~Form7() = default;

void Form7::Warn(const std::string& text) { step_ui::Warn(services_.prompter, text); }

void Form7::Notice(const std::string& text, MsgIcon icon) {
  services_.prompter.MsgBox(text, MsgButtons::OK, icon, "次へ");
}

template <class Body>
void Form7::Run(Body&& body) {
  // Only store::DataFileError is caught; any other exception leaves the handler. Present() runs
  // before Warn so the message stands over the window's current state, and it runs again once the
  // body or the warning is done.
  try {
    body();
  } catch (const store::DataFileError& e) {
    Present();
    Warn(kWriteFailed + platform::ExceptionText(e));
  }
  Present();
}

// --- opening and navigation --------------------------------------------------------

void Form7::Form_Load() {
  // The state's files are read while the background, started with the window,
  // is decoded; a background that cannot be read still ends the opening first.
  const trees::Step7Opening opening = trees::OpenStep7(store_);
  const std::optional<std::string> refused = step_ui::LoadBackground(store_, *Picture3, backgroundLoaded_);
  // A refused picture is told first, with its reason; what the opening met
  // is told next, whether the window goes on or not.
  if (refused) Warn(step_ui::PictureRefusal(*refused));
  // The opening's notes are told even when the background failed, so the user learns all that the
  // opening met before the window stops.
  platform::Tell(services_.prompter, opening.notes);
  // Without a background, opened_ stays false. Repaint then draws only the picture, and the map
  // handlers return at once.
  if (!backgroundLoaded_) {
    Present();
    return;
  }
  step_ui::ResetMapView(viewport_, *Picture3);
  // A problem with the input files also leaves opened_ false. The plain background is drawn first
  // so the warning appears over the map.
  if (opening.problem) {
    RepaintBackground();
    Present();
    Warn(*opening.problem);
    return;
  }
  // The visible cell range is set before the entry opens, so the first Repaint already walks the
  // visible cells.
  viewport_.UpdateCellRange(step_frame::CellRangeRule::Opening, CellSide());
  entry_.Open(opening.treeFiles);
  opened_ = true;
  Repaint(false);
  Present();
  // When there are no tree files yet, the help window opens after the map has been shown.
  if (!opening.treeFiles) host_.OpenHelp(this);
}

void Form7::Command1_Click() {
  // The Next menu item also reaches this handler, so this check covers it while Command1 is
  // hidden.
  if (!entry_.nextShown) return;
  step_ui::LeaveTo(this, store_, services_, host_, 8, 8);
}

void Form7::Command2_Click() { host_.End(); }

void Form7::Command3_Click() {
  // When Ask yields a reply, AnswerBack decides: false keeps the window open, and true redraws
  // before leaving. With no reply, the window leaves directly.
  if (const auto reply = platform::Ask(services_.prompter, entry_.PressBack())) {
    if (!entry_.AnswerBack(*reply)) return;
    Repaint(false);
    Present();
  }
  step_ui::LeaveTo(this, store_, services_, host_, 6, 7);
}

void Form7::Command9_Click() { host_.OpenHelp(this); }

// --- polygon entry -----------------------------------------------------------------

void Form7::Picture2_MouseMove(const platform::MouseArgs& args) { viewport_.TrackCursor(args.x, args.y); }

void Form7::Picture2_Click() {
  // Before a successful opening, clicks on the map do nothing.
  if (!opened_) return;
  const std::optional<common::Rgb> colour = Picture2->Surface().Point(store_.CursorX, store_.CursorY);
  bool cells = false;
  // In the belt stages, a click toggles the cell under the cursor except during detail entry. The
  // cell layer is drawn in every belt stage except detail entry, which shows buildings instead.
  if (entry_.BeltStage()) {
    const auto cell = trees::CellAt(store_, store_.CursorX, store_.CursorY);
    if (cell && entry_.stage != Stage::DetailEntry) entry_.ToggleCell(*cell);
    cells = entry_.stage != Stage::DetailEntry;
  } else if (entry_.stage == Stage::GreenChoice) {
    if (const auto cell = trees::CellAt(store_, store_.CursorX, store_.CursorY)) entry_.ToggleCell(*cell);
    cells = true;
  } else if (colour == kGreen) {
    const step_frame::PointD p = viewport_.CursorPoint();
    entry_.PickAt(static_cast<float>(p.x), static_cast<float>(p.y), viewport_.ExtendedViewWindow());
  }
  Repaint(cells);
  Present();
}

void Form7::Picture2_DblClick() {
  // Double clicks add vertices only while a polygon is being entered.
  if (!opened_ || !entry_.Entering()) return;
  const step_frame::PointD p = viewport_.CursorPoint();
  // AddVertex may bring a question. When the user answers and AnswerFull returns false, the
  // handler stops without redrawing.
  if (const auto reply = platform::Ask(services_.prompter, entry_.AddVertex(p.x, p.y));
      reply && !entry_.AnswerFull(*reply))
    return;
  // The vertices over the plain background: the buildings come back with the
  // next single click.
  RepaintBackground();
  DrawSelect();
  DrawMeshGrid();
  Present();
}

void Form7::Combo1_Click() {
  // currentIndex() is -1 on an empty list, which gives n = 0 and is refused. The first entry gives
  // n = 1.
  const int n = Combo1->currentIndex() + 1;
  if (!opened_ || n < 1) {
    Present();
    return;
  }
  if (const auto reply = platform::Ask(services_.prompter, entry_.ChangeNumber(n));
      reply && !entry_.AnswerChangeNumber(n, *reply)) {
    Present();
    return;
  }
  Repaint(false);
  Present();
}

void Form7::Combo3_Click() {
  const int index = Combo3->currentIndex();
  // Before the opening no question is asked, so the reply is empty. Present() then puts the list
  // back to the entry's own vertex index.
  const std::optional<common::Reply> reply =
      opened_ ? platform::Ask(services_.prompter, entry_.ChooseVertex(index)) : std::nullopt;
  if (!reply || !entry_.AnswerRestartFrom(index, *reply)) {
    Present();
    return;
  }
  Repaint(false);
  Present();
}

void Form7::Option1_Click(int index) {
  // Outside entry the click is not stored, and Present() sets the radio buttons back to
  // entry_.treeBelt.
  if (entry_.Entering()) entry_.treeBelt = index == 0;
  Present();
}

void Form7::Command6_Click() {
  if (!opened_ || !entry_.Entering() || !entry_.closeShown) return;
  // An invalid shape warns and never reaches Close().
  if (!entry_.Shape()) {
    Warn("座標の値が正しくありません！");
    return;
  }
  // When PressClose brings a question, only Yes goes on. The write runs inside Run, so a failed
  // write leaves replaced false and the polygon stays open. Without a question, the polygon closes
  // directly.
  if (const auto reply = platform::Ask(services_.prompter, entry_.PressClose())) {
    if (*reply != common::Reply::Yes) return;
    bool replaced = false;
    Run([&] {
      entry_.ReplaceStored();
      replaced = true;
    });
    if (!replaced) return;
  }
  entry_.Close();
  // The cell layer is drawn so the next clicks can choose cells. The notice that follows differs
  // for a tree belt and a green area.
  Repaint(true);
  Present();
  if (entry_.treeBelt) {
    Notice("  防護対象となるメッシュをクリックして下さい。  ", MsgIcon::None);
  } else {
    Notice("  緑地とする地点のメッシュをクリックして下さい。  ", MsgIcon::None);
  }
}

// --- protection stages --------------------------------------------------------------

void Form7::Completed() {
  Repaint(false);
  Present();
  Notice(kDoneText, MsgIcon::Information);
}

void Form7::StartNextCellMessage() {
  Repaint(true);
  Present();
  Notice("　緑枠メッシュに対して、防火樹木の効果がある　\r\n　メッシュを設定して下さい。　", MsgIcon::Information);
}

void Form7::Command12_Click() {
  // The button acts only in the protected-cell stage and only with at least one cell chosen.
  if (entry_.stage != Stage::ProtectedChoice || entry_.protectedCells.cells.empty()) return;
  entry_.ConfirmProtected();
  Repaint(true);
  Present();
  Notice(
      "　緑枠メッシュに対して、延焼の元になるメッシュを　\r\n　設定して下さい。　条件に合わない場合は、\r\n"
      "　そのまま決定して次へボタンを押して下さい。",
      MsgIcon::Information);
}

void Form7::Command13_Click() {
  // The button acts only in the fire-source stage and only with at least one source chosen.
  if (entry_.stage != Stage::FireSourceChoice || entry_.fireSources.cells.empty()) return;
  entry_.ConfirmSources();
  Repaint(false);
  Present();
  Notice("  植樹(緑地)の幅・高さ・防護する建物からの距離を選択して \r\n　次へボタンを押して下さい。  ", MsgIcon::None);
}

void Form7::Command11_Click() {
  if (entry_.stage != Stage::DetailEntry) return;
  std::optional<trees::Advance> result;  // none: the files could not be written (Run told the user)
  Run([&] { result = entry_.ConfirmDetails(); });
  if (entry_.stage == Stage::DetailEntry) {
    // Refused or not written: the details stay open.
    if (result == trees::Advance::Invalid) Warn("植樹の幅・高さ・距離・遮蔽率を一覧から選択して下さい。");
    return;
  }
  // Any other advance that moved the stage on leads to the completion message.
  if (result == trees::Advance::NextCell) {
    StartNextCellMessage();
  } else {
    Completed();
  }
}

void Form7::Command14_Click() {
  if (entry_.stage != Stage::FireSourceChoice) return;
  std::optional<trees::Advance> result;
  Run([&] { result = entry_.NoSources(); });
  // An empty result means the write failed, and Run has already warned.
  if (!result) return;
  switch (*result) {
    case trees::Advance::NextCell:
      StartNextCellMessage();
      return;
    case trees::Advance::Completed:
      Completed();
      return;
    case trees::Advance::Invalid:
      return;
    case trees::Advance::NoData:
      break;
  }
  // Only NoData reaches this question. An empty reply or a false answer leaves the window as it
  // is.
  const std::optional<common::Reply> reply = platform::Ask(services_.prompter, entry_.AskNoData());
  if (!reply || !entry_.AnswerNoData(*reply)) return;
  if (entry_.stage == Stage::ProtectedChoice) {  // Yes: the protected cells again
    Repaint(true);
    Present();
    Notice("  防護対象となるメッシュをクリックして下さい。  ", MsgIcon::None);
    return;
  }
  Repaint(false);  // No: the polygon's rows dropped
  Present();
}

void Form7::Command10_Click() {
  if (entry_.stage != Stage::GreenChoice || entry_.greenCells.cells.empty()) return;
  std::optional<trees::Advance> result;
  Run([&] { result = entry_.ConfirmGreen(); });
  if (entry_.stage == Stage::GreenChoice) {
    if (result == trees::Advance::Invalid) Warn("緑地密度を一覧から選択して下さい。");
    return;
  }
  Completed();
}

// --- deleting -------------------------------------------------------------------------

void Form7::Command8_Click() {
  // The Delete menu items call these handlers too, so the same guards hold for them.
  if (!opened_ || !entry_.Entering() || !entry_.deletesShown) return;
  // A number past the stored count has no stored tree to delete.
  if (entry_.number > store_.TreeCount) {
    Warn("削除する植樹データの番号を選択して下さい。");
    return;
  }
  DeleteAfterAsking(entry_.PressDeleteOne(), [&] { entry_.DeleteShown(); });
}

void Form7::Command7_Click() {
  if (!opened_ || !entry_.Entering() || !entry_.deletesShown) return;
  DeleteAfterAsking(entry_.PressDeleteAll(), [&] { entry_.DeleteAll(); });
}

template <class Delete>
void Form7::DeleteAfterAsking(const common::Outcome& asked, Delete&& remove) {
  // An empty reply compares unequal to Yes, so only an explicit Yes deletes.
  if (platform::Ask(services_.prompter, asked) != common::Reply::Yes) return;
  Run(std::forward<Delete>(remove));
  Repaint(false);
  Present();
}

// --- view -----------------------------------------------------------------------------

void Form7::Command4_Click() { mapView_.ZoomIn(); }

void Form7::Command5_Click() { mapView_.ZoomOut(); }

void Form7::HScroll1_Change() { mapView_.Scroll(true); }

void Form7::VScroll1_Change() { mapView_.Scroll(false); }

// --- map drawing ----------------------------------------------------------------------

std::int32_t Form7::CellSide() const { return common::CellSidePixels(store_.PixelsPerMetre, store_.MeshWidth); }

// This applies only while fire sources are shown and a current protected cell exists. In that
// case, every cell for which IsClearMeshLine from the current cell fails is left out of the
// attributes and the grid.
bool Form7::Filtered(std::int32_t i, std::int32_t j) const {
  return entry_.FireSourcesShown() && entry_.current &&
         !trees::IsClearMeshLine(store_.MeshClass, entry_.current->I, entry_.current->J, i, j);
}

void Form7::RepaintBackground() {
  step_ui::RepaintBackground(*Picture2, viewport_, *Picture3, backgroundLoaded_, true);
}

void Form7::Repaint(bool cells) {
  RepaintBackground();
  // Before a successful opening, only the background is shown.
  if (!opened_) return;
  if (cells) {
    DrawMeshAttributes();
  } else {
    DrawBuildingsAndTrees();
  }
  DrawMeshGrid();
  DrawSelect();
}

void Form7::DrawBuildingsAndTrees() {
  const map::MapTransform transform{viewport_.Zoom(), viewport_.ScrollX(), viewport_.ScrollY()};
  map::DistrictPainter painter(Picture2->Surface(), transform);
  const step_frame::ViewWindow window = viewport_.ExtendedViewWindow();
  painter.Buildings(store_, step_ui::BuildingOutside(store_, window));
  // The tree under entry is drawn as the outline under entry instead.
  painter.Trees(store_, [this](int k) { return k == entry_.number; });
}

void Form7::DrawMeshAttributes() {
  const map::MapTransform transform{viewport_.Zoom(), viewport_.ScrollX(), viewport_.ScrollY()};
  map::DistrictPainter painter(Picture2->Surface(), transform);
  const double side = CellSide();
  ForEachShownCell(store_, [&](std::int32_t i, std::int32_t j) {
    // Cells outside the class mesh are skipped, and so are filtered cells. CellFill may give no
    // colour, which leaves the cell unfilled.
    if (!store_.MeshClass.InMesh(i, j) || Filtered(i, j)) return;
    if (const auto colour = map::CellFill(store_.MeshClass(i, j), kGreen)) painter.Cell(i, j, side, *colour, true);
  });
}

void Form7::DrawMeshGrid() {
  const map::MapTransform transform{viewport_.Zoom(), viewport_.ScrollX(), viewport_.ScrollY()};
  map::DistrictPainter painter(Picture2->Surface(), transform);
  const double side = CellSide();
  // Through ForEachShownCell, the outside row and column stay out: they would
  // pass the fire-source filter (their class is empty, not open) and leave
  // lines along the picture's top and left.
  ForEachShownCell(store_, [&](std::int32_t i, std::int32_t j) {
    // Grid lines are red and 1 wide, while DrawSelect's frames are 3 wide, so selections stand out
    // over the grid.
    if (!Filtered(i, j)) painter.Cell(i, j, side, kRed, false, 1);
  });
}

void Form7::DrawSelect() {
  const map::MapTransform transform{viewport_.Zoom(), viewport_.ScrollX(), viewport_.ScrollY()};
  map::DistrictPainter painter(Picture2->Surface(), transform);
  const double side = CellSide();
  // During fire-source choice, only the current protected cell keeps its green frame; in other
  // stages every protected cell is framed.
  if (!entry_.protectedCells.cells.empty()) {
    if (entry_.FireSourcesShown()) {
      if (entry_.current) painter.Cell(entry_.current->I, entry_.current->J, side, kGreen, false, 3);
    } else {
      for (const common::Cell& c : entry_.protectedCells.cells) painter.Cell(c.I, c.J, side, kGreen, false, 3);
    }
  }
  for (const common::Cell& c : entry_.fireSources.cells) painter.Cell(c.I, c.J, side, kOrange, false, 3);
  for (const common::Cell& c : entry_.greenCells.cells) painter.Cell(c.I, c.J, side, kGreen, true, 3);

  // The polygon under entry, drawn as step 3 draws its outline under entry,
  // its lines in black.
  outlines::EntryPanel panel;
  panel.NextVertexText = std::to_string(entry_.NextVertex());
  // The vertex boxes' texts go to the panel as they stand; EntryToDraw converts them with the
  // viewport.
  panel.X = entry_.xs;
  panel.Y = entry_.ys;
  auto& surface = Picture2->Surface();
  surface.SetForeColor(kBlack);
  surface.SetDrawWidth(1);
  step_ui::DrawEntryMarks(surface, outlines::EntryToDraw(panel, viewport_));
}

}  // namespace varmodata
