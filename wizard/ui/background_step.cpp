// Step 2 of the wizard: background picture and scale.
#include "wizard/ui/background_step.h"

#include <QAction>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "common/vb.h"
#include "platform/files/files.h"
#include "platform/services/program_folder.h"
#include "platform/services/prompter.h"
#include "platform/widgets/picture_box.h"
#include "step_frame/captions.h"
#include "step_frame/ui/file_dialogs.h"
#include "step_frame/ui/step_ui.h"
#include "wizard/background.h"
#include "wizard/data_sets.h"
#include "wizard/ui/widgets.h"

namespace varmodata {

namespace fs = std::filesystem;
using platform::MsgButtons;
using platform::MsgIcon;

namespace {

// Size of the sunken frame that shows the picture; the area inside its 2-pixel border is 4 pixels
// smaller each way, and ShowPicture uses that area for the scroll ranges.
constexpr int kViewWidth = 600;
constexpr int kViewHeight = 480;
// Largest scroll bar maximum: ScrollBarMax caps ranges here and ScrollOffset maps a capped bar
// back onto the full range.
constexpr int kScrollLimit = 32767;
// Command1 shows kDecide until a scale is decided and kRedo after it (view_.redo); the two hints
// are shown by Info when a manual measurement starts or is reopened.
const char* const kDecide = "縮尺決定";
const char* const kRedo = "設定し直し";
const char* const kPickStart = "　縮尺指標の始点(左端) を\r\n　ダブルクリックして下さい。";
const char* const kRedoHint = "　縮尺設定をやり直す場合には\r\n　設定し直しボタンを押して下さい。";

// Right-aligned box whose validator, owned by the box, limits it to ASCII digits, so it holds a
// non-negative whole number or nothing.
QLineEdit* NumberBox(QWidget* parent, const char* name) {
  auto* box = new QLineEdit(parent);
  box->setObjectName(name);
  box->setAlignment(Qt::AlignRight);
  box->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), box));
  return box;
}

}  // namespace

// Example: a range of 404 pixels gives a bar of 0..404; a range of 40000 gives 0..32767.
int ScrollBarMax(int range) { return range > kScrollLimit ? kScrollLimit : range; }

// With no range (max 0) the picture stays at 0, an uncapped bar maps one to one, and a capped bar
// is scaled and rounded: value 16384 of max 32767 over 40000 pixels gives 40000*16384/32767 =
// 20000.6, so 20001.
int ScrollOffset(int value, int max, int range) {
  if (max <= 0) return 0;
  if (max == range) return value;
  return static_cast<int>(common::RoundHalfEven(static_cast<double>(range) * value / max));
}

// Builds every control at fixed positions and calls Present() while view_ is all false, so the
// picture, both frames and Command1/Command2 start hidden; the handlers are connected only
// afterwards, and Form_Load, called separately, fills the window from the store.
Form2::Form2(store::DataStore& store, const platform::Services& services, WizardHost& host, QWidget* owner)
    : QDialog(owner), store_(store), services_(services), host_(host) {
  setObjectName("Form2");
  setFont(WizardFont());
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

  auto* menuBar = new QMenuBar(this);
  QMenu* file = menuBar->addMenu("ファイル");
  Menu_File_New = file->addAction("新規作成(&N)");
  Menu_File_New->setShortcut(QKeySequence("Ctrl+N"));
  Menu_File_Open = file->addAction("既存のデータを開く(&O)...");
  Menu_File_Open->setShortcut(QKeySequence("Ctrl+O"));
  file->addSeparator();
  Menu_File_Save = file->addAction("データを保存して終了(&S)");
  Menu_File_Save->setShortcut(QKeySequence("Ctrl+S"));
  Menu_File_End = file->addAction("終了(&E)");
  Menu_File_End->setShortcut(QKeySequence("Ctrl+E"));
  Menu_Back = menuBar->addAction("前へ戻る");
  Menu_Next = menuBar->addAction("次へ進む");
  Menu_Help = menuBar->addAction("ヘルプ");
  file->setObjectName("Menu_File");
  Menu_File_New->setObjectName("Menu_File_New");
  Menu_File_Open->setObjectName("Menu_File_Open");
  Menu_File_Save->setObjectName("Menu_File_Save");
  Menu_File_End->setObjectName("Menu_File_End");
  Menu_Back->setObjectName("Menu_Back");
  Menu_Next->setObjectName("Menu_Next");
  Menu_Help->setObjectName("Menu_Help");

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setMenuBar(menuBar);
  auto* content = new QWidget(this);
  // The content area is fixed: the picture frame plus a 330-pixel column on the right for the
  // frames and buttons, and 40 pixels below for the horizontal bar.
  content->setFixedSize(kViewWidth + 330, kViewHeight + 40);
  layout->addWidget(content);

  Picture1 = new QFrame(content);
  Picture1->setObjectName("Picture1");
  Picture1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  Picture1->setLineWidth(2);
  Picture1->setGeometry(10, 10, kViewWidth, kViewHeight);
  auto* inner = new QWidget(Picture1);  // clips the picture to the frame's inside
  inner->setGeometry(2, 2, kViewWidth - 4, kViewHeight - 4);
  Picture2 = new platform::PictureBox(inner);
  Picture2->setObjectName("Picture2");
  HScroll1 = new QScrollBar(Qt::Horizontal, content);
  HScroll1->setObjectName("HScroll1");
  HScroll1->setGeometry(10, 10 + kViewHeight, kViewWidth, 17);
  VScroll1 = new QScrollBar(Qt::Vertical, content);
  VScroll1->setObjectName("VScroll1");
  VScroll1->setGeometry(10 + kViewWidth, 10, 17, kViewHeight);
  // Without tracking the bars emit valueChanged only when the slider is released, so a drag moves
  // the picture once; the 0..0 range keeps them inert until ShowPicture sets one.
  for (QScrollBar* bar : {HScroll1, VScroll1}) {
    bar->setTracking(false);
    bar->setRange(0, 0);
  }

  const int x = kViewWidth + 40;
  Frame1 = MakeFrame(content, "Frame1", "縮尺選択");
  Frame1->setGeometry(x, 6, 280, 210);
  // The first three options each get a note; the handlers treat indices below wizard::kManualScale
  // as presets and that index as the measured scale.
  const char* captions[] = {"googleマップ 20m表記", "googleマップ 50m表記", "googleマップ100m表記",
                            "その他の画像(手動設定)"};
  const char* notes[] = {"(1メートルピクセル数 = 4)", "(1メートルピクセル数 = 2)", "(1メートルピクセル数 = 1)"};
  for (int i = 0; i < 4; ++i) {
    Option1[i] = MakeOption(Frame1, QString("Option1(%1)").arg(i), captions[i]);
    Option1[i]->setGeometry(12, 22 + 46 * i, 260, 22);
    if (i < 3) MakeLabel(Frame1, "", notes[i])->setGeometry(34, 42 + 46 * i, 230, 18);
    connect(Option1[i], &QRadioButton::clicked, this, [this, i] { Option1_Click(i); });
  }
  // Option 1 is checked by default; StartScale selects it again for a new picture.
  Option1[1]->setChecked(true);

  Frame2 = MakeFrame(content, "Frame2", "縮尺指定");
  Frame2->setGeometry(x, 222, 280, 140);
  auto* hint =
      MakeLabel(Frame2, "Label5", "※読み込んだ画像の縮尺の始点と終点を ダブルクリックして，　距離を記入して下さい");
  hint->setWordWrap(true);
  hint->setGeometry(10, 20, 262, 48);
  MakeLabel(Frame2, "Label6", "始点X座標")->setGeometry(10, 72, 80, 18);
  MakeLabel(Frame2, "Label7", "終点X座標")->setGeometry(100, 72, 80, 18);
  MakeLabel(Frame2, "Label8", "距離")->setGeometry(190, 72, 60, 18);
  Text2 = NumberBox(Frame2, "Text2");
  Text2->setGeometry(10, 92, 80, 24);
  Text3 = NumberBox(Frame2, "Text3");
  Text3->setGeometry(100, 92, 80, 24);
  Text1 = NumberBox(Frame2, "Text1");
  Text1->setGeometry(190, 92, 52, 24);
  MakeLabel(Frame2, "Label9", "(m)")->setGeometry(246, 96, 30, 18);

  Command1 = MakeButton(content, "Command1", kDecide, kNextColour);
  Command1->setGeometry(x, 370, 280, 34);
  Command2 = MakeButton(content, "Command2", "　保存して　　次へ", kNextColour);
  Command2->setGeometry(x, 412, 135, 48);
  Command3 = MakeButton(content, "Command3", "終了", kExitColour);
  Command3->setGeometry(x + 145, 412, 135, 48);
  Command4 = MakeButton(content, "Command4", "　はじめに　戻る", kBackColour);
  Command4->setGeometry(x, 466, 135, 48);
  Command5 = MakeButton(content, "Command5", "プログラム概要の表示", kHelpColour);
  Command5->setGeometry(x + 145, 466, 135, 48);
  Present();

  // MouseMove keeps the latest cursor position in the store, because the double-click callback
  // carries no position; Picture2_DblClick and DrawMark read it from there.
  Picture2->MouseMove = [this](const platform::MouseArgs& args) { Picture2_MouseMove(args.x, args.y); };
  Picture2->DblClick = [this] { Picture2_DblClick(); };
  connect(Text1, &QLineEdit::textChanged, this, [this] { Text1_Change(); });
  connect(HScroll1, &QScrollBar::valueChanged, this, [this] { HScroll1_Change(); });
  connect(VScroll1, &QScrollBar::valueChanged, this, [this] { VScroll1_Change(); });
  connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
  connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
  connect(Command3, &QPushButton::clicked, this, [this] { Command3_Click(); });
  connect(Command4, &QPushButton::clicked, this, [this] { Command4_Click(); });
  connect(Command5, &QPushButton::clicked, this, [this] { Command5_Click(); });
  connect(Menu_File_New, &QAction::triggered, this, [this] { Menu_File_New_Click(); });
  connect(Menu_File_Open, &QAction::triggered, this, [this] { Menu_File_Open_Click(); });
  connect(Menu_File_Save, &QAction::triggered, this, [this] { Menu_File_Save_Click(); });
  // The menu items run the same handlers as Command3, Command4, Command2 and Command5, so each
  // action's rules stay in one handler.
  connect(Menu_File_End, &QAction::triggered, this, [this] { Command3_Click(); });
  connect(Menu_Back, &QAction::triggered, this, [this] { Command4_Click(); });
  connect(Menu_Next, &QAction::triggered, this, [this] { Command2_Click(); });
  connect(Menu_Help, &QAction::triggered, this, [this] { Command5_Click(); });
}

void Form2::Info(const std::string& text, const std::string& title) {
  services_.prompter.MsgBox(text, MsgButtons::OK, MsgIcon::Information, title);
}

// Chooses between a data set not yet past step 2, which gets the help window and then a fresh
// scale choice, and a reopened one, whose saved background and scale are shown with Command1
// already reading 設定し直し.
void Form2::Form_Load() {
  setWindowTitle(QString::fromStdString(step_frame::StepCaption(store_, 2)));
  if (store_.FurthestStep < 3) {
    // A picture chosen before the window opened (ファイル → 新規作成) is read
    // first: one that is refused is told before the help window comes up, so
    // that nothing stands over its box, and the help's page asks for another.
    if (!store_.BackgroundPath.empty()) (void)ReadPicture();
    // OpenHelp can change BackgroundPath (closing the help's page 2 offers a file chooser), so the
    // path is tested again after it returns.
    host_.OpenHelp(this);
    if (store_.BackgroundPath.empty()) {
      NoPicture();
      return;
    }
    StartScale();
    return;
  }
  // A reopened data set takes its picture from the saved background, not from a path chosen
  // earlier; with none found the window only asks for a picture.
  auto saved = wizard::FindSavedBackground(store_);
  if (!saved) {
    NoPicture();
    return;
  }
  store_.BackgroundPath = *saved;
  if (!ShowPicture()) return;
  // The stored scale picks the option; a manual one refills the boxes as 100 m from X 0 to
  // PixelsPerMetre*100, e.g. 3 pixels per metre gives an end X of 300.
  int option = wizard::OptionOfScale(store_.PixelsPerMetre);
  SelectOption(option);
  if (option == wizard::kManualScale) {
    Info(kRedoHint);
    ScrollToBottomLeft();
    Text1->setText("100");
    Text2->setText("0");
    Text3->setText(QString::number(static_cast<int>(store_.PixelsPerMetre) * 100));
  }
  // Frame2 stays hidden and redo is on, so measuring again needs 設定し直し first; Command2 and saving
  // are enabled at once.
  view_.frame1 = true;
  view_.frame2 = false;
  view_.redo = true;
  view_.command1 = true;
  view_.command2 = true;
  view_.saving = true;
  Present();
}

// Leaves Command1 as 縮尺決定 with Command2 and saving off; they are enabled only when Command1_Click
// has a decided scale.
void Form2::StartScale() {
  if (!ShowPicture()) return;
  SelectOption(1);
  Info(
      "　次に、地図の縮尺を指定して下さい。\r\n\r\n　画像の大きさを加工していたり 他の地図を利用する場合は\r\n"
      "　手動による縮尺決定をして下さい。");
  view_.frame1 = true;
  view_.frame2 = false;
  EmptyBoxes();
  view_.redo = false;
  view_.command1 = true;
  view_.command2 = false;
  view_.saving = false;
  Present();
}

// Resetting view_ to its defaults hides the picture, both frames, Command1 and Command2 and
// disables saving, so only the menu and the other buttons remain.
void Form2::NoPicture() {
  services_.prompter.MsgBox("　メニューからデータを作成する領域の画像を指定して下さい!", MsgButtons::OK,
                            MsgIcon::Exclamation, "注意!");
  view_ = View{};
  Present();
}

// pictureRead_ is set only after a successful load; on a FileError both it and BackgroundPath are
// emptied, so the next ShowPicture reads again and Form_Load's tests see no picture.
bool Form2::ReadPicture() {
  try {
    Picture2->Surface().LoadPicture(store_.BackgroundPath);
    pictureRead_ = store_.BackgroundPath;
    return true;
  } catch (const platform::FileError& e) {
    services_.prompter.MsgBox(step_ui::PictureRefusal(platform::ExceptionText(e)), MsgButtons::OK, MsgIcon::Exclamation,
                              "注意！");
    store_.BackgroundPath.clear();
    pictureRead_.clear();
    return false;
  }
}

// Rereads only when the path differs from the one last read; every call puts the picture at its
// top-left and both bars at 0.
bool Form2::ShowPicture() {
  if (pictureRead_.empty() || pictureRead_ != store_.BackgroundPath) {
    if (!ReadPicture()) {
      NoPicture();
      return false;
    }
  }
  Picture2->move(0, 0);
  view_.picture = true;
  // The ranges are the picture size less the visible area, e.g. a 1000 by 800 picture in the 596
  // by 476 area gives 404 and 324.
  const int viewWidth = Picture1->width() - 4;
  const int viewHeight = Picture1->height() - 4;
  rangeX_ = std::abs(Picture2->PictureWidth() - viewWidth);
  rangeY_ = std::abs(Picture2->PictureHeight() - viewHeight);
  for (auto [bar, range] : {std::pair{HScroll1, rangeX_}, std::pair{VScroll1, rangeY_}}) {
    // Signals are blocked so setting the range and value does not run HScroll1_Change or
    // VScroll1_Change; the picture was already moved to 0,0 above.
    bar->blockSignals(true);
    bar->setRange(0, ScrollBarMax(range));
    bar->setSingleStep(20);
    bar->setPageStep(200);
    bar->setValue(0);
    bar->blockSignals(false);
  }
  return true;
}

// The widgets follow view_ only here, so each handler that changes view_ calls this afterwards.
void Form2::Present() {
  Picture2->setVisible(view_.picture);
  Frame1->setVisible(view_.frame1);
  Frame2->setVisible(view_.frame2);
  Command1->setText(view_.redo ? kRedo : kDecide);
  Command1->setVisible(view_.command1);
  Command2->setVisible(view_.command2);
  Menu_File_Save->setEnabled(view_.saving);
  Menu_Next->setEnabled(view_.saving);
}

// Returns -1 when no option is checked; Command1_Click then does nothing and ScaleFromChoice
// leaves the scale unchanged.
int Form2::SelectedOption() const {
  for (int i = 0; i < 4; ++i)
    if (Option1[i]->isChecked()) return i;
  return -1;
}

void Form2::SelectOption(int index) { Option1[index]->setChecked(true); }

void Form2::EmptyBoxes() {
  Text1->clear();
  Text2->clear();
  Text3->clear();
}

// setValue emits valueChanged here, so the picture follows the bars to its lower-left corner
// before a manual measurement.
void Form2::ScrollToBottomLeft() {
  VScroll1->setValue(VScroll1->maximum());
  HScroll1->setValue(HScroll1->minimum());
}

// Only x changes, so the two bars move the picture independently.
void Form2::HScroll1_Change() {
  Picture2->move(-ScrollOffset(HScroll1->value(), HScroll1->maximum(), rangeX_), Picture2->y());
}

void Form2::VScroll1_Change() {
  Picture2->move(Picture2->x(), -ScrollOffset(VScroll1->value(), VScroll1->maximum(), rangeY_));
}

// Positions arrive as floats and are rounded to whole pixels before they are stored.
void Form2::Picture2_MouseMove(float x, float y) {
  store_.CursorX = static_cast<std::int32_t>(common::RoundHalfEven(x));
  store_.CursorY = static_cast<std::int32_t>(common::RoundHalfEven(y));
}

// Command1 is shown only while a distance is typed; clearing the box with EmptyBoxes also runs
// this, so callers that clear the boxes set command1 afterwards.
void Form2::Text1_Change() {
  view_.command1 = !Text1->text().isEmpty();
  Present();
}

// A preset hides Frame2, clears the boxes and then shows Command1 again. The manual option shows
// Frame2 and hides Command1 until a distance is typed; the hint is chosen before EmptyBoxes clears
// Text1, so an earlier distance gives the redo hint.
void Form2::Option1_Click(int index) {
  SelectOption(index);
  if (index < wizard::kManualScale) {
    view_.frame2 = false;
    EmptyBoxes();
    view_.command1 = true;
    Present();
    return;
  }
  view_.frame2 = true;
  view_.command1 = false;
  Present();
  Info(Text1->text().isEmpty() ? kPickStart : kRedoHint);
  ScrollToBottomLeft();
  EmptyBoxes();
}

// Marks the stored cursor position with an orange ring of radius 10 and a filled dot of radius 3,
// then puts the fill style back to transparent and the width to 1.
void Form2::DrawMark() {
  const double x = store_.CursorX;
  const double y = store_.CursorY;
  const common::Rgb orange{250, 150, 0};
  Picture2->Surface().SetAutoRedraw(true);
  Picture2->Surface().SetDrawWidth(2);
  Picture2->Surface().SetFillStyle(platform::FillStyle::Transparent);
  Picture2->Surface().Circle(x, y, 10, orange);
  Picture2->Surface().SetFillStyle(platform::FillStyle::Solid);
  Picture2->Surface().SetFillColor({0, 0, 0});
  Picture2->Surface().Circle(x, y, 3, orange);
  Picture2->Surface().SetFillStyle(platform::FillStyle::Transparent);
  Picture2->Surface().SetDrawWidth(1);
}

// Only the manual option measures: the first double click sets the start X, the second the end X,
// and further ones do nothing while both boxes hold values. Only X is recorded.
void Form2::Picture2_DblClick() {
  if (SelectedOption() != wizard::kManualScale) return;
  if (Text2->text().isEmpty()) {
    Text2->setText(QString::number(store_.CursorX));
    DrawMark();
    Info("　縮尺指標の終点(右端) を\r\n　ダブルクリックして下さい。");
  } else if (Text3->text().isEmpty()) {
    Text3->setText(QString::number(store_.CursorX));
    DrawMark();
    // If the user rejects the two marks, both X values and every mark drawn on the picture are
    // cleared and measuring starts again from the start point.
    if (platform::Ask(services_.prompter, *wizard::AskMeasuredEnds().Ask) == common::Reply::Yes) {
      Info("　始点(左端) から終点(右端) までの\r\n　距離(メートル)を記入して下さい。");
      Text1->setFocus();
    } else {
      Text2->clear();
      Text3->clear();
      Picture2->Surface().Cls();
      Info(kPickStart);
    }
  }
}

// Acts as 設定し直し while a scale is decided, reopening the choice and withdrawing Command2 and
// saving; otherwise it decides the scale.
void Form2::Command1_Click() {
  if (view_.redo) {
    Info(kPickStart);
    EmptyBoxes();
    view_.redo = false;
    view_.command2 = false;
    view_.saving = false;
    if (SelectedOption() == wizard::kManualScale) {
      // A reopened manual scale has its frame hidden: measure in sight.
      view_.frame2 = true;
      view_.command1 = false;
    }
    Present();
    return;
  }
  // For the manual option the distance must be typed and ManualScale must accept the three boxes;
  // its value is only checked here, and ScaleFromChoice computes it again when saving.
  int option = SelectedOption();
  if (option < 0) return;
  if (option == wizard::kManualScale) {
    if (Text1->text().isEmpty()) {
      services_.prompter.MsgBox("　縮尺の距離が指定されていません！", MsgButtons::OK, MsgIcon::Information, "注意！");
      return;
    }
    wizard::ScaleResult scale =
        wizard::ManualScale(Text2->text().toStdString(), Text3->text().toStdString(), Text1->text().toStdString());
    if (!scale.value) {
      services_.prompter.MsgBox(scale.problem, MsgButtons::OK, MsgIcon::Exclamation, "注意！");
      return;
    }
  }
  // On acceptance the window switches to redo mode with Command2 and saving enabled; otherwise the
  // boxes are cleared for a new choice.
  const common::Outcome ask = wizard::AskDecideScale(option);
  if (wizard::AnswerDecideScale(store_, platform::Ask(services_.prompter, *ask.Ask))) {
    view_.redo = true;
    view_.command1 = true;
    view_.command2 = true;
    view_.saving = true;
    Present();
  } else {
    services_.prompter.MsgBox(" 縮尺を選択し直してください。", MsgButtons::OK, MsgIcon::Exclamation, "注意！");
    EmptyBoxes();
  }
}

// Returns true without touching PixelsPerMetre when no option is checked; presets come from
// PresetScale, the manual option from the measured boxes.
bool Form2::ScaleFromChoice() {
  int option = SelectedOption();
  if (option < 0) return true;
  if (option < wizard::kManualScale) {
    store_.PixelsPerMetre = wizard::PresetScale(option);
    return true;
  }
  wizard::ScaleResult scale =
      wizard::ManualScale(Text2->text().toStdString(), Text3->text().toStdString(), Text1->text().toStdString());
  if (!scale.value) {
    services_.prompter.MsgBox(scale.problem, MsgButtons::OK, MsgIcon::Exclamation, "注意！");
    return false;
  }
  store_.PixelsPerMetre = *scale.value;
  return true;
}

// Asks whether to save, then, when the answer leads to a follow-up question, whether to overwrite
// at the destination, and finally shows the notices of the last answer. No reply to the first
// question ends it with false.
bool Form2::SaveBackgroundImage() {
  wizard::BackgroundSaving saving = wizard::SaveBackground(store_);
  const auto own = platform::Ask(services_.prompter, saving.said);
  if (!own) return false;  // refused
  saving = wizard::AnswerOwnBackground(store_, *own);
  if (saving.said.Ask) {
    // The destination is copied out because the same statement reassigns saving.
    const fs::path destination = saving.destination;
    saving =
        wizard::AnswerOverwriteBackground(store_, destination, platform::Ask(services_.prompter, *saving.said.Ask));
  }
  platform::Show(services_.prompter, saving.said.Notices);
  return saving.saved;
}

bool Form2::RecordStep(std::int16_t step, std::int16_t furthest) {
  // A state whose picture and scale are not saved gets no status file: either
  // program would list it and neither could open it.
  if (wizard::StatusUnsaved(store_)) return true;
  // A DataFileError is reported and gives false, so the caller neither closes the window nor moves
  // on.
  try {
    store::RecordSteps(store_, step, furthest);
    return true;
  } catch (const store::DataFileError& e) {
    services_.prompter.MsgBox(std::string("データ作成状況ファイルを保存できません！\r\n") + platform::ExceptionText(e),
                              MsgButtons::OK, MsgIcon::Exclamation, "注意！");
    return false;
  }
}

// ScaleFromChoice changes nothing when it fails, so only a failed save needs the old
// PixelsPerMetre put back.
bool Form2::ApplyScale() {
  const std::int16_t before = store_.PixelsPerMetre;
  if (!ScaleFromChoice()) return false;
  if (!SaveBackgroundImage()) {
    store_.PixelsPerMetre = before;
    return false;
  }
  return true;
}

// The furthest step never goes down: a data set at step 5 keeps 5, one at 2 becomes 3.
bool Form2::AdvanceToStep3() { return RecordStep(3, std::max<std::int16_t>(store_.FurthestStep, 3)); }

// Only a data set still at step 2 saves its scale and picture here; later ones only record step 3
// before the next window opens. Any failure leaves this window open.
void Form2::Command2_Click() {
  if (!view_.command2) return;  // no decided scale yet
  if (store_.FurthestStep == 2 && !ApplyScale()) return;
  if (!AdvanceToStep3()) return;
  services_.navigator.Close(this);
  host_.OpenStep(3);
}

// Unlike Command2_Click this applies the scale whatever the furthest step, then records step 3 and
// ends the program.
void Form2::Menu_File_Save_Click() {
  if (!ApplyScale()) return;
  if (!AdvanceToStep3()) return;
  host_.End();
}

// Records this step as current and leaves the furthest step as it is; a failed write keeps the
// program running.
void Form2::Command3_Click() {
  if (!RecordStep(2, store_.FurthestStep)) return;
  host_.End();
}

// Leaves only when AnswerBackToStart accepts the reply to AskBackToStart.
void Form2::Command4_Click() {
  if (!wizard::AnswerBackToStart(store_, platform::Ask(services_.prompter, *wizard::AskBackToStart().Ask))) return;
  services_.navigator.Close(this);
  host_.RestartStartScreen();
}

void Form2::Command5_Click() {
  const fs::path before = store_.BackgroundPath;
  host_.OpenHelp(this);
  // Closing the help's page without a picture lets the user choose one: it is
  // shown as one chosen before the window opened, not left unread.
  if (store_.FurthestStep < 3 && !store_.BackgroundPath.empty() && store_.BackgroundPath != before) StartScale();
}

// With nothing to ask the reply counts as Yes. After the chooser this window closes and a new
// step-2 window opens, whose Form_Load reads the chosen BackgroundPath.
void Form2::Menu_File_New_Click() {
  const common::Outcome ask = wizard::AskReplaceBackground(store_);
  const common::Reply reply = ask.Ask ? platform::Ask(services_.prompter, *ask.Ask) : common::Reply::Yes;
  if (!wizard::AnswerReplaceBackground(store_, reply)) return;
  varmodata::step_ui::ChooseDataFile(store_, services_.dialogs, 3, services_.programFolder.Path());
  services_.navigator.Close(this);
  host_.OpenStep(2);
}

// ChosenFilePath is emptied first; only a chosen status file reopens step 2, with BackgroundPath
// taken from the saved background when one is found.
void Form2::Menu_File_Open_Click() {
  Info("　作成したデータフォルダ内の　\r\n　データ作成状況.csv ファイルを　\r\n　選択して下さい。　", "確認");
  store_.ChosenFilePath.clear();
  if (varmodata::step_ui::ChooseDataFile(store_, services_.dialogs, 4, services_.programFolder.Path()) !=
      varmodata::step_ui::DialogOutcome::Chosen) {
    return;
  }
  if (auto saved = wizard::FindSavedBackground(store_)) store_.BackgroundPath = *saved;
  services_.navigator.Close(this);
  host_.OpenStep(2);
}

}  // namespace varmodata
