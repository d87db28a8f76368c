// Step 8 of the data program: the evacuation road network editor (its
// drawing is in network_drawing.cpp).
#include "road_network/ui/network_step.h"

#include <QAction>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <algorithm>
#include <filesystem>
#include <optional>
#include <utility>

#include "petri/net_commands.h"
#include "platform/files/files.h"
#include "platform/services/key_replacement.h"
#include "platform/services/prompter.h"
#include "road_network/network_view.h"
#include "step_frame/captions.h"
#include "step_frame/ui/file_dialogs.h"
#include "store/data_files.h"

namespace varmodata {

namespace {

namespace fs = std::filesystem;
using platform::MsgButtons;
using platform::MsgIcon;
using platform::MsgResult;
using step_ui::Button;
using step_ui::kActionColour;
using step_ui::kTop;
using step_ui::kZoomColour;
using step_ui::Q;
using step_ui::Text;

constexpr common::Rgb kBlack{0, 0, 0};

const char* const kWarningTitle = "注意！";

// Red takes the action colour and Cyan the back colour, while Face clears the style sheet so the
// button shows its default face.
void Paint(QPushButton* button, road_network::Highlight colour) {
  switch (colour) {
    case road_network::Highlight::Red:
      step_ui::Colour(button, step_ui::kActionColour);
      break;
    case road_network::Highlight::Cyan:
      step_ui::Colour(button, step_ui::kBackColour);
      break;
    case road_network::Highlight::Face:
      button->setStyleSheet(QString());
      break;
  }
}

// Sets visibility, enabled state and colour together, so a new highlight always replaces the
// earlier one.
void Show(QPushButton* button, const road_network::ButtonState& state) {
  button->setVisible(state.visible);
  button->setEnabled(state.enabled);
  Paint(button, state.colour);
}

void Show(QAction* item, const road_network::MenuItemState& state) {
  item->setEnabled(state.enabled);
  item->setChecked(state.checked);
}

}  // namespace

// The map view's redraw callback calls RedrawNetwork whatever flag it is given, its present
// callback calls Present, and presentBeforeZoomRedraw is set.
Form8::Form8(store::DataStore& store, const platform::Services& services, WizardHost& host, QWidget* owner)
    : QDialog(owner),
      store_(store),
      services_(services),
      host_(host),
      viewport_(store),
      mapView_(*this, viewport_, backgroundLoaded_,
               {.redraw = [this](bool) { RedrawNetwork(); },
                .present = [this] { Present(); },
                .presentBeforeZoomRedraw = true}) {
  step_ui::PrefetchBackground(store_);  // decoded while the controls are built
  BuildControls();
}

Form8::~Form8() = default;

void Form8::BuildControls() {
  setObjectName("Form8");
  setFixedSize(1010, 590);

  QMenuBar* bar = step_ui::BuildMenuBar(this);
  Menu_File = step_ui::AddMenu(bar, "Menu_File", "ファイル", {step_ui::ExitItem(&Menu_File_Exit, "Menu_File_Exit")});
  Menu_Edit = step_ui::AddMenu(bar, "Menu_Edit", "編集",
                               {step_ui::ZoomInItem(&Menu_Image_Large, "Menu_Image_Large"),
                                step_ui::ZoomOutItem(&Menu_Image_Minimum, "Menu_Image_Minimum")});
  Menu_View = step_ui::AddMenu(bar, "Menu_View", "表示",
                               {{&Menu_View_S, "Menu_View_S", "建物表示"},
                                {&Menu_View_R, "Menu_View_R", "交差点・道路表示"},
                                {&Menu_View_SZ, "Menu_View_SZ", "避難者表示"},
                                {&Menu_View_P, "Menu_View_P", "ペトリネット表示"}});
  // The four layer items are checkable; whether each is enabled and ticked comes from controls_
  // through Present.
  for (QAction* item : {Menu_View_S, Menu_View_R, Menu_View_SZ, Menu_View_P}) item->setCheckable(true);
  step_ui::AddMenuTail(bar, *this, "Step4", "Step5");

  step_ui::BuildMapFrame(this, *this);
  step_ui::BuildStepButtons(this, {&Command8, "Command8"}, {&Command7, "Command7"}, {&Command6, "Command6"},
                            {&Command9, "Command9"});
  Command7->setText(Q("次へ"));

  const int rx = 488;
  Frame4 = step_ui::BuildZoomFrame(this, "Frame4", *this);
  Frame5 = step_ui::Frame(this, "Frame5", "図形表示拡大・縮小", QRect(rx + 258, kTop + 2, 256, 60));
  Command13 = Button(Frame5, "Command13", "拡大", QRect(8, 22, 60, 30), kZoomColour);
  Command14 = Button(Frame5, "Command14", "縮小", QRect(74, 22, 60, 30), kZoomColour);
  Label2 = Text(Frame5, "Label2", "元サイズ ×1", QRect(144, 26, 100, 22));

  Frame1 = step_ui::Frame(this, "Frame1", "動作設定 1", QRect(rx, kTop + 70, 250, 150));
  const std::array<std::string_view, 4> modes = {"図形選択", "交差点作成", "道路作成", "避難者作成"};
  // Option1 index k is the edit mode of the same number: Option1_Click casts it to
  // road_network::Mode, and Present checks the option equal to mode_.
  for (int k = 0; k < 4; ++k) {
    Option1[k] = step_ui::Option(Frame1, QString("Option1(%1)").arg(k), modes[k], QRect(16, 24 + 30 * k, 220, 24));
  }
  Command1 = Button(this, "Command1", "選択図形を削除", QRect(rx + 258, kTop + 74, 256, 32), step_ui::kBackColour);
  Command2 = Button(this, "Command2", "簡易道路ネット保存", QRect(rx + 258, kTop + 112, 256, 32), kActionColour);
  Command12 =
      Button(this, "Command12", road_network::kAllEvacueesCaption, QRect(rx + 258, kTop + 150, 256, 32), kActionColour);
  Command11 = Button(this, "Command11", "避難者設定を保存", QRect(rx + 258, kTop + 188, 256, 32), kActionColour);

  Frame2 = step_ui::Frame(this, "Frame2", petri::kSettingsFrameCaption, QRect(rx, kTop + 230, 514, 120));
  Text(Frame2, "Label3", petri::kSpeedLabel, QRect(12, 26, 70, 22));
  Text(Frame2, "Label4", petri::kIntervalLabel, QRect(12, 58, 70, 22));
  for (int k = 0; k < 3; ++k) {
    Text1[k] = new QLineEdit(Frame2);
    Text1[k]->setObjectName(QString("Text1(%1)").arg(k));
    // Key events on the three setting boxes pass through eventFilter.
    Text1[k]->installEventFilter(this);
  }
  // Default generation settings: speed 4, then 10 in the metres box and 10 in the seconds box,
  // which Command3 reads as metresText and secondsText.
  Text1[0]->setText("4");
  Text1[1]->setText("10");
  Text1[2]->setText("10");
  Text1[0]->setGeometry(108, 24, 60, 24);
  Text(Frame2, "Label5", petri::kSpeedUnit, QRect(174, 26, 60, 22));
  for (int k = 0; k < 2; ++k) {
    Option2[k] = new QRadioButton(Frame2);
    Option2[k]->setObjectName(QString("Option2(%1)").arg(k));
    // Each radio button sits left of the box in its row: Option2(0) beside the metres box,
    // Option2(1) beside the seconds box.
    Option2[k]->setGeometry(84, 56 + 30 * k, 20, 24);
    Text1[k + 1]->setGeometry(108, 56 + 30 * k, 60, 24);
  }
  // The metres choice starts checked; Command3 reads it as metresMode.
  Option2[0]->setChecked(true);
  Text(Frame2, "Label6", petri::kMetresUnit, QRect(174, 58, 60, 22));
  Text(Frame2, "Label7", petri::kSecondsUnit, QRect(174, 88, 60, 22));
  Command3 = Button(Frame2, "Command3", petri::kGenerateCaption, QRect(250, 22, 250, 40), kActionColour);
  Command10 = Button(Frame2, "Command10", petri::kSaveCaption, QRect(250, 70, 250, 40), kActionColour);

  Frame3 = new QGroupBox(this);
  Frame3->setObjectName("Frame3");
  Frame3->setGeometry(rx, kTop + 360, 514, 56);
  Frame3->setStyleSheet("QGroupBox { background-color: rgb(255,255,192); border: 1px solid black; }");
  Label1_5 = Text(Frame3, "Label1(5)", petri::kBusyProcessing, QRect(12, 14, 490, 28));
  // The busy frame starts hidden, and Present later shows it exactly when busy_ is set.
  Frame3->hide();

  for (int k = 0; k < 4; ++k) connect(Option1[k], &QRadioButton::clicked, this, [this, k] { Option1_Click(k); });
  for (int k = 0; k < 2; ++k) connect(Option2[k], &QRadioButton::clicked, this, [this, k] { Option2_Click(k); });
  // Text changes made while Present runs are not passed on, so only other changes can enable or
  // disable the generate button.
  for (int k = 0; k < 3; ++k)
    connect(Text1[k], &QLineEdit::textChanged, this, [this, k] {
      if (!presenting_) Text1_Change(k);
    });
  Picture2->MouseDown = [this](const platform::MouseArgs& a) { Picture2_MouseDown(a); };
  Picture2->MouseMove = [this](const platform::MouseArgs& a) { Picture2_MouseMove(a); };
  Picture2->MouseUp = [this](const platform::MouseArgs& a) { Picture2_MouseUp(a); };
  Picture2->Paint = [this] { Picture2_Paint(); };
  // Each button's clicked signal calls its handler through the member pointer in this table.
  const std::pair<QPushButton*, void (Form8::*)()> clicks[] = {
      {Command1, &Form8::Command1_Click},   {Command2, &Form8::Command2_Click},   {Command3, &Form8::Command3_Click},
      {Command6, &Form8::Command6_Click},   {Command7, &Form8::Command7_Click},   {Command8, &Form8::Command8_Click},
      {Command9, &Form8::Command9_Click},   {Command10, &Form8::Command10_Click}, {Command11, &Form8::Command11_Click},
      {Command12, &Form8::Command12_Click}, {Command13, &Form8::Command13_Click}, {Command14, &Form8::Command14_Click}};
  for (const auto& [button, handler] : clicks)
    connect(button, &QPushButton::clicked, this, [this, handler] { (this->*handler)(); });
  step_ui::ConnectMapControls(this, presenting_);
  step_ui::BindActions(this, {{Menu_File_Exit, &Form8::Command6_Click},
                              {Menu_Image_Large, &Form8::Command4_Click},
                              {Menu_Image_Minimum, &Form8::Command5_Click}});
  // A layer item ticks or unticks itself; the map follows.
  const std::pair<QAction*, road_network::MenuItemState road_network::ScreenControls::*> layers[] = {
      {Menu_View_S, &road_network::ScreenControls::viewS},
      {Menu_View_R, &road_network::ScreenControls::viewR},
      {Menu_View_SZ, &road_network::ScreenControls::viewSZ},
      {Menu_View_P, &road_network::ScreenControls::viewP}};
  // A tick is written into controls_ first, so the next Present keeps it instead of restoring the
  // state's value.
  for (const auto& [item, layer] : layers)
    connect(item, &QAction::triggered, this, [this, item, layer](bool ticked) {
      (controls_.*layer).checked = ticked;
      RedrawNetwork();
    });
  step_ui::BindActions(
      this,
      {{Menu_Back, &Form8::Command8_Click}, {Menu_Next, &Form8::Command7_Click}, {Menu_Help, &Form8::Command9_Click}});
  // Return presses no button here: the first of them, "前へ戻る", would else
  // be the window's default and leave the step on a Return meant for the map.
  for (QPushButton* button : findChildren<QPushButton*>()) button->setAutoDefault(false);
}

// DropsNumericKey sees each event first; when it does not take the event, the dialog's own
// filtering runs.
bool Form8::eventFilter(QObject* watched, QEvent* event) {
  return step_ui::DropsNumericKey(watched, event, "1.0") || QDialog::eventFilter(watched, event);
}

void Form8::Warn(const std::string& text) { step_ui::Warn(services_.prompter, text); }

// Size of the background picture in its own pixels, passed to the edit functions with each click.
road_network::ImageSize Form8::Image() const {
  return {static_cast<double>(Picture3->PictureWidth()), static_cast<double>(Picture3->PictureHeight())};
}

void Form8::Form_Load() {
  // The file's stamp before and after the loading: when both are the same,
  // the picture held is that of the file with this stamp.
  const std::optional<fs::path> found = step_ui::FindBackground(store_);
  const std::optional<platform::FileStamp> stamp = found ? platform::StampOf(*found) : std::nullopt;
  // The network files are read while the background is still being decoded
  // (on the worker the constructor started); the store takes them only once
  // the background has loaded, so a window without one has read nothing.
  std::optional<road_network::NetworkReadApart> network;
  // The network files are read only when a background file was found; otherwise network stays
  // empty.
  if (found) network = road_network::ReadNetworkApart(store_);
  // The picture is kept as its file decoded (a palette or a transparent
  // picture is shown converted), so the Petri-net save need not decode it again.
  QImage decoded;
  // LoadBackground sets backgroundLoaded_ and may return the reason a picture was refused, which
  // is added to the warning below.
  const std::optional<std::string> refused = step_ui::LoadBackground(store_, *Picture3, backgroundLoaded_, &decoded);
  // Cleared on every load, so a picture kept from an earlier load cannot remain.
  background_ = {};
  // The decoded picture is kept only when the loaded path is the one found and the file's stamp is
  // unchanged after loading.
  if (backgroundLoaded_ && stamp && found == store_.BackgroundPath && platform::StampOf(*found) == stamp)
    background_ = {*found, std::move(decoded), *stamp};
  setWindowTitle(Q(step_frame::StepCaption(store_, 8)));
  // With the background the store takes the network, then the saved net is
  // read; what their openings met is told here, whether the window goes on
  // or not, before what they read.
  std::optional<road_network::OpenResult> opened;
  std::optional<petri::SavedNet> net;
  platform::OpeningNotes notes;
  if (backgroundLoaded_) {
    // A network read apart is handed over; without one, the network is opened now.
    opened = network ? road_network::TakeNetwork(store_, std::move(*network)) : road_network::OpenNetwork(store_);
    notes = opened->notes;
    // The saved Petri net is read only when roads were read, and its notes join the network's.
    if (opened->roadsRead) {
      net = petri::LoadSavedNet(store_);
      notes.Add(net->notes);
    }
  } else if (network) {
    notes = network->result.notes;
  }
  if (!backgroundLoaded_) {
    // Told first; a picture that is there but refused is told with its reason.
    SetScreenState(-1);
    std::string text = "背景画像ファイルが読み込めません！";
    if (refused) text += "\r\n" + *refused;
    services_.prompter.MsgBox(text, MsgButtons::OK, MsgIcon::Exclamation, kWarningTitle);
  }
  platform::Tell(services_.prompter, notes);
  // Without a background the window stops here, after its warning and notes.
  if (!backgroundLoaded_) return;
  step_ui::ResetMapView(viewport_, *Picture3);
  // Each successful load starts at figure scale 1 with no selection.
  figureScale_ = 1;
  figureLabel_ = "倍率×1";
  sel_ = road_network::Selection{};
  if (opened->problem) Warn("データファイルが読み込めません！\r\n" + platform::Sentence(*opened->problem));
  if (net) platform::Show(services_.prompter, net->refusal);
  // The initial state comes from the store, and state 0 also opens the help.
  const int state = road_network::InitialScreenState(store_);
  DrawBackground();
  SetScreenState(state);
  if (state == 0) ShowHelp();
  RedrawNetwork();
  // The window opens on its work, the mode in use, and not on a step button.
  for (QRadioButton* mode : Option1)
    if (mode->isChecked() && mode->isEnabled()) mode->setFocus();
}

void Form8::SetScreenState(int state) {
  road_network::ScreenInputs in;
  in.buildingCount = store_.BuildingCount;
  in.evacueePointCount = store_.EvacueePointCount;
  in.intersectionCount = store_.IntersectionCount;
  std::error_code ec;
  // The error_code overload does not throw: a failed check counts as no block file, and an empty
  // state folder skips the check.
  in.blockFileExists =
      !store_.StateFolder.empty() &&
      fs::is_regular_file(store::DataFilePath(store_.StateFolder, common::DataFileCode::File_Blocks), ec);
  const road_network::ScreenStateResult result = road_network::ApplyScreenState(state, in, controls_);
  controls_ = result.controls;
  // Any state change takes the busy notice down in the Present that follows.
  busy_ = false;
  Present();
  // The chosen mode is applied after controls_ is replaced, so Option1_Click reads the new
  // command11 state as evacueeSavePending.
  if (result.chosenMode) Option1_Click(*result.chosenMode);
}

void Form8::Present() {
  // presenting_ covers this span, so the Text1 handler, and whatever ConnectMapControls wires to
  // the same flag, can tell these changes from the user's.
  presenting_ = true;
  const auto& c = controls_;
  for (int k = 0; k < 4; ++k) {
    // Auto-exclusion is off while each option is set, because a checked auto-exclusive radio
    // button cannot be unchecked in code.
    Option1[k]->setAutoExclusive(false);
    Option1[k]->setChecked(mode_ == k);
    Option1[k]->setAutoExclusive(true);
    Option1[k]->setEnabled(c.optionEnabled[static_cast<std::size_t>(k)]);
  }
  Picture1->setVisible(c.mapVisible);
  HScroll1->setVisible(c.mapVisible);
  VScroll1->setVisible(c.mapVisible);
  Frame4->setVisible(c.zoomFrameVisible);
  Frame1->setVisible(c.modeFrameVisible);
  Command9->setVisible(c.helpVisible);
  Show(Command1, c.command1);
  Show(Command2, c.command2);
  Show(Command12, c.command12);
  // The caption is set apart from Show, which sets only visibility, enabled state and colour.
  Command12->setText(Q(c.command12Caption));
  Show(Command11, c.command11);
  Frame2->setVisible(c.frame2Visible);
  Show(Command3, c.command3);
  Show(Command10, c.command10);
  Command7->setVisible(c.command7Visible);
  Menu_Next->setEnabled(c.menuNextEnabled);
  Command8->setVisible(c.command8Visible);
  Menu_Back->setEnabled(c.menuBackEnabled);
  Show(Menu_View_S, c.viewS);
  Show(Menu_View_R, c.viewR);
  Show(Menu_View_SZ, c.viewSZ);
  Show(Menu_View_P, c.viewP);
  Menu_Edit->menuAction()->setEnabled(c.menuEditEnabled);
  Menu_View->menuAction()->setEnabled(c.menuViewEnabled);
  Menu_Help->setEnabled(c.menuHelpEnabled);
  Frame3->setVisible(busy_);
  Label1_5->setText(Q(busyText_));
  Label2->setText(Q(figureLabel_));
  step_ui::PresentMapView(*this, viewport_, backgroundLoaded_);
  presenting_ = false;
}

// Shows the busy frame with the given text, paints it at once and yields, so the notice appears
// before the work that follows.
void Form8::ShowBusy(const std::string& text) {
  busyText_ = text;
  busy_ = true;
  Present();
  Frame3->repaint();
  services_.Yield();
}

// ---------------------------------------------------------------- modes ----

void Form8::Option1_Click(int index) {
  if (index < 0 || index > 3) return;
  // The mode is stored and shown before ChooseMode runs, so the option already shows the new mode
  // while a question is open.
  mode_ = static_cast<road_network::Mode>(index);
  Present();
  // A pending evacuee save is read from whether the save button is enabled.
  const bool evacueeSavePending = controls_.command11.enabled;
  road_network::EditOutcome outcome = road_network::ChooseMode(store_, sel_, index, evacueeSavePending);
  // When ChooseMode asks about a road under way, the reply goes to AnswerRoadUnderway, whose
  // outcome replaces the first.
  if (outcome.said.Ask)
    outcome = road_network::AnswerRoadUnderway(store_, sel_, index, evacueeSavePending,
                                               platform::Ask(services_.prompter, *outcome.said.Ask));
  platform::Show(services_.prompter, outcome.said.Notices);
  Redraw(outcome.redraw);
}

void Form8::Option2_Click(int index) {
  if (index < 0 || index > 1) return;
  Option2[index]->setChecked(true);
}

void Form8::Text1_Change(int index) {
  if (index < 0 || index > 2) return;
  // Only the edited box is checked. Emptying any one box disables the generate button and drops
  // its red, while filling any box enables it even if another is empty.
  const bool filled = !Text1[index]->text().isEmpty();
  controls_.command3.enabled = filled;
  controls_.command3.colour = filled ? road_network::Highlight::Red : road_network::Highlight::Face;
  Show(Command3, controls_.command3);
}

// ---------------------------------------------------------------- mouse ----

void Form8::Apply(const road_network::EditOutcome& outcome) {
  platform::Show(services_.prompter, outcome.said.Notices);
  if (outcome.screenState) SetScreenState(*outcome.screenState);
  Redraw(outcome.redraw);
}

// Full redraws the whole map, Overlay only refreshes so the selection is repainted, and None
// leaves the picture as it is.
void Form8::Redraw(road_network::Redraw redraw) {
  switch (redraw) {
    case road_network::Redraw::Full:
      RedrawNetwork();
      break;
    case road_network::Redraw::Overlay:
      Picture2->Refresh();
      break;
    case road_network::Redraw::None:
      break;
  }
}

void Form8::Picture2_MouseDown(const platform::MouseArgs& args) {
  if (!backgroundLoaded_) return;
  viewport_.TrackCursor(args.x, args.y);
  // The cursor is tracked for every press, right button included, before the button is checked.
  if (args.button == platform::MouseButton::Right) {
    Apply(road_network::MouseDownRight(sel_, mode_));
    return;
  }
  if (args.button != platform::MouseButton::Left) return;
  // The colour under the cursor is read from the drawn surface before the press changes anything.
  const std::optional<common::Rgb> colour = Picture2->Surface().Point(args.x, args.y);
  const step_frame::PointD at = viewport_.ToBackground(args.x, args.y);
  // New shapes go to the whole pixel under the cursor; picking uses the exact point.
  const step_frame::PointD cursor = viewport_.CursorPoint();
  const road_network::Point p = mode_ == road_network::kSelect || mode_ == road_network::kCreateRoad
                                    ? road_network::Point{at.x, at.y}
                                    : road_network::Point{cursor.x, cursor.y};
  road_network::EditOutcome outcome = road_network::MouseDownLeft(store_, sel_, mode_, colour, p, Image());
  // A question raised by the press is answered through AnswerInsert, and that outcome is applied
  // in place of the first.
  if (outcome.said.Ask)
    outcome =
        road_network::AnswerInsert(store_, sel_, p, Image(), platform::Ask(services_.prompter, *outcome.said.Ask));
  Apply(outcome);
}

void Form8::Picture2_MouseMove(const platform::MouseArgs& args) {
  if (!backgroundLoaded_) return;
  viewport_.TrackCursor(args.x, args.y);
  const step_frame::PointD p = viewport_.CursorPoint();
  auto& surface = Picture2->Surface();
  const double cx = store_.CursorX, cy = store_.CursorY;
  const double z = store_.Zoom;
  switch (mode_) {
    case road_network::kSelect:
      if (!sel_.Dragging) return;
      // Dragging moves the selected shape; a nonzero result is the new screen state.
      if (const int state = road_network::MoveSelected(store_, sel_, road_network::Point{p.x, p.y}); state != 0)
        SetScreenState(state);
      Picture2->Refresh();
      return;
    case road_network::kCreateIntersection:
    case road_network::kCreateEvacuee: {
      // The overlay is refreshed, then a preview circle is drawn at the store's cursor position
      // with the base radius of the shape it would create, 8 or 7, times zoom and figure scale.
      Picture2->Refresh();
      const bool node = mode_ == road_network::kCreateIntersection;
      surface.SetFillStyle(platform::FillStyle::Solid);
      surface.SetFillColor(node ? road_network::kIntersectionColour : road_network::kEvacueeColour);
      surface.SetDrawWidth(1);
      surface.Circle(cx, cy, z * (node ? 8 : 7) * figureScale_, kBlack);
      return;
    }
    case road_network::kCreateRoad: {
      // A rubber band appears only after a road's start has been chosen, and it runs from that
      // intersection to the cursor.
      if (!sel_.RoadStartChosen || sel_.LastSelectedKind.empty()) return;
      const std::int32_t start = sel_.LastSelectedIndex;
      if (start < 1 || start > store_.IntersectionCount) return;
      Picture2->Refresh();
      const step_frame::PointD from = viewport_.ToView(store_.Intersections[start].X, store_.Intersections[start].Y);
      surface.SetDrawWidth(3);
      surface.Line(from.x, from.y, cx, cy, road_network::kSelectionColour);
      surface.SetDrawWidth(1);
      return;
    }
    case road_network::kNoMode:
      return;
  }
}

void Form8::Picture2_MouseUp(const platform::MouseArgs&) {
  if (!backgroundLoaded_) return;
  const road_network::MouseUpOutcome outcome = road_network::MouseUp(sel_, mode_);
  // When the release settles the delete button, the button turns cyan if enabled and takes the
  // plain face if not.
  if (outcome.deleteEnabled) {
    const bool on = *outcome.deleteEnabled;
    controls_.command1 =
        road_network::ButtonState{true, on, on ? road_network::Highlight::Cyan : road_network::Highlight::Face};
    Show(Command1, controls_.command1);
  }
  Redraw(outcome.redraw);
}

void Form8::Picture2_Paint() { DrawSelection(); }

// -------------------------------------------------------------- buttons ----

void Form8::Command1_Click() {
  // After a delete the screen goes to state 2, whatever state it was in.
  ShowBusy(petri::kBusyProcessing);
  road_network::DeleteSelectedShape(store_, sel_);
  SetScreenState(2);
  RedrawNetwork();
}

void Form8::Command2_Click() {
  ShowBusy(petri::kBusySaving);
  int state = 0;
  try {
    // The save returns the screen state to set next.
    state = road_network::SaveRoadNetwork(store_);
  } catch (const store::DataFileError& e) {
    // On a failed save the busy notice comes down before the warning, and the screen state stays
    // as it was.
    busy_ = false;
    Present();
    Warn(std::string("道路ネットワークを保存できません！\r\n") + platform::ExceptionText(e));
    platform::OfferNewKeyAfterFailedSave(services_.prompter, e.File());
    return;
  }
  // The network is saved all the same (the user may still be drawing it);
  // the warning comes before the hint of the next screen state.
  if (road_network::LacksBorderExit(store_)) {
    busy_ = false;
    Present();
    Warn(road_network::kNoBorderExitWarning);
  }
  SetScreenState(state);
  sel_.ClearSelected();
  RedrawNetwork();
}

void Form8::Command11_Click() {
  // The save is offered first; any reply but Yes cancels before the busy notice appears.
  const common::Outcome offer = road_network::OfferSaveEvacuees(store_);
  if (offer.Ask && platform::Ask(services_.prompter, *offer.Ask) != common::Reply::Yes) return;
  ShowBusy(petri::kBusyProcessing);
  try {
    road_network::SaveEvacuees(store_);
  } catch (const store::DataFileError& e) {
    busy_ = false;
    Present();
    Warn(std::string("避難者設定を保存できません！\r\n") + platform::ExceptionText(e));
    platform::OfferNewKeyAfterFailedSave(services_.prompter, e.File());
    return;
  }
  SetScreenState(5);
  RedrawNetwork();
}

void Form8::Command12_Click() {
  // The button deletes when there are no buildings or its caption is the delete caption; otherwise
  // it places evacuees on all buildings.
  const bool deleteAll = store_.BuildingCount == 0 || Command12->text() == Q(road_network::kDeleteEvacueesCaption);
  const common::Outcome offer = road_network::OfferEvacueesOnAllBuildings(deleteAll);
  if (offer.Ask && platform::Ask(services_.prompter, *offer.Ask) != common::Reply::Yes) return;
  ShowBusy(petri::kBusyProcessing);
  if (deleteAll) {
    road_network::DeleteAllEvacuees(store_, sel_);
    SetScreenState(3);
  } else {
    road_network::PlaceEvacueesOnAllBuildings(store_, sel_);
    SetScreenState(4);
  }
  RedrawNetwork();
}

void Form8::Command3_Click() {
  petri::NetSettings settings;
  settings.speedText = Text1[0]->text().toStdString();
  settings.metresText = Text1[1]->text().toStdString();
  settings.secondsText = Text1[2]->text().toStdString();
  // Option2(0) checked means the metres mode.
  settings.metresMode = Option2[0]->isChecked();
  petri::GenerationStart start = petri::StartGeneration(store_, settings);
  // The start's message is asked even when there is no plan; with a plan, the reply, if any, goes
  // to AnswerBlockSections.
  const auto blockSections = platform::Ask(services_.prompter, start.said);
  if (!start.plan) return;
  if (blockSections) petri::AnswerBlockSections(*start.plan, *blockSections);
  ShowBusy(petri::kBusyProcessing);
  const common::Outcome built = petri::BuildNet(store_, *start.plan, [this](std::int64_t done, std::int64_t total) {
    // Progress is shown as a whole percent, so 50 of 200 gives 25%. A total of 0 is taken as 1, so
    // there is no division by zero.
    ShowBusy(std::string(petri::kBusyProcessing) + "（" +
             std::to_string(done * 100 / std::max<std::int64_t>(total, 1)) + "%）");
  });
  // A Yes to the build's message lets the user choose a data file, then the chosen net is carried
  // over.
  if (platform::Ask(services_.prompter, built) == common::Reply::Yes) {
    varmodata::step_ui::ChooseDataFile(store_, services_.dialogs, 6, services_.programFolder.Path());
    platform::Show(services_.prompter, petri::CarryOverChosenNet(store_).Notices);
  }
  sel_.ClearSelected();
  // Generation ends in state 7 with the selection cleared, then the save is offered.
  SetScreenState(7);
  RedrawNetwork();
  // The yield lets the redrawn map show before the save question.
  services_.Yield();
  const common::Outcome offer = petri::OfferSave();
  if (offer.Ask && platform::Ask(services_.prompter, *offer.Ask) == common::Reply::Yes) Command10_Click();
}

void Form8::Command10_Click() {
  ShowBusy(petri::kBusySaving);
  // The decoded background kept by Form_Load goes to the save.
  const petri::SaveOutcome saved = petri::SaveNet(store_, &background_);
  // The busy notice goes before the box that says how the save ended.
  busy_ = false;
  Present();
  platform::Show(services_.prompter, saved.said.Notices);
  if (!saved.saved) platform::OfferNewKeyAfterFailedSave(services_.prompter);
  // State 7 is set even after a failure. It gives Command10 the unused look, enabled false and
  // plain face, so the branch below turns it back on in red.
  SetScreenState(7);
  if (!saved.saved) {
    // The net stays made: once the fault is mended it is saved with this
    // button, without generating it again. Any other state takes it away.
    controls_.command10 = road_network::ButtonState{true, true, road_network::Highlight::Red};
    Show(Command10, controls_.command10);
  }
  RedrawNetwork();
}

void Form8::Command6_Click() {
  // Records step 8 with the furthest step unchanged, then asks the host to end.
  step_ui::RecordStep(store_, services_.prompter, 8, store_.FurthestStep);
  host_.End();
}

// Next leaves for step 9 with 9 as the furthest step, while back leaves for step 7 with 8.
void Form8::Command7_Click() { LeaveTo(9, 9); }

void Form8::Command8_Click() { LeaveTo(7, 8); }

void Form8::LeaveTo(int step, int furthest) { step_ui::LeaveTo(this, store_, services_, host_, step, furthest); }

void Form8::Command9_Click() { ShowHelp(); }

void Form8::ShowHelp() {
  // The help opens on this step's page, also after the network save recorded
  // step 9 as the step to resume: the final page would lead back into a second
  // step-8 window.
  const std::int16_t resume = store_.CurrentStep;
  store_.CurrentStep = 8;
  host_.OpenHelp(this);
  store_.CurrentStep = resume;
}

void Form8::Command4_Click() { mapView_.ZoomIn(); }

void Form8::Command5_Click() { mapView_.ZoomOut(); }

void Form8::HScroll1_Change() { mapView_.Scroll(true); }

void Form8::VScroll1_Change() { mapView_.Scroll(false); }

void Form8::Command13_Click() {
  // Present shows the new label before the bars are rescaled and the map redrawn; stepping up from
  // 1/3 gives 1/2.
  const road_network::FigureScaleStep step = road_network::FigureScaleUp(figureScale_);
  figureScale_ = step.scale;
  figureLabel_ = step.label;
  Present();
  // The bars are recomputed because their ends are stored already scaled, while circle radii are
  // multiplied by figureScale_ at drawing time.
  road_network::RescaleTransitionBars(store_, figureScale_);
  RedrawNetwork();
}

void Form8::Command14_Click() {
  const std::optional<road_network::FigureScaleStep> step = road_network::FigureScaleDown(figureScale_);
  // At 1/100 there is no smaller step, so nothing changes.
  if (!step) return;
  figureScale_ = step->scale;
  figureLabel_ = step->label;
  Present();
  road_network::RescaleTransitionBars(store_, figureScale_);
  RedrawNetwork();
}

}  // namespace varmodata
