// The start screen of the data program: its controls, the load and resume,
// and the new data sets made by hand (the automatic creation is in
// start_screen_auto_creation.cpp).
#include "wizard/ui/start_screen.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cctype>
#include <system_error>

#include "platform/files/files.h"
#include "platform/services/program_folder.h"
#include "platform/services/prompter.h"
#include "step_frame/captions.h"
#include "step_frame/ui/file_dialogs.h"
#include "wizard/background.h"
#include "wizard/data_sets.h"
#include "wizard/ui/folder_lists.h"
#include "wizard/ui/widgets.h"

namespace varmodata {

namespace fs = std::filesystem;
using platform::MsgButtons;
using platform::MsgIcon;

namespace {

// The content area is fixed at this size; the two Frame1 heights are in twips and pass through
// Twips, the small one for the place choice alone, the large one when BigPlace's folder picker is
// shown.
constexpr int kWidth = 800;
constexpr int kHeight = 560;
constexpr int kFrame1Small = 1815;  // twips
constexpr int kFrame1Large = 6615;

QString Q(const std::string& text) { return QString::fromStdString(text); }

// Each byte is widened through unsigned char so tolower gets a valid argument for the bytes of
// multibyte text; used only for the case-blind path comparison in Dir1_Change.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

}  // namespace

// Builds every control once and wires each button and menu entry to its handler; which parts are
// visible is left to Present, run last with the initial view_.
Form1::Form1(store::DataStore& store, const platform::Services& services, WizardHost& host, QWidget* parent)
    : QWidget(parent), store_(store), services_(services), host_(host) {
  setObjectName("Form1");
  setFont(WizardFont());
  auto* menuBar = new QMenuBar(this);
  Menu_File = menuBar->addMenu("ファイル");
  Menu_File_New = Menu_File->addAction("はじめから(&N)");
  Menu_File_OpenD = Menu_File->addAction("前回の続きから(&O)...");
  Menu_File->addSeparator();
  // Entry 0 is a placeholder that Form_Load hides; the entries of the found data sets are inserted
  // before othersEnd_ and take indices from 1.
  Menu_File_Others.push_back(Menu_File->addAction("other data"));
  othersEnd_ = Menu_File->addSeparator();
  Menu_File_AutoRun1 = Menu_File->addAction("建物座標抽出ソフトを使用後、データ自動作成(&A)...");
  Menu_File_AutoRun2 = Menu_File->addAction("Step4移行のデータ自動作成(&B)...");
  Menu_File->addSeparator();
  Menu_File_End = Menu_File->addAction("終了(&E)");
  Menu_Help = menuBar->addAction("ヘルプ");
  Menu_File->setObjectName("Menu_File");
  Menu_File_New->setObjectName("Menu_File_New");
  Menu_File_OpenD->setObjectName("Menu_File_OpenD");
  Menu_File_Others[0]->setObjectName("Menu_File_Others(0)");
  Menu_File_AutoRun1->setObjectName("Menu_File_AutoRun1");
  Menu_File_AutoRun2->setObjectName("Menu_File_AutoRun2");
  Menu_File_End->setObjectName("Menu_File_End");
  Menu_Help->setObjectName("Menu_Help");

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setMenuBar(menuBar);
  auto* content = new QWidget(this);
  // Kept so Present can disable the whole content and the menu bar together while view_.waiting is
  // set.
  content_ = content;
  menuBar_ = menuBar;
  content->setFixedSize(kWidth, kHeight);
  layout->addWidget(content);

  Command1 = MakeButton(content, "Command1", "はじめから", QColor(192, 255, 192));
  Command1->setGeometry(20, 20, 220, 56);
  Command3 = MakeButton(content, "Command3", "前回の続きから", QColor(192, 192, 255));
  Command3->setGeometry(20, 86, 220, 56);
  Command6 = MakeButton(content, "Command6", "プログラム概要の表示", kHelpColour);
  Command6->setGeometry(20, 152, 220, 40);
  Command2 = MakeButton(content, "Command2", "終了", kExitColour);
  Command2->setGeometry(20, 202, 220, 40);

  Command8 = MakeButton(content, "Command8", "建物座標抽出プログラムを使用して必要なデータを自動作成する",
                        QColor(255, 192, 255));
  Command8->setGeometry(270, 20, 500, 56);
  Command7 =
      MakeButton(content, "Command7",
                 "  　建物＿形態データを使用して　　         火災シミュレーションに　　  必要なデータを自動作成する",
                 QColor(255, 192, 128));
  Command7->setGeometry(270, 86, 245, 80);
  Command12 = MakeButton(content, "Command12",
                         "　建物＿形態データを使用して　　避難シミュレーションに　　必要なデータを作成する",
                         QColor(255, 128, 128));
  Command12->setGeometry(525, 86, 245, 80);
  Command11 = MakeButton(content, "Command11", "作成したデータで　　　　　　　　　　火災シミュレーションを実行する",
                         QColor(255, 224, 192));
  Command11->setGeometry(270, 176, 245, 70);
  Label12 = MakeLabel(content, "Label12",
                      "作成したデータで火災シミュレーションを実行する場合は「作成したデータで火災シミュレーションを実"
                      "行する」ボタンを押して下さい。");
  Label12->setWordWrap(true);
  Label12->setGeometry(525, 176, 245, 70);
  Label10 = MakeLabel(content, "Label10", "");
  // Two lines: the progress texts break at their run of blanks (CaptionLines).
  Label10->setWordWrap(true);
  Label10->setGeometry(270, 470, 500, 60);
  QFont big = WizardFont();
  big.setPointSize(12);
  big.setBold(true);
  Label10->setFont(big);

  Frame2 = MakeFrame(content, "Frame2", "作成データ選択");
  Frame2->setGeometry(20, 262, 220, 150);
  const char* kinds[] = {"初期状態", "耐火化", "空地化", "緑地化"};
  // The index k of each option is its data kind, as returned by DataKind; Option2_Click ignores a
  // click on index 3.
  for (int k = 0; k < 4; ++k) {
    Option2[k] = MakeOption(Frame2, QString("Option2(%1)").arg(k), kinds[k]);
    Option2[k]->setGeometry(16, 24 + 30 * k, 190, 24);
    connect(Option2[k], &QRadioButton::clicked, this, [this, k] { Option2_Click(k); });
  }
  Label9 = MakeLabel(content, "Label9", "初めてのデータを作成する場合は、初期状態　を選択して下さい。");
  Label9->setWordWrap(true);
  Label9->setGeometry(20, 418, 220, 44);

  Frame1 = MakeFrame(content, "Frame1", "データ保存場所の設定");
  Frame1->setGeometry(260, 80, 520, Twips(kFrame1Small));
  const char* places[] = {"Dataフォルダ内に新規作成", "作成場所を任意に指定",
                          "『初期状態』データフォルダと同じフォルダ内に作成"};
  for (int k = 0; k < 3; ++k) {
    Option1[k] = MakeOption(Frame1, QString("Option1(%1)").arg(k), places[k]);
    connect(Option1[k], &QRadioButton::clicked, this, [this, k] { Option1_Click(k); });
  }
  // Option1[2] sits where Option1[0] is; Present shows either it or the first two, by
  // view_.variantPlace.
  Option1[0]->setGeometry(16, 24, 330, 24);
  Option1[1]->setGeometry(16, 54, 330, 24);
  Option1[2]->setGeometry(16, 24, 360, 24);
  Command5 = MakeButton(Frame1, "Command5", "決定", kNextColour);
  Command5->setGeometry(400, 40, 100, 40);
  Command13 = MakeButton(Frame1, "Command13", "×", kBackColour);
  Command13->setToolTip("閉じる");
  Command13->setGeometry(484, 4, 28, 24);

  // Holds the folder picker and Command4; visible only while Frame1 is large, that is after
  // choosing Option1[1].
  BigPlace = new QWidget(Frame1);
  BigPlace->setGeometry(8, 84, 504, 350);
  MakeLabel(BigPlace, "LabelPick", "データを作成するフォルダを指定して下さい．")->setGeometry(8, 0, 480, 20);
  Label1 = MakeLabel(BigPlace, "Label1", "※保存先に指定したいフォルダをダブルクリックして");
  Label1->setGeometry(8, 20, 480, 20);
  MakeLabel(BigPlace, "LabelInfo1", "指定したフォルダ内に下記データ名でフォルダが")->setGeometry(8, 40, 480, 20);
  MakeLabel(BigPlace, "LabelInfo2", "作成されます。")->setGeometry(8, 60, 480, 20);
  Drive1 = new DriveList(BigPlace);
  Drive1->setObjectName("Drive1");
  Drive1->setGeometry(8, 84, 240, 24);
  Dir1 = new FolderList(BigPlace);
  Dir1->setObjectName("Dir1");
  Dir1->setGeometry(8, 112, 240, 200);
  Label2 = MakeLabel(BigPlace, "Label2", "保存先：");
  Label2->setWordWrap(true);
  Label2->setGeometry(260, 84, 236, 60);
  MakeLabel(BigPlace, "LabelName", "データ名：")->setGeometry(260, 150, 80, 24);
  Text1 = new QLineEdit("Sample", BigPlace);
  Text1->setObjectName("Text1");
  Text1->setGeometry(336, 150, 160, 24);
  MakeLabel(BigPlace, "LabelExample", "任意のデータ名の例) 湖陽市緑台地区")->setGeometry(260, 180, 236, 20);
  MakeLabel(BigPlace, "LabelForbidden", "名前に \\ / : * ? < > |   は使えません．")->setGeometry(260, 200, 236, 20);
  Command4 = MakeButton(BigPlace, "Command4", "決定", kNextColour);
  Command4->setGeometry(396, 270, 100, 40);

  Frame3 = MakeFrame(content, "Frame3", "作成するデータ名を入力");
  // Below the buttons of the automatic creation, beside the start buttons and
  // over none of them; the same place whichever way the start screen opened
  // (also afresh after an automatic creation).
  Frame3->setGeometry(270, 256, 380, 200);
  Frame3->setAutoFillBackground(true);  // it lies over the start buttons
  MakeLabel(Frame3, "LabelDataName", "データ名：")->setGeometry(16, 28, 90, 24);
  Text2 = new QLineEdit(Frame3);
  Text2->setObjectName("Text2");
  Text2->setGeometry(106, 28, 256, 24);
  MakeLabel(Frame3, "LabelDataNameExample", "例：湖陽市緑台")->setGeometry(106, 54, 256, 20);
  MakeLabel(Frame3, "LabelMeshWidth", "作成メッシュ幅(メートル)：")->setGeometry(16, 86, 200, 24);
  Combo1 = new QComboBox(Frame3);
  Combo1->setObjectName("Combo1");
  Combo1->setEditable(false);
  Combo1->setGeometry(216, 86, 80, 24);
  Command9 = MakeButton(Frame3, "Command9", "決定", kNextColour);
  Command9->setGeometry(150, 136, 100, 40);
  Command10 = MakeButton(Frame3, "Command10", "キャンセル", kBackColour);
  Command10->setGeometry(262, 136, 100, 40);

  connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
  connect(Menu_File_New, &QAction::triggered, this, [this] { Command1_Click(); });
  connect(Command3, &QPushButton::clicked, this, [this] { Command3_Click(); });
  connect(Menu_File_OpenD, &QAction::triggered, this, [this] { Menu_File_OpenD_Click(); });
  connect(Command6, &QPushButton::clicked, this, [this] { Command6_Click(); });
  connect(Menu_Help, &QAction::triggered, this, [this] { Command6_Click(); });
  connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
  connect(Menu_File_End, &QAction::triggered, this, [this] { Command2_Click(); });
  connect(Command4, &QPushButton::clicked, this, [this] { Command4_Click(); });
  connect(Command5, &QPushButton::clicked, this, [this] { Command5_Click(); });
  connect(Command13, &QPushButton::clicked, this, [this] { Command13_Click(); });
  connect(Command8, &QPushButton::clicked, this, [this] { Command8_Click(); });
  connect(Menu_File_AutoRun1, &QAction::triggered, this, [this] { Menu_File_AutoRun1_Click(); });
  connect(Command7, &QPushButton::clicked, this, [this] { Command7_Click(); });
  connect(Menu_File_AutoRun2, &QAction::triggered, this, [this] { Menu_File_AutoRun2_Click(); });
  connect(Command9, &QPushButton::clicked, this, [this] { Command9_Click(); });
  connect(Command10, &QPushButton::clicked, this, [this] { Command10_Click(); });
  connect(Command11, &QPushButton::clicked, this, [this] { Command11_Click(); });
  connect(Command12, &QPushButton::clicked, this, [this] { Command12_Click(); });
  // Drive1_Change and Dir1_Change are also called directly where a path was set but came out
  // unchanged.
  Drive1->Change = [this] { Drive1_Change(); };
  Dir1->Change = [this] { Dir1_Change(); };
  // Raised so Frame1 lies above the other content where they overlap.
  Frame1->raise();
  Present();
}

// Each load rescans the Data folder for data sets, rebuilds their menu entries, finds the
// extraction tool and simulator, and refills the mesh widths. It then either resumes the data set
// of StatusFilePath or starts plainly.
void Form1::Form_Load() {
  const fs::path& program = services_.programFolder.Path();
  store_.DataFolderList.clear();
  wizard::ScanDataFolders(program / "Data", store_.DataFolderList);
  // Entries from an earlier load are removed and deleted, keeping only the placeholder, so a
  // reload does not duplicate them.
  for (std::size_t i = 1; i < Menu_File_Others.size(); ++i) {
    Menu_File->removeAction(Menu_File_Others[i]);
    delete Menu_File_Others[i];
  }
  Menu_File_Others.resize(1);
  for (std::size_t i = 0; i < store_.DataFolderList.size(); ++i) {
    auto* entry = new QAction(Q(wizard::OtherDataCaption(store_.DataFolderList[i], program)), Menu_File);
    Menu_File->insertAction(othersEnd_, entry);
    // Example: with two data sets, entries 1 and 2 are added, and entry 2 opens DataFolderList[1]
    // through Menu_File_Others_Click.
    const int index = static_cast<int>(i) + 1;
    entry->setObjectName(QString("Menu_File_Others(%1)").arg(index));
    connect(entry, &QAction::triggered, this, [this, index] { Menu_File_Others_Click(index); });
    Menu_File_Others.push_back(entry);
  }
  Menu_File_Others[0]->setVisible(false);

  setWindowTitle(Q(step_frame::ProgramCaption()));
  ExtractionToolPath = wizard::ExtractionToolPath(program);
  std::error_code ec;
  // The error_code form turns a failed check into false instead of throwing; without the tool,
  // Present disables Command8 and its menu entry.
  bool haveTool = fs::is_regular_file(ExtractionToolPath, ec);
  view_.extractionTool = haveTool;
  SimulatorPath = wizard::SimulatorPath(program);

  view_.frame3 = false;
  Combo1->clear();
  // Widths 5 to 100 metres, 96 entries; since the combo is not editable, setCurrentText selects
  // the entry 10.
  for (int width = 5; width <= 100; ++width) Combo1->addItem(QString::number(width));
  Combo1->setCurrentText("10");

  Present();
  if (!store_.StatusFilePath.empty()) {
    Resume();
  } else {
    PlainStart();
  }
}

// The only place that copies view_ onto these widgets: handlers change view_ and then call this,
// so a state set on them by hand is replaced on the next call.
void Form1::Present() {
  Frame1->setVisible(view_.frame1);
  // Frame1 keeps its width and switches between the two heights, and BigPlace follows the same
  // flag.
  Frame1->resize(Frame1->width(), Twips(view_.frame1Large ? kFrame1Large : kFrame1Small));
  BigPlace->setVisible(view_.frame1Large);
  Option1[0]->setVisible(!view_.variantPlace);
  Option1[1]->setVisible(!view_.variantPlace);
  Option1[2]->setVisible(view_.variantPlace);
  Command5->setVisible(view_.command5);
  Label2->setText(Q(view_.savePlace));
  Frame2->setVisible(view_.frame2);
  Label1->setVisible(view_.label1);
  Label9->setVisible(view_.label9);
  Label10->setText(CaptionLines(Q(view_.status)));
  Label10->setVisible(view_.label10);
  Label12->setVisible(view_.label12);
  Command11->setVisible(view_.command11);
  Frame3->setVisible(view_.frame3);
  content_->setEnabled(!view_.waiting);
  menuBar_->setEnabled(!view_.waiting);
  Command8->setEnabled(view_.extractionTool);
  Menu_File_AutoRun1->setEnabled(view_.extractionTool);
  SetButtonColour(Command8, view_.extractionTool ? QColor(255, 192, 255) : QColor());
}

// Opens the data set named by StatusFilePath; on a problem it warns and falls back to PlainStart.
// Otherwise it shows a waiting text, then either replays the automatic creation from step 3 or
// opens the window of CurrentStep, and reports the result.
void Form1::Resume() {
  const wizard::DataSetOpening opened = wizard::OpenDataSet(store_, store_.StatusFilePath);
  platform::Tell(services_.prompter, opened.notes);
  if (opened.problem) {
    Warn(*opened.problem);
    PlainStart();
    return;
  }
  view_.frame1 = false;
  view_.frame2 = false;
  view_.label1 = false;
  view_.label10 = true;
  view_.label12 = false;
  // A set automatic-creation flag forces step 3, so the replay below always starts there.
  if (store_.AutoCreationFlag != store::kFalse) {
    store_.CurrentStep = 3;
    view_.status = "データを作成しています！　しばらくお待ちください。";
  } else {
    view_.status = "データを読み込んでいます！　しばらくお待ちください。";
  }
  Present();
  // Shown and given a yield before the long step so the waiting text is painted first.
  show();
  services_.Yield();
  bool replayed = false;
  if (store_.AutoCreationFlag != store::kFalse && store_.CurrentStep == 3) {
    replayed = RunReplay();
  } else if (store_.CurrentStep >= 2 && store_.CurrentStep <= 9) {
    // Returns once the chain of step windows it starts has closed.
    host_.OpenStep(store_.CurrentStep);
  }
  // The flag is cleared on both paths, so a later load does not replay again; only a finished
  // replay reports completion and offers Command11 when the simulator file exists.
  if (store_.AutoCreationFlag != store::kFalse && replayed) {
    store_.AutoCreationFlag = store::kFalse;
    view_.label10 = true;
    view_.status = "データ作成が完了しました！";
    std::error_code ec;
    view_.command11 = fs::is_regular_file(SimulatorPath, ec);
    Present();
    services_.Yield();
  } else {
    // A replay that stopped has said why; the data set stays as far as it got.
    store_.AutoCreationFlag = store::kFalse;
    view_.label10 = false;
    view_.command11 = false;
    Present();
  }
}

// Starts without a data set: clears the automatic-creation flag, hides every frame and message,
// and opens the help window over the start screen on the page of CurrentStep.
void Form1::PlainStart() {
  store_.AutoCreationFlag = store::kFalse;
  view_.frame1 = false;
  view_.frame2 = false;
  view_.label9 = false;
  view_.label1 = false;
  view_.label10 = false;
  view_.label12 = false;
  view_.command11 = false;
  Text2->clear();
  view_.frame3 = false;
  Present();
  host_.OpenHelp(this);
}

// Closing the start screen ends the whole program through the host, which closes every other
// window and calls the terminator.
void Form1::closeEvent(QCloseEvent* event) {
  event->accept();
  host_.End();
}

void Form1::Warn(const std::string& text, const std::string& title) {
  services_.prompter.MsgBox(text, MsgButtons::OK, MsgIcon::Exclamation, title);
}

// ------------------------------------------------------------ resume ----

void Form1::Command3_Click() { ResumeThroughDialog(false); }
void Form1::Menu_File_OpenD_Click() { ResumeThroughDialog(true); }

// The two notices differ only by a trailing full-width blank. When a file is chosen, the start
// screen restarts, and the fresh Form1's load resumes when StatusFilePath is set.
void Form1::ResumeThroughDialog(bool fromMenu) {
  services_.prompter.MsgBox(std::string("　作成したデータフォルダ内の　\r\n　データ作成状況.csv ファイルを　\r\n") +
                                (fromMenu ? "　選択して下さい。" : "　選択して下さい。　"),
                            MsgButtons::OK, MsgIcon::Information, "確認");
  if (varmodata::step_ui::ChooseDataFile(store_, services_.dialogs, 1, services_.programFolder.Path()) ==
      varmodata::step_ui::DialogOutcome::Chosen) {
    host_.RestartStartScreen();
  }
}

void Form1::Menu_File_Others_Click(int index) {
  // Entry 0 is the hidden placeholder, so only 1 to size-1 are valid; entry i stands for
  // DataFolderList[i - 1].
  if (index < 1 || index >= static_cast<int>(Menu_File_Others.size())) return;
  const common::Outcome ask = wizard::AskOpenOtherDataSet(Menu_File_Others[index]->text().toStdString());
  if (wizard::AnswerOpenOtherDataSet(store_, static_cast<std::size_t>(index - 1),
                                     platform::Ask(services_.prompter, *ask.Ask))) {
    host_.RestartStartScreen();
  }
}

void Form1::Command6_Click() {
  // Step 0 makes the help window print its page 0.
  store_.CurrentStep = 0;
  host_.OpenHelp(this);
}

void Form1::Command2_Click() { host_.End(); }

// ---------------------------------------------------------- new data ----

void Form1::Command1_Click() {
  // Shows the data-kind choice and makes the Data folder under the program folder if it is
  // missing; a failure only warns, and the choice stays open.
  view_.frame2 = true;
  view_.label9 = true;
  view_.label1 = true;
  Present();
  std::error_code ec;
  fs::path data = services_.programFolder.Path() / "Data";
  // is_directory is also false when Data is a file; create_directory then fails and the warning
  // shows the path and the error.
  if (!fs::is_directory(data, ec)) {
    fs::create_directory(data, ec);
    if (ec)
      Warn("Dataフォルダを作成できません！\r\n" + platform::PathText(data) + "\r\n" +
           platform::Sentence(platform::ErrorText(ec)));
  }
}

// Index of the checked data-kind option, or -1 when none is checked.
int Form1::DataKind() const {
  for (int k = 0; k < 4; ++k)
    if (Option2[k]->isChecked()) return k;
  return -1;
}

// Index 3 is not handled: the click returns with nothing asked. The option is checked before
// asking, so it stays checked after a Yes; any other reply hides Frame2 and Label9.
void Form1::Option2_Click(int index) {
  if (index == 3) return;
  const common::Outcome ask = wizard::AskNewDataKind(index);
  Option2[index]->setChecked(true);
  if (platform::Ask(services_.prompter, *ask.Ask) != common::Reply::Yes) {
    view_.frame2 = false;
    view_.label9 = false;
    Present();
    return;
  }
  // The initial state offers the Data folder or a chosen place and starts on the Data folder with
  // Command5 shown; the other kinds show only Option1[2].
  if (index == 0) {
    view_.variantPlace = false;
    Option1[0]->setChecked(true);
    Option1_Click(0);
  } else {
    view_.variantPlace = true;
    Option1[2]->setChecked(true);
    view_.command5 = true;
  }
  view_.frame1Large = false;
  view_.frame1 = true;
  Present();
  Frame1->raise();
}

// Index 0 keeps Frame1 small with Command5; index 1 asks for a place and enlarges Frame1, so
// BigPlace's picker and its own Command4 take over; index 2 only checks the option.
void Form1::Option1_Click(int index) {
  Option1[index]->setChecked(true);
  if (index == 0) {
    view_.command5 = true;
    view_.frame1Large = false;
    Present();
  } else if (index == 1) {
    services_.prompter.MsgBox("　データ作成場所を指定して下さい。", MsgButtons::OK, MsgIcon::Information, "確認");
    view_.command5 = false;
    view_.frame1Large = true;
    Present();
    fs::path data = services_.programFolder.Path() / "Data";
    // Dir1_Change is run directly when the Data folder cannot be set or Dir1 ends on it, so
    // BaseFolder and Label2 follow Dir1 in those cases too; Drive1 then shows the root of Dir1's
    // path.
    if (!Dir1->SetPath(data) || Dir1->Path() == data) Dir1_Change();
    Drive1->SetDrive(Dir1->Path().root_path());
  }
}

void Form1::Drive1_Change() {
  fs::path previous = Dir1->Path();
  // A drive that cannot be set leaves Dir1 where it was, after a notice; when Dir1's path comes
  // out unchanged, Dir1_Change runs directly.
  if (!Dir1->SetPath(Drive1->Drive())) {
    services_.prompter.MsgBox("選択したドライブが見つかりません!\r\n他のドライブを選択して下さい!", MsgButtons::OK,
                              MsgIcon::Exclamation, "注意!");
    return;
  }
  if (Dir1->Path() == previous) Dir1_Change();
}

void Form1::Dir1_Change() {
  fs::path folder = Dir1->Path();
  const fs::path& program = services_.programFolder.Path();
  // Choosing the program folder itself picks its Data folder instead. The comparison is case-blind
  // after lexical normalisation: with program folder /opt/Prog, choosing /OPT/prog gives
  // BaseFolder /opt/Prog/Data.
  if (Lower(platform::PathText(folder.lexically_normal())) == Lower(platform::PathText(program.lexically_normal()))) {
    folder = program / "Data";
  }
  store_.BaseFolder = folder;
  view_.savePlace = "保存先：" + platform::PathText(folder);
  Present();
}

void Form1::ClearNames() {
  store_.DataName.clear();
  store_.StateName.clear();
  Text1->clear();
}

void Form1::Command4_Click() {
  // The bare prefix in savePlace means no folder has been chosen, since Dir1_Change always adds
  // the path after it.
  if (view_.savePlace == "保存先：") {
    Warn("　保存先が指定されていません！　");
    ClearNames();
    return;
  }
  std::string name = wizard::TrimBlanks(Text1->text().toStdString());
  // An empty name skips the checks and goes to PlaceInitialState as it is; AskCreateInitialState
  // is told whether a name was typed.
  if (!name.empty()) {
    switch (wizard::CheckTypedDataName(name)) {
      case wizard::NameProblem::ForbiddenCharacter:
        Warn("　 \\ / : * ? < > |   は使えません！フォルダ名を入力し直して下さい。　");
        ClearNames();
        return;
      case wizard::NameProblem::NotAFolderName:
        Warn(
            "このデータ名はフォルダ名に使えません！フォルダ名を入力し直して下さい。\r\n"
            "「.」だけの名前、空白や「.」で終わる名前、\" や制御文字を含む名前は使えません。");
        ClearNames();
        return;
      case wizard::NameProblem::None:
        break;
    }
  }
  auto place = wizard::PlaceInitialState(store_.BaseFolder, name);
  if (!place) {
    Warn("このフォルダにはデータを作成できません！　保存先を指定し直して下さい。");
    ClearNames();
    return;
  }
  // The names are stored before asking; a refusal or failure below clears them again through
  // ClearNames.
  store_.StateName = std::string(common::StateKind::Initial);
  store_.DataName = place->DataName;
  const common::Outcome ask = wizard::AskCreateInitialState(*place, !name.empty());
  bool agreed = platform::Ask(services_.prompter, *ask.Ask) == common::Reply::Yes;
  if (agreed) {
    const common::Outcome overwrite = wizard::AskOverwriteFolder(place->StateFolder);
    // The overwrite question comes only when AskOverwriteFolder returns one, and a No there counts
    // as refusing the whole creation.
    if (overwrite.Ask) agreed = platform::Ask(services_.prompter, *overwrite.Ask) == common::Reply::Yes;
  }
  if (!agreed) {
    Warn("　保存先とデータ名を指定し直して下さい。　");
    // Resetting savePlace to its bare prefix makes the next Command4 warn until a folder is chosen
    // again.
    view_.savePlace = "保存先：";
    Present();
    ClearNames();
    return;
  }
  try {
    // The tables are cleared before the new state is created, so a failure in CreateInitialState
    // comes after they were cleared.
    store::ClearDataTables(store_);
    wizard::CreateInitialState(store_, place->BaseFolder, place->DataName, common::StateKind::Initial);
  } catch (const std::exception& e) {
    Warn(std::string("データフォルダを作成できません！\r\n") + platform::ExceptionText(e));
    ClearNames();
    return;
  }
  // Returns once the chain of step windows from step 2 has closed.
  host_.OpenStep(2);
}

void Form1::Command5_Click() {
  // Only two pairings act: Option1[0] with kind 0 makes a data set in the Data folder, and
  // Option1[2] with kind 1 or 2 makes a variant; any other pairing does nothing.
  int kind = DataKind();
  if (kind < 0 || kind == 3) {
    services_.prompter.MsgBox("  作成データを選択して下さい。　", MsgButtons::OK, MsgIcon::Information, "");
    return;
  }
  if (Option1[0]->isChecked() && kind == 0) {
    CreateInDataFolder();
  } else if (Option1[2]->isChecked() && kind != 0) {
    CreateVariant();
  }
}

void Form1::CreateInDataFolder() {
  // A No points the user to choosing a place by hand.
  if (platform::Ask(services_.prompter, *wizard::AskCreateInDataFolder().Ask) != common::Reply::Yes) {
    Warn("　作成場所を任意に指定 をクリックし、フォルダ指定を行って下さい。");
    return;
  }
  // The throwing overloads are used here, so a failed folder creation reaches the catch;
  // NextSampleName picks the data name within the Data folder.
  fs::path base = services_.programFolder.Path() / "Data";
  try {
    fs::create_directories(base);
    std::string name = wizard::NextSampleName(base);
    store::ClearDataTables(store_);
    wizard::CreateInitialState(store_, base, name, common::StateKind::Initial);
  } catch (const std::exception& e) {
    Warn(std::string("データフォルダを作成できません！\r\n") + platform::ExceptionText(e));
    return;
  }
  host_.OpenStep(2);
}

void Form1::CreateVariant() {
  // Kind 1 is checked or else kind 2, since Command5 lets only these two reach here.
  const std::string stateName = Option2[1]->isChecked() ? "耐火化" : "空地化";
  services_.prompter.MsgBox(
      "　作成した『初期状態』データフォルダ内の　\r\n　データ作成状況.csv ファイルを　\r\n　選択して下さい。　",
      MsgButtons::OK, MsgIcon::Information, "確認");
  // Cleared first so an earlier choice cannot pass the empty check below when the dialog leaves it
  // unset.
  store_.ChosenFilePath.clear();
  if (varmodata::step_ui::ChooseDataFile(store_, services_.dialogs, 2, services_.programFolder.Path()) !=
          varmodata::step_ui::DialogOutcome::Chosen ||
      store_.ChosenFilePath.empty()) {
    return;
  }
  wizard::VariantCheck check = wizard::ExamineVariantSource(store_.ChosenFilePath);
  if (!check.source) {
    Warn(check.error);
    return;
  }
  // Refusing to overwrite the variant's folder closes Frame1 and asks for the kind again, making
  // nothing.
  const common::Outcome overwrite = wizard::AskOverwriteFolder(wizard::VariantFolder(*check.source, stateName));
  if (overwrite.Ask && platform::Ask(services_.prompter, *overwrite.Ask) != common::Reply::Yes) {
    services_.prompter.MsgBox("  作成データを選択して下さい。　", MsgButtons::OK, MsgIcon::Information, "");
    view_.frame1 = false;
    Present();
    return;
  }
  try {
    store::ClearDataTables(store_);
    wizard::MakeVariantState(store_, *check.source, stateName);
  } catch (const std::exception& e) {
    Warn(std::string("データを作成できません！\r\n") + platform::ExceptionText(e));
    return;
  }
  // A variant starts at step 3, not at the background step 2 that a new initial state opens.
  host_.OpenStep(3);
}

// The close button hides both the place frame and the kind frame; the checked options stay as they
// were.
void Form1::Command13_Click() {
  view_.frame1 = false;
  view_.frame2 = false;
  Present();
}

}  // namespace varmodata
