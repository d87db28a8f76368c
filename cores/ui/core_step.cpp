// Step 6 of the data program: the building core window.
#include "cores/ui/core_step.h"

#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStringList>
#include <cmath>
#include <stdexcept>
#include <tuple>

#include "common/geometry.h"
#include "common/hit_tests.h"
#include "common/vb.h"
#include "cores/block_links.h"
#include "map/district_painter.h"
#include "map/map_transform.h"
#include "platform/files/files.h"
#include "platform/services/prompter.h"
#include "step_frame/captions.h"
#include "step_frame/ui/step_ui.h"
#include "store/data_files.h"

namespace varmodata {

namespace {

using step_ui::Button;
using step_ui::kActionColour;
using step_ui::kTop;
using step_ui::kZoomColour;
using step_ui::Q;
using step_ui::Text;

// Full width in pixels of the progress track. Present scales the bar by progressDone clamped to
// 0..1, so 0.5 draws 110 pixels.
constexpr int kTrackWidth = 220;

// Core hatching is yellow with a black pen, and the chosen building's outline is red.
constexpr common::Rgb kYellow{255, 255, 0};
constexpr common::Rgb kRed{255, 0, 0};
constexpr common::Rgb kBlack{0, 0, 0};

// The busy texts of the progress frame: the frame's own, kept by the run with
// cores, and the one the run without cores shows; each breaks after its first
// sentence.
const char* const kBusyText = "　データ作成中です。　　　\nしばらくお待ち下さい。";
// Present writes the busy text only when progressText is non-empty. Once the run without cores has
// set this one, the label keeps it for later runs with cores.
const char* const kBusyWithoutCores = "データ作成中です。\nしばらくお待ちください。";

}  // namespace

// The map view calls back into the window: a redraw repaints the cores and outline over the
// background, and a present refreshes the controls.
Form6::Form6(store::DataStore& store, const platform::Services& services, WizardHost& host, QWidget* owner)
    : QDialog(owner),
      store_(store),
      services_(services),
      host_(host),
      viewport_(store),
      mapView_(*this, viewport_, view_.backgroundLoaded,
               {.redraw = [this](bool) { RepaintCoreView(); }, .present = [this] { Present(); }}) {
  step_ui::PrefetchBackground(store_);  // decoded while the controls are built
  BuildControls();
}

Form6::~Form6() = default;

void Form6::BuildControls() {
  setObjectName("Form6");
  setFixedSize(1010, 590);

  QMenuBar* bar = step_ui::BuildMenuBar(this);
  step_ui::AddMenu(bar, "Menu_File", "ファイル", {step_ui::ExitItem(&Menu_File_Exit, "Menu_File_Exit")});
  step_ui::AddMenu(bar, "Menu_Edit", "編集",
                   {step_ui::ZoomInItem(&Menu_Image_Large, "Menu_Image_Large"),
                    step_ui::ZoomOutItem(&Menu_Image_Min, "Menu_Image_Min"),
                    step_ui::kMenuSeparator,
                    {&Menu_Edit_Core1, "Menu_Edit_Core1", "コアなしデータ作成(&A)", "Ctrl+A"},
                    {&Menu_Edit_Core2, "Menu_Edit_Core2", "コアありデータ自動作成(&B)", "Ctrl+B"},
                    step_ui::kMenuSeparator,
                    {&Menu_Edit_Transfer, "Menu_Edit_Transfer", "目的の建物を表示(&T)", "Ctrl+T"},
                    step_ui::kMenuSeparator,
                    {&Menu_Edit_Create, "Menu_Edit_Create", "次の建物へ(&C)", "Ctrl+C"}});
  step_ui::AddMenuTail(bar, *this);

  step_ui::BuildMapFrame(this, *this);

  step_ui::BuildStepButtons(this, {&Command3, "Command3"}, {&Command1, "Command1"}, {&Command2, "Command2"},
                            {&Command9, "Command9"});

  const int rx = 488;
  Frame1 = step_ui::BuildZoomFrame(this, "Frame1", *this);

  Frame4 = step_ui::Frame(this, "Frame4", "作成データ設定", QRect(rx, kTop + 70, 250, 200));
  const std::array<std::string_view, 3> modes = {"コアなし(自動設定)", "コア詳細(手動設定)", "コアあり(自動設定）"};
  for (int k = 0; k < 3; ++k) {
    Option1[k] = step_ui::Option(Frame4, QString("Option1(%1)").arg(k), modes[k], QRect(12, 24 + 28 * k, 230, 24));
  }
  // The two run buttons share one place, and Present shows the one of the current mode.
  Command6 = Button(Frame4, "Command6", "  コアなし   データ作成", QRect(24, 116, 200, 60), kActionColour);
  Command7 = Button(Frame4, "Command7", "  コアあり   データ作成", QRect(24, 116, 200, 60), kActionColour);

  Frame5 = step_ui::Frame(this, "Frame5", "進行状況", QRect(rx, kTop + 280, 250, 110));
  Label11 = Text(Frame5, "Label11", kBusyText, QRect(10, 20, 230, 36));
  Label11->setWordWrap(true);
  Label13 = Text(Frame5, "Label13", "　件目のデータを作成中", QRect(10, 56, 230, 18));
  const step_ui::ProgressTrack progress = step_ui::BuildProgressTrack(Frame5, QRect(15, 78, kTrackWidth, 12));
  Shape1 = progress.track;
  Shape2 = progress.bar;
  Text(Frame5, "Label14", "0％", QRect(10, 90, 40, 16));
  Text(Frame5, "Label12", "100％", QRect(200, 90, 44, 16));

  Frame2 = step_ui::Frame(this, "Frame2", "建物の構造設定", QRect(rx + 258, kTop + 2, 256, 468));
  Text(Frame2, "Label3", "建物番号", QRect(10, 20, 110, 18));
  Combo1 = step_ui::Combo(Frame2, "Combo1", QRect(10, 38, 110, 24));
  Text(Frame2, "Label1", "建物内のブロック番号", QRect(10, 70, 140, 18));
  List1 = new QListWidget(Frame2);
  List1->setObjectName("List1");
  List1->setSelectionMode(QAbstractItemView::NoSelection);  // the window marks the cores itself
  List1->setGeometry(10, 88, 110, 250);
  Text(Frame2, "Label2", "グループのコア番号", QRect(132, 70, 120, 18));
  for (int k = 0; k < 4; ++k) {
    Text1[k] = new QLineEdit(Frame2);
    Text1[k]->setObjectName(QString("Text1(%1)").arg(k));
    Text1[k]->setReadOnly(true);
    Text1[k]->setGeometry(132, 88 + 28 * k, 110, 24);
  }
  Text(Frame2, "Label4", "カーソル位置のブロック番号", QRect(10, 346, 200, 18));
  Text2 = new QLineEdit(Frame2);
  Text2->setObjectName("Text2");
  Text2->setReadOnly(true);
  Text2->setGeometry(10, 364, 110, 24);
  Command8 = Button(Frame2, "Command8", "目的建物を表示", QRect(132, 220, 110, 36), kZoomColour);
  Command11 = Button(Frame2, "Command11", "次の建物へ", QRect(132, 410, 110, 40), kActionColour);

  // QComboBox::activated fires only on the user's choice, so Present setting the current index
  // does not re-enter Combo1_Click.
  for (int k = 0; k < 3; ++k) connect(Option1[k], &QRadioButton::clicked, this, [this, k] { Option1_Click(k); });
  connect(Combo1, &QComboBox::activated, this, [this](int) { Combo1_Click(); });
  connect(List1, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { List1_Click(List1->row(item)); });
  Picture2->MouseMove = [this](const platform::MouseArgs& a) { Picture2_MouseMove(a); };
  Picture2->Click = [this] { Picture2_Click(); };
  step_ui::BindClicks(this, {{Command1, &Form6::Command1_Click},
                             {Command2, &Form6::Command2_Click},
                             {Command3, &Form6::Command3_Click},
                             {Command6, &Form6::Command6_Click},
                             {Command7, &Form6::Command7_Click},
                             {Command8, &Form6::Command8_Click},
                             {Command9, &Form6::Command9_Click},
                             {Command11, &Form6::Command11_Click}});
  step_ui::ConnectMapControls(this, presenting_);
  // The menu items lead to the same handlers as the buttons, so each action behaves alike from
  // either.
  step_ui::BindActions(this, {{Menu_File_Exit, &Form6::Command2_Click},
                              {Menu_Image_Large, &Form6::Command4_Click},
                              {Menu_Image_Min, &Form6::Command5_Click},
                              {Menu_Edit_Core1, &Form6::Command6_Click},
                              {Menu_Edit_Core2, &Form6::Command7_Click},
                              {Menu_Edit_Transfer, &Form6::Command8_Click},
                              {Menu_Edit_Create, &Form6::Command11_Click},
                              {Menu_Back, &Form6::Command3_Click},
                              {Menu_Next, &Form6::Command1_Click},
                              {Menu_Help, &Form6::Command9_Click}});
}

void Form6::Warn(const std::string& text) { step_ui::Warn(services_.prompter, text); }

// Text that is not a number, or a number outside 1..BuildingCount such as "0", gives 0.
std::int32_t Form6::BuildingInCombo() const {
  bool ok = false;
  const int b = Combo1->currentText().trimmed().toInt(&ok);
  return ok && b >= 1 && b <= store_.BuildingCount ? b : 0;
}

void Form6::Form_Load() {
  // Any value of the flag other than kFalse means the automatic creation runs; below, it decides
  // whether help opens.
  const bool automatic = store_.AutoCreationFlag != store::kFalse;
  // The state's files are read while the background, started with the window,
  // is decoded; a background that cannot be read still ends the opening first.
  const cores::Step6Opening opening = cores::OpenStep6(store_);
  const std::optional<std::string> refused = step_ui::LoadBackground(store_, *Picture3, view_.backgroundLoaded);
  // A refused picture is told first, with its reason; what the opening met
  // is told next, whether the window goes on or not.
  if (refused) Warn(step_ui::PictureRefusal(*refused));
  platform::Tell(services_.prompter, opening.notes);
  // Without a background nothing else happens: no building list, no modes, no links.
  if (!view_.backgroundLoaded) {
    Present();
    return;
  }
  step_ui::ResetMapView(viewport_, *Picture3);
  // Not opened yet, so this repaint draws the background only and Present leaves the building list
  // alone.
  view_.opened = false;
  RepaintCoreView();
  // An opening problem leaves the window unopened with the next step unreachable, and it is told
  // after the picture is shown.
  if (opening.problem) {
    view_.complete = false;
    Present();
    Warn(*opening.problem);
    return;
  }
  view_.opened = true;
  Present();  // fills the building list
  // With links read, the manual mode opens on the first unfinished building, or on building 1 when
  // every row is "True". Only that case makes the step complete.
  if (opening.linksRead) {
    view_.complete = opening.unfinishedBuilding == 0;
    view_.manualEnabled = true;
    view_.mode = 1;
    Choose(opening.unfinishedBuilding != 0 ? opening.unfinishedBuilding : 1);
  } else {
    // Without usable links the manual mode stays disabled until a run with cores succeeds, and the
    // window opens on the run without cores.
    view_.complete = false;
    view_.manualEnabled = false;
    view_.mode = 0;
    // Building 1 stands in the list and is outlined; its boxes stay empty.
    choice_ = cores::CoreChoice{};
    // With no buildings the choice stays empty.
    choice_.building = store_.BuildingCount > 0 ? 1 : 0;
    RepaintCoreView();
  }
  Present();
  if (opening.linkWarning) Warn(*opening.linkWarning);
  // Help opens by itself only when no links were read and the automatic creation is not running.
  if (!opening.linksRead && !automatic) host_.OpenHelp(this);
}

void Form6::Present() {
  presenting_ = true;
  for (int k = 0; k < 3; ++k) {
    // Qt will not uncheck the checked button of an auto-exclusive set, so exclusivity is lifted
    // while each state is set. This also makes the loop's order not matter.
    Option1[k]->setAutoExclusive(false);
    Option1[k]->setChecked(view_.mode == k);
    Option1[k]->setAutoExclusive(true);
  }
  Option1[1]->setEnabled(view_.manualEnabled);
  // Mode 0 shows the run without cores, mode 2 the run with cores and mode 1 the manual core
  // frame; the menu items follow the buttons.
  Command6->setVisible(view_.mode == 0);
  Command7->setVisible(view_.mode == 2);
  Menu_Edit_Core1->setEnabled(view_.mode == 0);
  Menu_Edit_Core2->setEnabled(view_.mode == 2);
  Frame2->setVisible(view_.mode == 1);
  Frame5->setVisible(view_.progressShown);
  if (!view_.progressText.empty()) Label11->setText(Q(view_.progressText));
  Label11->setVisible(view_.progressTextShown);
  Label13->setText(Q(view_.progressCount));
  Shape2->setFixedWidth(static_cast<int>(kTrackWidth * std::clamp(view_.progressDone, 0.0, 1.0)));
  // The next step is offered only once the links are complete and no run is in progress.
  Command1->setVisible(view_.complete && view_.navigationShown);
  Menu_Next->setEnabled(view_.complete && view_.navigationShown);
  Command3->setVisible(view_.navigationShown);
  Menu_Back->setEnabled(view_.navigationShown);
  Command11->setVisible(view_.nextShown);
  Menu_Edit_Create->setEnabled(view_.nextShown);
  // The building list: "1" to the building count once the files are read.
  if (view_.opened && Combo1->count() != store_.BuildingCount) {
    Combo1->clear();
    // One insertion for the whole list: a large district has 100,000 buildings.
    QStringList numbers;
    numbers.reserve(store_.BuildingCount);
    for (std::int32_t b = 1; b <= store_.BuildingCount; ++b) numbers.append(QString::number(b));
    Combo1->addItems(numbers);
  }
  if (choice_.building != 0) {
    // Items run "1" to the count in order, so building b sits at index b - 1.
    Combo1->setCurrentIndex(choice_.building - 1);
  } else if (!view_.opened) {
    Combo1->setEditText("");
  }
  // The list is rebuilt on every present, and entries marked as cores are drawn white on navy.
  List1->clear();
  for (std::size_t k = 0; k < choice_.blocks.size(); ++k) {
    auto* item = new QListWidgetItem(QString::number(choice_.blocks[k]), List1);
    if (choice_.selected[k]) {
      item->setBackground(QColor(0, 0, 128));
      item->setForeground(Qt::white);
    }
  }
  for (int k = 0; k < 4; ++k) {
    const auto& box = choice_.boxes[static_cast<std::size_t>(k)];
    // An empty box shows blank; after a store, an unused box shows 0.
    Text1[k]->setText(box ? QString::number(*box) : QString());
  }
  Text2->setText(view_.cursorBlock != 0 ? QString::number(view_.cursorBlock) : QString());
  step_ui::PresentMapView(*this, viewport_, view_.backgroundLoaded);
  setWindowTitle(Q(step_frame::StepCaption(store_, 6)));
  presenting_ = false;
}

void Form6::RepaintCoreView() {
  step_ui::RepaintBackground(*Picture2, viewport_, *Picture3, view_.backgroundLoaded, true);
  // Nothing beyond the background is painted until a background is loaded and the files are read.
  if (!view_.backgroundLoaded) return;
  auto& surface = Picture2->Surface();
  if (!view_.opened) return;

  const map::MapTransform transform{viewport_.Zoom(), viewport_.ScrollX(), viewport_.ScrollY()};
  map::DistrictPainter painter(surface, transform);
  const step_frame::ViewWindow window = viewport_.ExtendedViewWindow();
  const auto blockOutside = step_ui::BlockOutside(store_, window);
  // Limits indexing to real block numbers and skips blocks outside the extended view window.
  auto blockInView = [&](std::int32_t k) { return k >= 1 && k <= store_.BlockCount && !blockOutside(k); };
  // the blocks in their class colours, outlined black
  for (std::int32_t k = 1; k <= store_.BlockCount; ++k)
    if (blockInView(k)) painter.Block(store_, k, map::PolygonFill(store_.BlockClass[k]), map::kBlackPen);
  // the cores hatched in yellow
  for (std::int32_t core : choice_.Cores()) {
    if (!blockInView(core)) continue;
    std::vector<QPointF> points;
    // Vertices are numbered from 1, and the first point is repeated to close the ring.
    for (int v = 1; v <= store_.BlockVertexCount[core]; ++v)
      points.emplace_back(transform.ToView(store_.BlockX[core][v], store_.BlockY[core][v]));
    points.push_back(points.front());
    surface.SetForeColor(kBlack);
    surface.SetFillColor(kYellow);
    surface.SetFillStyle(platform::FillStyle::DiagonalCross);
    surface.Polygon(points);
    // Restored so later painting on the surface is not hatched.
    surface.SetFillStyle(platform::FillStyle::Solid);
  }
  // the chosen building outlined in red
  const std::int32_t b = choice_.building;
  if (b >= 1 && b <= store_.BuildingCount && !step_ui::BuildingOutside(store_, window)(b)) {
    // Drawn last, over the blocks and hatching, with a pen two wide.
    painter.Outline(store_.BuildingX[b], store_.BuildingY[b], store_.BuildingVertexCount[b], map::Pen{kRed, 2});
  }
}

void Form6::ScrollToBuilding() {
  const std::int32_t b = choice_.building;
  // Scrolls to the building's first vertex, not its centre; a building without vertices is only
  // repainted.
  if (b >= 1 && b <= store_.BuildingCount && store_.BuildingVertexCount[b] >= 1)
    viewport_.ScrollToPoint(store_.BuildingX[b][1], store_.BuildingY[b][1]);
  RepaintCoreView();
}

void Form6::Choose(std::int32_t building) {
  choice_ = cores::ChooseBuilding(store_, building, store_.MeshWidth);
  // The next-building button is offered only while the first box holds a core.
  view_.nextShown = choice_.FirstBoxFilled();
  ScrollToBuilding();
  Present();
}

void Form6::ShowJudgement(cores::Judgement j) {
  switch (j) {
    case cores::Judgement::RefusedSmall:
      // A refusal presents first, so the deselected entry is shown before the warning box.
      Present();
      Warn(cores::kRefusedSmallText);
      return;
    case cores::Judgement::RefusedFull:
      Present();
      Warn(cores::kRefusedFullText);
      return;
    case cores::Judgement::Accepted:
    // The boxes changed, so the hatching is repainted and the next-building button follows the
    // first box.
    case cores::Judgement::Removed:
      view_.nextShown = choice_.FirstBoxFilled();
      RepaintCoreView();
      Present();
      return;
    case cores::Judgement::Nothing:
      return;
  }
}

void Form6::Option1_Click(int index) {
  if (index == 1 && !view_.manualEnabled) return;
  view_.mode = index;
  // Entering manual mode jumps to the building of the first "False" block unless it is already
  // chosen; otherwise the current choice stays.
  if (index == 1) {
    const std::int32_t b = cores::FirstBuildingWithCheck(store_, std::string(cores::kCheckUnresolved));
    if (b != 0 && b != choice_.building) {
      Choose(b);
      return;
    }
  }
  RepaintCoreView();
  Present();
}

void Form6::Combo1_Click() {
  const std::int32_t b = BuildingInCombo();
  // An unusable entry only presents again, which sets the combo back to the chosen building.
  if (b == 0) {
    Present();
    return;
  }
  Choose(b);
}

void Form6::List1_Click(int position) {
  ShowJudgement(cores::ClickListEntry(choice_, store_, store_.MeshWidth, position));
}

void Form6::Picture2_MouseMove(const platform::MouseArgs& args) {
  viewport_.TrackCursor(args.x, args.y);
  const step_frame::PointD p = viewport_.CursorPoint();
  const step_frame::ViewWindow window = viewport_.ExtendedViewWindow();
  // Outside the extended window, or over no block, the last block found stays shown and remains
  // the target of a map click.
  if (!window.Contains(p.x, p.y)) return;
  const std::int32_t k = common::BlockAt(store_, p.x, p.y);
  if (k == 0) return;
  view_.cursorBlock = k;
  Text2->setText(QString::number(k));
}

void Form6::Picture2_Click() {
  // Before any block has been hovered there is nothing to pick.
  if (view_.cursorBlock == 0) return;
  ShowJudgement(cores::PickOnMap(choice_, store_, store_.MeshWidth, view_.cursorBlock));
}

std::optional<std::string> Form6::WriteLinks() {
  try {
    // Returns the message instead of throwing, so each caller can put back its snapshot of the
    // link tables. The file is replaced atomically, which is what the message's "unchanged" rests
    // on.
    cores::WriteBlockLinkFile(store_.StateFolder, store_);
    return std::nullopt;
  } catch (const store::DataFileError& e) {
    return std::string("建物＿ブロック.csvファイルが書き込めません！元のファイルは変更されていません。\r\n") +
           platform::ExceptionText(e);
  }
}

void Form6::Command11_Click() {
  if (!choice_.FirstBoxFilled()) {
    Warn(cores::kNoCoreText);
    return;
  }
  // The three link tables are snapshotted and put back when the file cannot be written, so the
  // tables keep matching the file.
  const auto before = std::make_tuple(store_.BlockGroupNo, store_.BlockLinkCheck, store_.BlockLinks);
  cores::StoreCores(store_, choice_);
  if (const std::optional<std::string> failure = WriteLinks()) {
    std::tie(store_.BlockGroupNo, store_.BlockLinkCheck, store_.BlockLinks) = before;
    Warn(*failure);
    return;
  }
  // The next building to finish is the one of the lowest "False" block.
  const std::int32_t next = cores::FirstBuildingWithCheck(store_, std::string(cores::kCheckUnresolved));
  if (next != 0) {
    Choose(next);
    // Hidden after the jump even when ChooseBuilding already filled a box; the next accepted or
    // removed click shows it again.
    view_.nextShown = false;
    Present();
    return;
  }
  // Every row is resolved: the view returns to building 1 and the step is complete before the
  // closing box.
  if (choice_.building != 1) Choose(1);
  view_.complete = true;
  RepaintCoreView();
  Present();
  services_.prompter.MsgBox(cores::kManualDoneText, platform::MsgButtons::OK, platform::MsgIcon::Information, "次へ");
}

void Form6::Command8_Click() {
  ScrollToBuilding();
  Present();
}

void Form6::Command6_Click() {
  view_.progressCount = std::to_string(store_.BuildingCount) + "件分のデータを作成します";
  view_.progressText = kBusyWithoutCores;
  view_.progressTextShown = true;
  Present();
  // A reply other than Yes stops the run; an absent reply, when no question was put, lets it go
  // on.
  if (const auto reply = platform::Ask(services_.prompter, cores::AskBeforeLinks({}));
      reply && *reply != common::Reply::Yes)
    return;
  view_.progressShown = true;
  view_.navigationShown = false;
  // The run without cores is not tracked, so the bar is set full at once and counted in blocks.
  view_.progressDone = 1;
  view_.progressCount =
      std::to_string(store_.BlockCount) + "/" + std::to_string(store_.BlockCount) + "件のデータを作成完了";
  Present();
  const auto before = std::make_tuple(store_.BlockGroupNo, store_.BlockLinkCheck, store_.BlockLinks);
  cores::BuildLinksWithoutCores(store_);
  const std::optional<std::string> failure = WriteLinks();
  // The work is over: its busy text goes before the box that says how it
  // ended; the frame with its full bar stays behind the completion box.
  view_.progressTextShown = false;
  if (failure) {
    std::tie(store_.BlockGroupNo, store_.BlockLinkCheck, store_.BlockLinks) = before;
    view_.progressShown = false;
    view_.navigationShown = true;
    Present();
    Warn(*failure);
  } else {
    Present();
    services_.prompter.MsgBox("データ作成が完了しました。", platform::MsgButtons::OK, platform::MsgIcon::None, "次へ");
    view_.complete = true;
    // Rebuilt from the new links. Each block now links to itself, so the boxes gather the
    // building's blocks that pass the area rule, up to four.
    choice_ = cores::ChooseBuilding(store_, choice_.building, store_.MeshWidth);
  }
  // Both branches end with the frame gone and navigation back.
  view_.progressShown = false;
  view_.navigationShown = true;
  RepaintCoreView();
  Present();
}

void Form6::Command7_Click() {
  const bool automatic = store_.AutoCreationFlag != store::kFalse;
  cores::BlockLinkOptions options;
  // Under the automatic creation no question is asked, and BuildBlockLinks resolves every
  // building.
  options.autoCreation = automatic;
  view_.progressCount = std::to_string(store_.BuildingCount) + "件分のデータを作成します";
  view_.progressTextShown = true;
  Present();
  if (const auto reply = platform::Ask(services_.prompter, cores::AskBeforeLinks(options));
      reply && *reply != common::Reply::Yes)
    return;
  view_.progressShown = true;
  view_.navigationShown = false;
  view_.progressDone = 0;
  Present();
  services_.Yield();
  const auto before = std::make_tuple(store_.BlockGroupNo, store_.BlockLinkCheck, store_.BlockLinks);
  cores::BlockLinkResult result;
  try {
    result = cores::BuildBlockLinks(store_, options);
  } catch (const std::exception& e) {
    std::tie(store_.BlockGroupNo, store_.BlockLinkCheck, store_.BlockLinks) = before;
    view_.progressShown = false;
    view_.navigationShown = true;
    Present();
    Warn(platform::ExceptionText(e));
    return;
  }
  view_.progressDone = 1;
  // Counted in buildings here, where the run without cores counts blocks.
  view_.progressCount =
      std::to_string(store_.BuildingCount) + "/" + std::to_string(store_.BuildingCount) + "件分のデータを作成完了";
  if (const std::optional<std::string> failure = WriteLinks()) {
    std::tie(store_.BlockGroupNo, store_.BlockLinkCheck, store_.BlockLinks) = before;
    view_.progressShown = false;
    view_.navigationShown = true;
    Present();
    Warn(*failure);
    return;
  }
  // A successful run enables the manual mode and opens it on building 1.
  view_.manualEnabled = true;
  view_.mode = 1;
  view_.progressShown = false;
  Choose(1);
  // The progress frame goes before the box that ends the run.
  Present();
  // A building without blocks has no row to finish: it does not count.
  const std::int32_t first = cores::FirstBuildingWithCheck(store_, std::string(cores::kCheckUnresolved));
  const std::int32_t unresolved = cores::CountBuildingsWithBlocks(store_, result.unresolvedBuildings);
  if (unresolved > 0) {
    services_.prompter.MsgBox(cores::UnresolvedNotice(unresolved), platform::MsgButtons::OK,
                              platform::MsgIcon::Exclamation, "次へ");
    // After the notice, the view jumps to the first building still "False".
    if (first != 0) Choose(first);
    // Unresolved buildings keep the step incomplete and the next step hidden.
    view_.complete = false;
  } else {
    // Under the automatic creation, a full success ends without a box.
    if (!automatic)
      services_.prompter.MsgBox("データ作成を完了しました。", platform::MsgButtons::OK, platform::MsgIcon::None,
                                "次へ");
    view_.complete = true;
  }
  view_.navigationShown = true;
  RepaintCoreView();
  Present();
}

void Form6::Command1_Click() {
  if (!step_ui::RecordStep(store_, services_.prompter, 7, 7)) return;
  // Under the automatic creation the step is only recorded: this window neither closes nor opens
  // step 7.
  if (store_.AutoCreationFlag != store::kFalse) return;
  services_.navigator.Close(this);
  host_.OpenStep(7);
}

void Form6::Command2_Click() { host_.End(); }

void Form6::Command3_Click() { step_ui::LeaveTo(this, store_, services_, host_, 5, 6); }

// Zooming and scrolling go through the map view, whose redraw callback repaints the cores over the
// background.
void Form6::Command4_Click() { mapView_.ZoomIn(); }

void Form6::Command5_Click() { mapView_.ZoomOut(); }

void Form6::HScroll1_Change() { mapView_.Scroll(true); }

void Form6::VScroll1_Change() { mapView_.Scroll(false); }

void Form6::Command9_Click() { host_.OpenHelp(this); }

}  // namespace varmodata
