// Step 4 of the data program: the mesh window (width, creation, cell editor, map).
#include "mesh_properties/ui/mesh_step.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <algorithm>
#include <cmath>
#include <exception>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "common/codes.h"
#include "common/geometry.h"
#include "common/restore_on_failure.h"
#include "common/vb.h"
#include "map/district_painter.h"
#include "map/map_transform.h"
#include "mesh_properties/estimation.h"
#include "mesh_properties/step4_opening.h"
#include "platform/files/files.h"
#include "platform/services/prompter.h"
#include "platform/widgets/key_filter_widget.h"
#include "step_frame/captions.h"
#include "step_frame/ui/step_ui.h"
#include "store/data_files.h"

namespace varmodata {

namespace {

using step_ui::Button;
using step_ui::Colour;
using step_ui::Combo;
using step_ui::Frame;
using step_ui::kActionColour;
using step_ui::kBackColour;
using step_ui::kTop;
using step_ui::Q;
using step_ui::S;
using step_ui::Text;

namespace mp = mesh_properties;

// The left edge of every right-hand frame.
constexpr int kRight = 488;
// The full length of the bar. Shape2 is sized to this length times progressShare_.
constexpr int kTrackWidth = 380;  // the progress track Shape1
constexpr common::Rgb kYellow{255, 255, 0};
constexpr common::Rgb kRed{255, 0, 0};

constexpr char kShareTip[] = "半角数字'0～9) と 小数点( . )　のみ入力することが出来ます。";

void SetText(QComboBox* box, const std::string& text) {
  // Writes only when the text differs, so an equal box keeps its edit state.
  if (box->currentText() != Q(text)) box->setEditText(Q(text));
}
void SetText(QLineEdit* box, const std::string& text) {
  if (box->text() != Q(text)) box->setText(Q(text));
}

}  // namespace

// The map view reaches the window only through these callbacks. A zoom repaints the background
// resized and then draws the grid. A scroll draws the grid only while no progress frame shows.
Form4::Form4(store::DataStore& store, const platform::Services& services, WizardHost& host, QWidget* owner)
    : QDialog(owner),
      store_(store),
      services_(services),
      host_(host),
      viewport_(store),
      mapView_(*this, viewport_, backgroundLoaded_,
               {.readControls = [this] { ReadControls(); },
                .updateCells =
                    [this](step_frame::CellRangeRule rule) {
                      mp::UpdateVisibleCells(store_, Sizes(), rule, CellSide(), preview_);
                    },
                .redraw =
                    [this](bool zoomed) {
                      if (zoomed) {
                        RepaintMap(true);
                        Redraw(true);
                      } else {
                        Redraw(!progressShown_);
                      }
                    },
                .present = [this] { Present(); },
                .scrollNeedsBackground = true}) {
  // Started before BuildControls so the decoding overlaps with building the widgets.
  step_ui::PrefetchBackground(store_);  // decoded while the controls are built
  BuildControls();
}

Form4::~Form4() = default;

void Form4::BuildControls() {
  setObjectName("Form4");
  setFixedSize(1010, 560);

  // --- menus ---
  QMenuBar* bar = step_ui::BuildMenuBar(this);
  step_ui::AddMenu(bar, "Menu_File", "ファイル",
                   {{&Menu_File_Save, "Menu_File_Save", "データを保存して終了(&S)", "Ctrl+S"},
                    step_ui::ExitItem(&Menu_File_Exit, "Menu_File_Exit")});
  step_ui::AddMenu(bar, "Menu_Edit", "編集",
                   {step_ui::ZoomInItem(&Menu_Image_Large, "Menu_Image_Large"),
                    step_ui::ZoomOutItem(&Menu_Image_Min, "Menu_Image_Min"),
                    step_ui::kMenuSeparator,
                    {&Menu_Edit_Create, "Menu_Edit_Create", "メッシュ性質データ作成(&C)", "Ctrl+C"},
                    step_ui::kMenuSeparator,
                    {&Menu_Edit_Reset, "Menu_Edit_Reset", "項目を元に戻す(&R)", "Ctrl+R"},
                    {&Menu_Edit_Fix, "Menu_Edit_Fix", "データを修正(&F)", "Ctrl+F"}});
  step_ui::AddMenuTail(bar, *this);

  // --- map ---
  step_ui::BuildMapFrame(this, *this);

  // --- width modes ---
  Frame2 = Frame(this, "Frame2", "メッシュ幅設定", QRect(kRight, kTop + 2, 190, 92));
  // Listed in display order 0, 2, 1, but stored by index so that Option2[index] always equals the
  // WidthMode value. For example, the third row, "手動による修正", is Option2[1].
  const std::array<std::pair<int, std::string_view>, 3> modes = {
      {{0, "10ｍ幅で分割"}, {2, "任意の幅で分割"}, {1, "手動による修正"}}};
  for (int k = 0; k < 3; ++k) {
    const auto [index, caption] = modes[static_cast<std::size_t>(k)];
    auto* option = step_ui::Option(Frame2, QString("Option2(%1)").arg(index), caption, QRect(12, 20 + 23 * k, 170, 20));
    Option2[static_cast<std::size_t>(index)] = option;
  }

  // --- zoom ---
  Frame4 = step_ui::BuildZoomFrame(this, "Frame4", *this,
                                   {QRect(kRight + 198, kTop + 2, 316, 56), 20, 28, QRect(146, 24, 120, 20)});

  // --- legend ---
  Frame6 = Frame(this, "Frame6", "建物属性", QRect(kRight, kTop + 100, 249, 58));
  Frame6->setStyleSheet("QGroupBox { background: transparent; }");
  const std::array<std::tuple<const char*, common::Rgb, std::string_view>, 5> legend = {
      {{"Shape3", common::ClassColour::A, "裸木造"},
       {"Shape5", common::ClassColour::L, "防火木造"},
       {"Shape4", common::ClassColour::M, "準耐火"},
       {"Shape6", common::ClassColour::B, "耐火"},
       {"Shape7", common::ClassColour::E, "混合"}}};
  for (int k = 0; k < 5; ++k) {
    const auto& [name, colour, caption] = legend[static_cast<std::size_t>(k)];
    // Each shape sits at 24 + 60k. The fifth, at 264, lies past a legend width of 249, so that
    // width hides it, while 313 shows it.
    auto* shape = Text(Frame6, name, "", QRect(24 + 60 * k, 20, 18, 14));
    Colour(shape, colour);
    Text(Frame6, nullptr, caption, QRect(4 + 60 * k, 36, 58, 18))->setAlignment(Qt::AlignHCenter);
    if (k == 4) Shape7 = shape;
  }

  // --- width and counts ---
  Frame5 = Frame(this, "Frame5", "メッシュ構成", QRect(kRight, kTop + 166, 514, 76));
  Text(Frame5, nullptr, "1メッシュ幅", QRect(12, 20, 110, 18));
  Combo3 = Combo(Frame5, "Combo3", QRect(12, 40, 70, 24));
  Text(Frame5, nullptr, "(メートル)", QRect(88, 44, 70, 18));
  Text(Frame5, nullptr, "→方向メッシュ数", QRect(190, 20, 130, 18));
  Label16 = Text(Frame5, "Label16", "", QRect(190, 40, 100, 24));
  Text(Frame5, nullptr, "↓方向メッシュ数", QRect(340, 20, 130, 18));
  Label15 = Text(Frame5, "Label15", "", QRect(340, 40, 100, 24));
  for (QLabel* l : {Label16, Label15}) {
    l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  }
  Command6 = Button(this, "Command6", "メッシュ性質データ作成", QRect(kRight, kTop + 252, 220, 40), kActionColour);

  // --- progress ---
  Frame3 = Frame(this, "Frame3", "進行状況", QRect(kRight, kTop + 300, 514, 96));
  Label11 = Text(Frame3, "Label11", "", QRect(12, 20, 490, 18));
  Label13 = Text(Frame3, "Label13", "", QRect(12, 40, 490, 18));
  Text(Frame3, "Label14", "0％", QRect(12, 66, 30, 18));
  Shape1 = Text(Frame3, "Shape1", "", QRect(46, 64, kTrackWidth, 20));
  Shape1->setFrameStyle(QFrame::Box | QFrame::Plain);
  // Starts at Shape1's origin with zero width and grows over it.
  Shape2 = Text(Frame3, "Shape2", "", QRect(46, 64, 0, 20));
  Colour(Shape2, common::Rgb{0, 0, 255});
  Text(Frame3, "Label12", "100％", QRect(50 + kTrackWidth, 66, 50, 18));

  // --- cell editor ---
  Frame1 = Frame(this, "Frame1", "メッシュデータ", QRect(kRight, kTop + 166, 514, 300));
  Text(Frame1, "Label1", "メッシュ座標", QRect(10, 20, 120, 18));
  Text(Frame1, "Label8", "Ｉ (→方向)", QRect(14, 42, 80, 22));
  Combo1 = Combo(Frame1, "Combo1", QRect(96, 42, 70, 22));
  Text(Frame1, "Label9", "J(↓方向)", QRect(14, 68, 80, 22));
  Combo2 = Combo(Frame1, "Combo2", QRect(96, 68, 70, 22));
  Text(Frame1, "Label2", "属性", QRect(10, 100, 80, 18));
  const std::array<std::string_view, 6> classes = {
      "A：裸木造",          "B：耐火造", "L：防火木造", "M：準耐火造", "N：空地・道路　　　　　　(建ペイ率0.01以下)",
      "E：木造・耐火造混合"};
  for (int k = 0; k < 6; ++k) {
    Option1[static_cast<std::size_t>(k)] = step_ui::Option(
        Frame1, QString("Option1(%1)").arg(k), classes[static_cast<std::size_t>(k)], QRect(14, 120 + 22 * k, 280, 20));
  }
  // Class index 6 in boxes_.classOption.
  Option3 = step_ui::Option(Frame1, "Option3", "Z2：緑地", QRect(14, 120 + 22 * 6, 280, 20));
  Text(Frame1, "Label3", "建ペイ率(0～1まで)", QRect(300, 20, 200, 18));
  Text1 = new QLineEdit(Frame1);
  Text1->setGeometry(300, 40, 100, 22);
  auto* label4 = Text(Frame1, "Label4", "平均材質率(0～1まで)      (A+B+C = 1 または 0)", QRect(300, 72, 170, 36));
  label4->setWordWrap(true);
  Text(Frame1, "Label5", "A：裸木造", QRect(300, 114, 100, 22));
  Text2 = new QLineEdit(Frame1);
  Text2->setGeometry(400, 114, 100, 22);
  Text(Frame1, "Label6", "B：防火木造", QRect(300, 142, 100, 22));
  Text3 = new QLineEdit(Frame1);
  Text3->setGeometry(400, 142, 100, 22);
  Text(Frame1, "Label7", "C：耐火造", QRect(300, 170, 100, 22));
  Text4 = new QLineEdit(Frame1);
  Text4->setGeometry(400, 170, 100, 22);
  int box = 1;
  for (QLineEdit* e : {Text1, Text2, Text3, Text4}) {
    e->setObjectName(QString("Text%1").arg(box++));
    e->setToolTip(Q(kShareTip));
    e->setAlignment(Qt::AlignRight);
    // Key presses are passed through eventFilter.
    e->installEventFilter(this);
  }
  Command7 = Button(Frame1, "Command7", "修正する", QRect(300, 212, 96, 40), kActionColour);
  Command8 = Button(Frame1, "Command8", "項目を　元に戻す", QRect(404, 212, 100, 40), kBackColour);

  // --- bottom buttons ---
  step_ui::BuildStepButtons(this, {&Command3, "Command3"}, {&Command1, "Command1"}, {&Command2, "Command2"},
                            {&Command9, "Command9"});

  // --- wiring ---
  for (int k = 0; k < 3; ++k) {
    connect(Option2[static_cast<std::size_t>(k)], &QRadioButton::clicked, this, [this, k] { Option2_Click(k); });
  }
  connect(Combo3, &QComboBox::activated, this, [this](int) { Combo3_Click(); });
  connect(Combo1, &QComboBox::activated, this, [this](int) { Combo1_Click(); });
  connect(Combo2, &QComboBox::activated, this, [this](int) { Combo2_Click(); });
  for (int k = 0; k < 6; ++k) {
    connect(Option1[static_cast<std::size_t>(k)], &QRadioButton::clicked, this, [this, k] { Option1_Click(k); });
  }
  connect(Option3, &QRadioButton::clicked, this, [this] { Option1_Click(6); });
  box = 1;
  for (QLineEdit* e : {Text1, Text2, Text3, Text4}) {
    // The box numbers 1..4 are captured here, matching Text_Change's numbering.
    connect(e, &QLineEdit::textEdited, this, [this, k = box++](const QString&) { Text_Change(k); });
  }
  step_ui::BindClicks(this, {{Command1, &Form4::Command1_Click},
                             {Command2, &Form4::Command2_Click},
                             {Command3, &Form4::Command3_Click},
                             {Command6, &Form4::Command6_Click},
                             {Command7, &Form4::Command7_Click},
                             {Command8, &Form4::Command8_Click},
                             {Command9, &Form4::Command9_Click}});
  step_ui::ConnectMapControls(this, presenting_);
  // Menu items call the same handlers as the buttons, so the same guards apply to both.
  step_ui::BindActions(this, {{Menu_File_Save, &Form4::Menu_File_Save_Click},
                              {Menu_File_Exit, &Form4::Command2_Click},
                              {Menu_Image_Large, &Form4::Command4_Click},
                              {Menu_Image_Min, &Form4::Command5_Click},
                              {Menu_Edit_Create, &Form4::Command6_Click},
                              {Menu_Edit_Reset, &Form4::Command8_Click},
                              {Menu_Edit_Fix, &Form4::Command7_Click},
                              {Menu_Back, &Form4::Command3_Click},
                              {Menu_Next, &Form4::Command1_Click},
                              {Menu_Help, &Form4::Command9_Click}});
}

bool Form4::eventFilter(QObject* watched, QEvent* event) {
  // A key that DropsNumericKey consumes stops here; every other event goes on to QDialog.
  return step_ui::DropsNumericKey(watched, event, "1.0") || QDialog::eventFilter(watched, event);
}

void Form4::Warn(const std::string& text) { step_ui::Warn(services_.prompter, text); }

// Built from the working width. In correction mode ApplyMode has set that width equal to the
// stored MeshWidth.
std::int32_t Form4::CellSide() const { return common::CellSidePixels(store_.PixelsPerMetre, workingMeshWidth_); }

step_frame::ViewSizes Form4::Sizes() const { return viewport_.Sizes(); }

void Form4::Form_Load() {
  Run([&] {
    setWindowTitle(Q(step_frame::StepCaption(store_, 4)));
    const auto picture = step_ui::FindBackground(store_);
    // Without a background, ready_ stays false and the window stays inert.
    if (!picture) return;
    // The state's files are read by the step's logic within the state's
    // opening; the background is taken there, after the building file and
    // before the stored mesh. What was found is shown here, nothing held.
    std::string refusal;
    const mp::Step4Opening opening = mp::OpenStep4(store_, [&] {
      // The path is stored before the load is tried, so it is set even when loading fails.
      store_.BackgroundPath = *picture;
      try {
        Picture3->Surface().LoadPicture(*picture);
        backgroundLoaded_ = true;
        return true;
      } catch (const platform::FileError& e) {
        refusal = step_ui::PictureRefusal(platform::ExceptionText(e));
        return false;
      }
    });
    // A refused picture is told first, with its reason: the window can do
    // nothing without it.
    if (!refusal.empty()) Warn(refusal);
    // Leftover notes are told before the busy message and before everything else.
    platform::Tell(services_.prompter, opening.notes);
    if (opening.busy) {
      Warn(*opening.busy);
      return;
    }
    if (!opening.pictureLoaded) return;
    step_ui::ResetMapView(viewport_, *Picture3);
    RepaintMap(true);

    // Returning before ready_ is set keeps every guarded handler inactive.
    if (!opening.buildingFileFound) {
      Warn("　建物＿形態.csvファイルが見つかりません！　");
      return;
    }
    // Run catches this only if it is one of the three types Run handles.
    if (opening.buildingsUnread) std::rethrow_exception(opening.buildingsUnread);
    ready_ = true;
    // Fills the width list with 5 to 100.
    step_ui::SetListItems(Combo3, step_ui::NumberItems(mp::kFirstListedWidth, mp::kLastListedWidth));
    if (opening.meshProblem) {
      // The stored mesh cannot be used; the window offers a new creation.
      Present();
      Warn(*opening.meshProblem);
    }
    const bool meshRead = opening.meshRead;
    if (meshRead) {
      hasMeshData_ = true;
      workingMeshWidth_ = store_.MeshWidth;
      columnItems_ = store_.MeshColumns;
      rowItems_ = store_.MeshRows;
      columnText_ = rowText_ = "1";
      ApplyMode(mp::WidthMode::Correction);
      ShowCellInEditor(1, 1);
    } else {
      hasMeshData_ = false;
      workingMeshWidth_ = mp::kDefaultMeshWidth;
      columnItems_ = rowItems_ = 1;
      columnText_ = rowText_ = "1";
      ApplyMode(mp::WidthMode::TenMetres);
    }
    // Runs after ApplyMode, whose AfterZoom range is replaced here by the opening range at scroll
    // 0.
    store_.ScrollX = store_.ScrollY = 0;
    mp::UpdateVisibleCells(store_, Sizes(), step_frame::CellRangeRule::Opening, CellSide(), preview_);
    editState_ = mp::EditState::Idle;
    // Help opens by itself only when there is no mesh yet and no automatic creation is running.
    if (!meshRead && store_.AutoCreationFlag == store::kFalse) {
      Present();
      host_.OpenHelp(this);
    }
  });
}

void Form4::ReadControls() {
  // Before ready_, the combos and boxes hold nothing worth reading, so the fields keep their
  // values.
  if (!ready_) return;
  widthText_ = S(Combo3->currentText());
  columnText_ = S(Combo1->currentText());
  rowText_ = S(Combo2->currentText());
  boxes_.coverage = S(Text1->text());
  boxes_.rateA = S(Text2->text());
  boxes_.rateB = S(Text3->text());
  boxes_.rateC = S(Text4->text());
  // -1 means no class is chosen. Option3, checked last, overrides with 6.
  boxes_.classOption = -1;
  for (int k = 0; k < 6; ++k) {
    if (Option1[static_cast<std::size_t>(k)]->isChecked()) boxes_.classOption = k;
  }
  if (Option3->isChecked()) boxes_.classOption = 6;
}

void Form4::Present() {
  // Set for the whole method so that Text_Change ignores edits it might see meanwhile.
  presenting_ = true;
  setWindowTitle(Q(step_frame::StepCaption(store_, 4)));
  const mp::ModeLayout layout = mp::LayoutOfMode(mode_);
  // While the progress frame shows (a creation runs, or an automatic one has
  // ended) the zoom, the width frame and the navigation buttons are put away.
  const bool idle = !progressShown_;
  Frame2->setEnabled(ready_);
  // The button whose index equals the mode value is checked, and none before ready_.
  for (int k = 0; k < 3; ++k) Option2[static_cast<std::size_t>(k)]->setChecked(ready_ && static_cast<int>(mode_) == k);
  Option2[1]->setEnabled(hasMeshData_);
  Frame4->setVisible(idle);
  Frame4->setEnabled(backgroundLoaded_);
  Frame5->setVisible(ready_ && layout.widthFrameShown && idle);
  Command6->setVisible(ready_ && layout.createShown);
  Menu_Edit_Create->setEnabled(ready_ && layout.createShown);
  Frame1->setVisible(ready_ && layout.editorShown);
  Frame3->setVisible(progressShown_);
  Frame6->setTitle(Q(layout.legendTitle));
  Frame6->resize(layout.legendWidth, Frame6->height());
  Frame6->setVisible(ready_);
  Label16->setText(QString::number(preview_.columns));
  Label15->setText(QString::number(preview_.rows));
  SetText(Combo3, widthText_);
  // The coordinate lists are rebuilt from the counts on every Present.
  step_ui::SetListItems(Combo1, step_ui::NumberItems(1, columnItems_));
  step_ui::SetListItems(Combo2, step_ui::NumberItems(1, rowItems_));
  SetText(Combo1, columnText_);
  SetText(Combo2, rowText_);
  SetText(Text1, boxes_.coverage);
  SetText(Text2, boxes_.rateA);
  SetText(Text3, boxes_.rateB);
  SetText(Text4, boxes_.rateC);
  for (int k = 0; k < 6; ++k) Option1[static_cast<std::size_t>(k)]->setChecked(boxes_.classOption == k);
  Option3->setChecked(boxes_.classOption == 6);
  // Pending shows both commit and undo. Emptied shows only undo.
  const bool pending = editState_ == mp::EditState::Pending;
  const bool undoable = editState_ != mp::EditState::Idle;
  Command7->setVisible(pending);
  Command8->setVisible(undoable);
  Menu_Edit_Fix->setEnabled(pending);
  Menu_Edit_Reset->setEnabled(undoable);
  Menu_File_Save->setEnabled(pending);
  // Next needs a mesh and no progress frame.
  const bool nextShown = ready_ && hasMeshData_ && idle;
  Command1->setVisible(nextShown);
  Menu_Next->setEnabled(nextShown);
  Command3->setVisible(idle);
  Menu_Back->setEnabled(idle);
  Label11->setText(Q(progressShown_ ? "データ作成中です。しばらくお待ちください。" : ""));
  Label13->setText(Q(progressText_));
  // Example: a share of 0.25 gives 95 px of the 380-pixel track.
  Shape2->resize(static_cast<int>(kTrackWidth * progressShare_), Shape2->height());
  step_ui::PresentMapView(*this, viewport_, backgroundLoaded_);
  presenting_ = false;
}

// --- map ---------------------------------------------------------------------

void Form4::RepaintMap(bool resize) {
  step_ui::RepaintBackground(*Picture2, viewport_, *Picture3, backgroundLoaded_, resize);
}

void Form4::Redraw(bool grid) {
  // The background is repainted even before ready_; nothing else is drawn until then.
  RepaintMap(false);
  if (!ready_) return;
  if (mode_ == mp::WidthMode::Correction) {
    DrawMeshAttributes();
  } else {
    DrawBuildings();
  }
  if (grid) DrawMeshGrid();
}

void Form4::DrawBuildings() {
  const map::MapTransform transform{viewport_.Zoom(), viewport_.ScrollX(), viewport_.ScrollY()};
  map::DistrictPainter painter(Picture2->Surface(), transform);
  const step_frame::ViewWindow window = viewport_.ExtendedViewWindow();
  painter.Buildings(store_, step_ui::BuildingOutside(store_, window));
}

void Form4::DrawMeshAttributes() {
  const map::MapTransform transform{viewport_.Zoom(), viewport_.ScrollX(), viewport_.ScrollY()};
  map::DistrictPainter painter(Picture2->Surface(), transform);
  // FillRange keeps the fill within the MeshClass table.
  painter.CellFills(store_, mp::FillRange(store_), CellSide(),
                    [](const std::string& code) { return mp::CellAttributeFill(code); });
}

void Form4::DrawMeshGrid() {
  const map::MapTransform transform{viewport_.Zoom(), viewport_.ScrollX(), viewport_.ScrollY()};
  map::DistrictPainter painter(Picture2->Surface(), transform);
  // The red grid covers the preview range. The yellow marker is drawn only in correction mode and
  // only for a chosen cell inside the mesh.
  painter.Grid(mp::GridRange(store_, preview_), CellSide(), kRed);
  if (mode_ != mp::WidthMode::Correction) return;
  if (const auto cell = mp::ChosenCell(store_, columnText_, rowText_)) {
    painter.Cell(cell->i, cell->j, CellSide(), kYellow, false, 2);
  }
}

// --- leaving -------------------------------------------------------------------

// Asks whether to keep a pending edit; true when the window may be left.
bool Form4::LeaveWithEdit(mp::LeaveStep how) {
  const auto reply = platform::Ask(services_.prompter, mp::AskKeepEdit(editState_, how));
  // No question means nothing is pending, so leaving goes ahead.
  if (!reply) return true;
  const mp::KeepEditAnswer answer = mp::AnswerKeepEdit(store_, columnText_, rowText_, boxes_, *reply);
  if (answer.refusal) Warn(*answer.refusal);
  if (answer.stored) editState_ = mp::EditState::Idle;
  return answer.leave;
}

void Form4::Leave(mp::LeaveStep how) {
  // Leaving is blocked while a creation runs.
  if (running_) return;
  Run([&] {
    ReadControls();
    if (!LeaveWithEdit(how)) return;
    // When this throws, Run warns and the window stays open with the step fields unchanged.
    mp::RecordLeaving(store_, how);
    switch (how) {
      case mp::LeaveStep::Next:
        // An automatic run records the steps but neither closes the window nor opens step 5.
        if (store_.AutoCreationFlag != store::kFalse) return;
        accept();
        host_.OpenStep(5);
        return;
      case mp::LeaveStep::Back:
        accept();
        host_.OpenStep(3);
        return;
      case mp::LeaveStep::Exit:
        // Exit ends the program without accepting the dialog.
        host_.End();
        return;
    }
  });
}

void Form4::Command1_Click() {
  if (!hasMeshData_) return;
  Leave(mp::LeaveStep::Next);
}
void Form4::Command3_Click() { Leave(mp::LeaveStep::Back); }
void Form4::Command2_Click() { Leave(mp::LeaveStep::Exit); }

void Form4::Menu_File_Save_Click() {
  if (editState_ != mp::EditState::Pending || running_) return;
  Run([&] {
    // Exits only after the pending edit has been stored, then records step 4.
    if (!CommitEdit()) return;
    mp::RecordLeaving(store_, mp::LeaveStep::Exit);
    host_.End();
  });
}

void Form4::Command9_Click() { host_.OpenHelp(this); }

// --- zoom and scroll -----------------------------------------------------------

void Form4::Command4_Click() { mapView_.ZoomIn(); }

void Form4::Command5_Click() { mapView_.ZoomOut(); }

void Form4::HScroll1_Change() { mapView_.Scroll(true); }

void Form4::VScroll1_Change() { mapView_.Scroll(false); }

void Form4::Run(const std::function<void()>& body) {
  // Catches three error types and warns about each. Present then always runs, after an error too.
  // Exceptions of any other type skip Present and propagate.
  try {
    body();
  } catch (const store::DataFileError& e) {
    Warn(std::string("ファイルの読み書きに失敗しました。元のファイルは変更されていません。\r\n") +
         platform::ExceptionText(e));
  } catch (const mesh_properties::EstimationError& e) {
    Warn(std::string("メッシュ性質データを作成できません。\r\n") + platform::ExceptionText(e));
  } catch (const platform::FileError& e) {
    Warn(std::string("ファイルの操作に失敗しました。\r\n") + platform::ExceptionText(e));
  }
  Present();
}

}  // namespace varmodata
