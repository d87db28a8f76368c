// Step 5 of the data program: the mesh division window.
#include "mesh_division/ui/division_step.h"

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <cmath>
#include <optional>
#include <stdexcept>

#include "common/geometry.h"
#include "common/vb.h"
#include "map/district_painter.h"
#include "map/map_transform.h"
#include "mesh_division/step5.h"
#include "platform/files/files.h"
#include "platform/services/key_replacement.h"
#include "platform/services/prompter.h"
#include "step_frame/captions.h"
#include "step_frame/ui/step_ui.h"
#include "store/data_files.h"

namespace varmodata {

namespace {

using step_ui::Button;
using step_ui::kActionColour;
using step_ui::kTop;
using step_ui::Q;
using step_ui::Text;

// Pixel width of the progress track. Present draws the bar at this width times view_.progressDone.
constexpr int kTrackWidth = 220;

const char* const kStartText = "　データ作成を開始します。　\r\n　しばらくお待ち下さい。　";
const char* const kDoneText = "　データの作成が完了しました！　";
// The busy texts in two lines, each whole in the progress frame: a line break
// after the run of blanks that ends the first sentence.
const char* const kWorking = "　データ作成中です。　　　\nしばらくお待ち下さい。";
// Shown only by Command7_Click, from before its start message until the division begins.
const char* const kPreparing = "データ作成の準備中です。　　　\nしばらくお待ち下さい。";
const char* const kFinished = "データ作成が完了しました。";

// Joins the numbers with ", ": for example, {3, 7, 12} gives "3, 7, 12". An empty vector gives "",
// and the callers never pass one.
std::string Join(const std::vector<std::int32_t>& numbers) {
  std::string out;
  for (std::int32_t n : numbers) out += (out.empty() ? "" : ", ") + std::to_string(n);
  return out;
}

}  // namespace

// Builds one line for the clipped buildings, one for each building fault in report order, then
// lines for the overflowing and the unregistered blocks. Each line ends in "\n". A report with
// none of these gives "", and Present then hides FrameReport.
std::string DivisionReportText(const mesh_division::DivisionRunReport& report) {
  std::string text;
  if (!report.clippedBuildings.empty()) {
    text += "メッシュ境界に沿って閉じられず、セルごとに切り出した建物: " + Join(report.clippedBuildings) + "\n";
  }
  for (const auto& [building, fault] : report.buildingFaults) {
    text += "ブロックを作れなかった建物 " + std::to_string(building) + ": " + mesh_division::DivisionFaultText(fault) +
            "\n";
  }
  const auto& reg = report.registration;
  if (!reg.overflowBlocks.empty())
    text += "メッシュに11個目以降として登録できなかったブロック: " + Join(reg.overflowBlocks) + "\n";
  if (!reg.unregisteredBlocks.empty())
    text += "どのメッシュにも登録できなかったブロック: " + Join(reg.unregisteredBlocks) + "\n";
  return text;
}

// mapView_ is handed callbacks into this window: a cell-range update that uses the current
// CellSide(), a redraw and a Present.
Form5::Form5(store::DataStore& store, const platform::Services& services, WizardHost& host, QWidget* owner)
    : QDialog(owner),
      store_(store),
      services_(services),
      host_(host),
      viewport_(store),
      mapView_(*this, viewport_, view_.backgroundLoaded,
               {.updateCells = [this](step_frame::CellRangeRule rule) { viewport_.UpdateCellRange(rule, CellSide()); },
                .redraw = [this](bool zoomed) { Repaint(zoomed); },
                .present = [this] { Present(); }}) {
  // Starts decoding the background before the controls exist. Form_Load's LoadBackground picks the
  // result up later.
  step_ui::PrefetchBackground(store_);  // decoded while the controls are built
  BuildControls();
}

Form5::~Form5() = default;

void Form5::BuildControls() {
  setObjectName("Form5");
  setFixedSize(1010, 590);

  QMenuBar* bar = step_ui::BuildMenuBar(this);
  step_ui::AddMenu(bar, "Menu_File", "ファイル", {{&Menu_File_Exit, "Menu_File_Exit", "終了", "Ctrl+E"}});
  step_ui::AddMenu(bar, "Menu_Edit", "編集",
                   {step_ui::ZoomInItem(&Menu_Image_Large, "Menu_Image_Large"),
                    step_ui::ZoomOutItem(&Menu_Image_Min, "Menu_Image_Min"),
                    step_ui::kMenuSeparator,
                    {&Menu_Edit_CutAll, "Menu_Edit_CutAll", "全てのメッシュを分割", "Ctrl+C"},
                    {&Menu_Edit_Cut, "Menu_Edit_Cut", "変更箇所のメッシュを分割", "Ctrl+K"}});
  step_ui::AddMenuTail(bar, *this);

  // --- map ---
  step_ui::BuildMapFrame(this, *this);

  // --- bottom buttons ---
  step_ui::BuildStepButtons(this, {&Command3, "Command3"}, {&Command1, "Command1"}, {&Command2, "Command2"},
                            {&Command9, "Command9"});

  // Left edge of the right-hand column of frames.
  const int rx = 488;
  // --- zoom ---
  Frame1 = step_ui::BuildZoomFrame(this, "Frame1", *this);

  // --- division choice ---
  Frame2 = step_ui::Frame(this, "Frame2", "メッシュ幅設定", QRect(rx, kTop + 70, 514, 200));
  const std::array<std::string_view, 2> options = {"全ての建物を　　メッシュ分割",
                                                   "初期状態から　変更した箇所を　メッシュ分割"};
  for (int k = 0; k < 2; ++k) {
    Option1[k] = step_ui::Option(Frame2, QString("Option1(%1)").arg(k), options[k], QRect(12, 26 + 32 * k, 490, 28));
  }
  // Command6 and Command7 occupy the same rectangle. Present shows Command6 unless option is 1 and
  // Command7 unless option is 0.
  Command6 = Button(Frame2, "Command6", "上の条件で メッシュ分割", QRect(24, 110, 240, 60), kActionColour);
  Command7 = Button(Frame2, "Command7", "上の条件で メッシュ分割", QRect(24, 110, 240, 60), kActionColour);

  // --- progress ---
  Frame4 = step_ui::Frame(this, "Frame4", "進行状況", QRect(rx, kTop + 280, 250, 130));
  // Word wrap lets the busy texts break at their "\n".
  Label5 = Text(Frame4, "Label5", kWorking, QRect(10, 22, 230, 36));
  Label5->setWordWrap(true);
  Label8 = Text(Frame4, "Label8", "　件目のデータを作成中", QRect(10, 60, 230, 20));
  const step_ui::ProgressTrack progress = step_ui::BuildProgressTrack(Frame4, QRect(15, 86, kTrackWidth, 14));
  Shape1 = progress.track;
  Shape2 = progress.bar;
  Label9 = Text(Frame4, "Label9", "0％", QRect(10, 104, 40, 18));
  Label10 = Text(Frame4, "Label10", "100％", QRect(200, 104, 44, 18));

  // --- division report ---
  FrameReport = step_ui::Frame(this, "FrameReport", "分割の報告", QRect(rx + 258, kTop + 280, 256, 190));
  TextReport = new QPlainTextEdit(FrameReport);
  TextReport->setObjectName("TextReport");
  TextReport->setReadOnly(true);
  TextReport->setGeometry(8, 22, 240, 160);

  // --- wiring ---
  for (int k = 0; k < 2; ++k) connect(Option1[k], &QRadioButton::clicked, this, [this, k] { Option1_Click(k); });
  step_ui::BindClicks(this, {{Command1, &Form5::Command1_Click},
                             {Command2, &Form5::Command2_Click},
                             {Command3, &Form5::Command3_Click},
                             {Command6, &Form5::Command6_Click},
                             {Command7, &Form5::Command7_Click},
                             {Command9, &Form5::Command9_Click}});
  // presenting_ is true for the whole of each Present call.
  step_ui::ConnectMapControls(this, presenting_);
  // Menu items run their button's action, also while the button is hidden.
  step_ui::BindActions(this, {{Menu_File_Exit, &Form5::Command2_Click},
                              {Menu_Image_Large, &Form5::Command4_Click},
                              {Menu_Image_Min, &Form5::Command5_Click},
                              {Menu_Edit_CutAll, &Form5::Command6_Click},
                              {Menu_Edit_Cut, &Form5::Command7_Click},
                              {Menu_Back, &Form5::Command3_Click},
                              {Menu_Next, &Form5::Command1_Click},
                              {Menu_Help, &Form5::Command9_Click}});
}

void Form5::Warn(const std::string& text) { step_ui::Warn(services_.prompter, text); }

std::int32_t Form5::CellSide() const { return common::CellSidePixels(store_.PixelsPerMetre, store_.MeshWidth); }

void Form5::Form_Load() {
  // Any AutoCreationFlag other than kFalse counts as automatic creation. In that mode the help
  // window does not open.
  const bool automatic = store_.AutoCreationFlag != store::kFalse;
  // On a fresh opening (no mesh in the tables yet) the district's files are
  // read while the background picture is still being decoded on its worker
  // thread (the constructor started it). The first map then shows the
  // picture alone, as it did when the files were read after it, and what the
  // reading found is reported where it always was, once the picture is there.
  std::optional<mesh_division::Step5Opening> opened;
  // The early reading happens only when no mesh width is set yet and a background file is found.
  const bool early = store_.MeshWidth == 0 && step_ui::FindBackground(store_);
  if (early) opened = mesh_division::OpenStep5(store_);
  const std::optional<std::string> refused = step_ui::LoadBackground(store_, *Picture3, view_.backgroundLoaded);
  if (view_.backgroundLoaded) {
    step_ui::ResetMapView(viewport_, *Picture3);
    Repaint(true, early);
    // Otherwise the files are read after the picture has been drawn.
    if (!opened) opened = mesh_division::OpenStep5(store_);
  }
  // A refused picture is told first, with its reason; what the opening met
  // is told next, whether the window goes on or not.
  if (refused) Warn(step_ui::PictureRefusal(*refused));
  if (opened) platform::Tell(services_.prompter, opened->notes);
  // Without a background the controls are presented and nothing further is done.
  if (!view_.backgroundLoaded) {
    Present();
    return;
  }
  const mesh_division::Step5Opening& opening = *opened;
  if (opening.problem) {
    Present();
    Warn(*opening.problem);
    return;
  }
  // The visible cell range is set only now, once the mesh tables have been read.
  viewport_.UpdateCellRange(step_frame::CellRangeRule::Opening, CellSide());
  view_.blocksShown = opening.blocksExist;
  view_.option = 0;
  view_.changedEnabled = opening.changedOffered;
  // The changed-buildings division is chosen whenever it is offered, else division of all
  // buildings.
  if (opening.changedOffered) view_.option = 1;
  Repaint(false);
  Present();
  if (opening.blockWarning) Warn(*opening.blockWarning);
  // Help opens by itself only when no blocks exist yet and creation is not automatic.
  if (!opening.blocksExist && !automatic) host_.OpenHelp(this);
}

// Each radio button's auto-exclusivity is turned off while it is set, because Qt does not let
// setChecked(false) uncheck an auto-exclusive button. This allows option -1 to leave both buttons
// unchecked.
void Form5::Present() {
  presenting_ = true;
  for (int k = 0; k < 2; ++k) {
    Option1[k]->setAutoExclusive(false);
    Option1[k]->setChecked(view_.option == k);
    Option1[k]->setAutoExclusive(true);
  }
  Option1[1]->setEnabled(view_.changedEnabled);
  Menu_Edit_Cut->setEnabled(view_.changedEnabled);
  Command6->setVisible(view_.option != 1);
  Command7->setVisible(view_.option != 0);
  Command1->setVisible(view_.blocksShown);
  Menu_Next->setEnabled(view_.blocksShown);
  Frame4->setVisible(view_.progressShown);
  Label5->setText(Q(view_.progressState.empty() ? kWorking : view_.progressState));
  // An empty count leaves Label8's previous text in place.
  if (!view_.progressCount.empty()) Label8->setText(Q(view_.progressCount));
  // For example, progressDone 0.5 gives a 110-pixel bar. Values outside 0..1 are clamped to the
  // track.
  Shape2->setFixedWidth(static_cast<int>(kTrackWidth * std::clamp(view_.progressDone, 0.0, 1.0)));
  TextReport->setPlainText(Q(view_.report));
  FrameReport->setVisible(!view_.report.empty());
  step_ui::PresentMapView(*this, viewport_, view_.backgroundLoaded);
  setWindowTitle(Q(step_frame::StepCaption(store_, 5)));
  presenting_ = false;
}

// The background is always redrawn. The district is skipped when there is no background, when
// pictureOnly is set, or when no mesh width is set. The grid is always drawn last, over the
// buildings or over the blocks with their building outlines.
void Form5::Repaint(bool resize, bool pictureOnly) {
  step_ui::RepaintBackground(*Picture2, viewport_, *Picture3, view_.backgroundLoaded, resize);
  if (!view_.backgroundLoaded || pictureOnly || store_.MeshWidth == 0) return;
  if (view_.blocksShown) {
    DrawPolygonsByClass(true);
    DrawBuildingOutlines();
  } else {
    DrawPolygonsByClass(false);
  }
  DrawMeshGrid();
}

void Form5::DrawPolygonsByClass(bool blocks) {
  const map::MapTransform transform{viewport_.Zoom(), viewport_.ScrollX(), viewport_.ScrollY()};
  map::DistrictPainter painter(Picture2->Surface(), transform);
  // Only the buildings or blocks that are not outside the extended view window are painted.
  const step_frame::ViewWindow window = viewport_.ExtendedViewWindow();
  if (blocks) {
    painter.Blocks(store_, step_ui::BlockOutside(store_, window));
  } else {
    painter.Buildings(store_, step_ui::BuildingOutside(store_, window));
  }
}

void Form5::DrawBuildingOutlines() {
  const map::MapTransform transform{viewport_.Zoom(), viewport_.ScrollX(), viewport_.ScrollY()};
  map::DistrictPainter painter(Picture2->Surface(), transform);
  const step_frame::ViewWindow window = viewport_.ExtendedViewWindow();
  painter.BuildingOutlines(store_, step_ui::BuildingOutside(store_, window));
}

void Form5::DrawMeshGrid() {
  const map::MapTransform transform{viewport_.Zoom(), viewport_.ScrollX(), viewport_.ScrollY()};
  map::DistrictPainter painter(Picture2->Surface(), transform);
  // The grid covers exactly the cell range stored in the view fields.
  const map::CellRange range{store_.ViewFirstColumn, store_.ViewLastColumn, store_.ViewFirstRow, store_.ViewLastRow};
  painter.Grid(range, static_cast<double>(CellSide()));
}

void Form5::Option1_Click(int index) {
  // Option 1 is refused while disabled, which also covers calls that do not come from the button.
  if (index == 1 && !view_.changedEnabled) return;
  view_.option = index;
  Present();
}

void Form5::Command1_Click() {
  // If RecordStep fails, nothing more is done. In automatic creation the window is neither closed
  // nor moved on to step 6.
  if (!step_ui::RecordStep(store_, services_.prompter, 6, 6)) return;
  if (store_.AutoCreationFlag != store::kFalse) return;
  services_.navigator.Close(this);
  host_.OpenStep(6);
}

void Form5::Command2_Click() { host_.End(); }

void Form5::Command3_Click() { step_ui::LeaveTo(this, store_, services_, host_, 4, 5); }

void Form5::Command4_Click() { mapView_.ZoomIn(); }

void Form5::Command5_Click() { mapView_.ZoomOut(); }

void Form5::HScroll1_Change() { mapView_.Scroll(true); }

void Form5::VScroll1_Change() { mapView_.Scroll(false); }

// blocksShown becomes true only when both block files exist and all three files are read. On a
// read error the block table is emptied.
void Form5::ReloadBlocks() {
  view_.blocksShown = false;
  std::error_code ec;
  if (!std::filesystem::exists(store::DataFilePath(store_.StateFolder, common::DataFileCode::File_Blocks), ec) ||
      !std::filesystem::exists(store::DataFilePath(store_.StateFolder, common::DataFileCode::File_MeshBlocks), ec))
    return;
  try {
    store::LoadDataFile(store_, common::DataFileCode::File_Blocks);
    store::ReadDataFile(store_, common::DataFileCode::File_MeshBlocks);
    store::ReadDataFile(store_, common::DataFileCode::File_MeshProperties);
    view_.blocksShown = true;
  } catch (const store::DataFileError&) {
    store_.BlockCount = 0;
    mesh_division::ResetBlocks(store_);
  }
}

// The order is: blocks reread and redrawn if asked, progress hidden and presented, then the
// warning, so the warning appears over the updated window.
void Form5::DivisionFailed(const std::string& text, bool reloadBlocks) {
  if (reloadBlocks) {
    ReloadBlocks();
    Repaint(false);
  }
  view_.progressShown = false;
  Present();
  Warn(text);
}

// Only these three exception types are caught, and any other exception passes on. Only a
// DataFileError rereads the blocks and offers a new key for its file. After a success the progress
// frame is hidden.
template <class Divide>
void Form5::RunDivision(Divide&& divide) {
  try {
    divide();
  } catch (const mesh_division::ChangedDivisionRefused& e) {
    DivisionFailed(e.what(), false);
    return;
  } catch (const store::DataFileError& e) {
    DivisionFailed(std::string("ファイルの書き込みに失敗しました。元のファイルは変更されていません。\r\n") +
                       platform::ExceptionText(e),
                   true);
    platform::OfferNewKeyAfterFailedSave(services_.prompter, e.File());
    return;
  } catch (const std::invalid_argument& e) {
    DivisionFailed(std::string("メッシュが設定されていないため分割できません。\r\n") + platform::ExceptionText(e),
                   false);
    return;
  }
  view_.progressShown = false;
  Present();
}

void Form5::Command6_Click() {
  const bool automatic = store_.AutoCreationFlag != store::kFalse;
  view_.progressState = kWorking;
  view_.progressShown = true;
  Present();
  // The start message is skipped in automatic creation.
  if (!automatic)
    services_.prompter.MsgBox(kStartText, platform::MsgButtons::OK, platform::MsgIcon::Exclamation, "次へ");
  RunDivision([&] {
    ProgressPacer pacer(ProgressPacer::Clock::now());
    const auto report = mesh_division::DivideAllBuildings(
        store_, store_.PixelsPerMetre, store_.StateFolder, [this, &pacer](std::int32_t i, std::int32_t n) {
          // The pacer lets a call through at most every 30 ms, plus the final call where i equals
          // n.
          if (!pacer.Due(i, n, ProgressPacer::Clock::now())) return;
          view_.progressCount = std::to_string(i) + "/" + std::to_string(n) + "件のデータ作成完了";
          // The track widths cancel, leaving i/n in float: for example, i=30 and n=120 give 0.25,
          // which is a 55-pixel bar.
          view_.progressDone = static_cast<float>(kTrackWidth) / static_cast<float>(n) * static_cast<float>(i) /
                               static_cast<float>(kTrackWidth);
          Present();
          // Lets pending events run so the window repaints during the loop.
          services_.Yield();
        });
    // The new report replaces any report from an earlier division.
    view_.report = DivisionReportText(report);
    view_.progressState = kFinished;
    view_.blocksShown = true;
    Repaint(false);
    Present();
    if (!automatic)
      services_.prompter.MsgBox(kDoneText, platform::MsgButtons::OK, platform::MsgIcon::Information, "次へ");
  });
}

void Form5::Command7_Click() {
  view_.progressState = kPreparing;
  view_.progressDone = 0;
  // For example, 40 buildings give "0/40件のデータ作成完了" before any progress call arrives.
  view_.progressCount = "0/" + std::to_string(store_.BuildingCount) + "件のデータ作成完了";
  view_.progressShown = true;
  Present();
  // Unlike Command6_Click, this shows the start message even in automatic creation. The busy text
  // then changes and events run before the division starts.
  services_.prompter.MsgBox(kStartText, platform::MsgButtons::OK, platform::MsgIcon::Exclamation, "次へ");
  view_.progressState = kWorking;
  Present();
  services_.Yield();
  RunDivision([&] {
    ProgressPacer pacer(ProgressPacer::Clock::now());
    const auto report = mesh_division::DivideChangedBuildings(
        store_, store_.PixelsPerMetre, store_.StateFolder,
        mesh_division::InitialStateFolder(store_.BaseFolder, store_.DataName),
        [this, &pacer](std::int32_t i, std::int32_t n) {
          if (!pacer.Due(i, n, ProgressPacer::Clock::now())) return;
          view_.progressCount = std::to_string(i) + "/" + std::to_string(n) + "件のデータ作成完了";
          // For example, i=3 and n=12 give 0.25.
          view_.progressDone = static_cast<double>(i) / n;
          Present();
          services_.Yield();
        });
    view_.report = DivisionReportText(report);
    view_.blocksShown = true;
    Repaint(false);
    view_.progressState = kFinished;
    Present();
    services_.prompter.MsgBox(kDoneText, platform::MsgButtons::OK, platform::MsgIcon::Information, "次へ");
  });
}

void Form5::Command9_Click() { host_.OpenHelp(this); }

}  // namespace varmodata
