// The simulator's main window.
#include "simulator/ui/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>
#include <QSignalBlocker>
#include <stdexcept>
#include <system_error>

#include "common/vb.h"
#include "data_change/ui/data_change_window.h"
#include "platform/files.h"
#include "simulator/condition_file.h"
#include "simulator/conditions.h"
#include "simulator/evacuee_movement.h"
#include "simulator/loader.h"
#include "simulator/main_layout.h"
#include "simulator/map_clicks.h"
#include "simulator/panel_state.h"
#include "simulator/results.h"
#include "simulator/snapshots.h"
#include "simulator/surface_canvas.h"
#include "simulator/ui/green_material_window.h"
#include "simulator/ui/overview_window.h"

#ifndef VARMO_VERSION_MAJOR
#define VARMO_VERSION_MAJOR 1
#define VARMO_VERSION_MINOR 0
#define VARMO_VERSION_PATCH 0
#endif

namespace varmo {

namespace {

namespace fs = std::filesystem;
using simulator::kTrue;

// Window decorations added to the client size when the window system reports none.
constexpr int kDecorationWidth = 8;
constexpr int kDecorationHeight = 38;

QString Q(const std::string& s) { return QString::fromStdString(s); }

void SetItems(QComboBox* combo, const std::vector<std::string>& items) {
  bool same = combo->count() == static_cast<int>(items.size());
  for (int k = 0; same && k < combo->count(); ++k) same = combo->itemText(k) == Q(items[static_cast<std::size_t>(k)]);
  if (same) return;
  combo->clear();
  for (const auto& item : items) combo->addItem(Q(item));
}

void SelectText(QComboBox* combo, const QString& text) {
  const int index = combo->findText(text);
  if (index >= 0) combo->setCurrentIndex(index);
}

QPushButton* MakeCommand(QWidget* parent, const char* name, const char* caption, int w) {
  auto* b = new QPushButton(QString::fromUtf8(caption), parent);
  b->setObjectName(name);
  b->resize(w, simulator::kButtonHeight);
  return b;
}

QAction* MakeItem(QMenu* menu, const char* name, const char* caption, bool checkable = false) {
  QAction* a = menu->addAction(QString::fromUtf8(caption));
  a->setObjectName(name);
  a->setCheckable(checkable);
  return a;
}

std::string Version() {
  return std::to_string(VARMO_VERSION_MAJOR) + "." + std::to_string(VARMO_VERSION_MINOR) + ".0." +
         std::to_string(VARMO_VERSION_PATCH);
}

// Holds back a surface's change notices while a whole layer is drawn, and
// gives one notice at the end: the box repaints once instead of once per shape.
class OneNotice {
 public:
  explicit OneNotice(platform::DrawingSurface& surface) : surface_(surface), changed_(std::move(surface.Changed)) {
    surface_.Changed = nullptr;
  }
  ~OneNotice() {
    surface_.Changed = std::move(changed_);
    if (surface_.Changed) surface_.Changed();
  }
  OneNotice(const OneNotice&) = delete;
  OneNotice& operator=(const OneNotice&) = delete;

 private:
  platform::DrawingSurface& surface_;
  std::function<void()> changed_;
};

}  // namespace

Form1::Form1(simulator::Model& model, platform::Services services, QWidget* parent)
    : QMainWindow(parent), model_(model), services_(services) {
  setObjectName("Form1");
  auto* central = new QWidget(this);
  central->setObjectName("Form1Client");
  setCentralWidget(central);

  mapPanel_ = std::make_unique<MapViewPanel>(central);
  Map = mapPanel_.get();
  Frame1 = new LegendPanel(central);
  Frame7 = new CellDataPanel(central);
  Frame9 = new IgnitionLegendPanel(central);
  Frame2 = new StatePanel(central);
  Frame3 = new BackgroundPanel(central);
  Frame4 = new TreesPanel(central);
  Frame5 = new ConditionsPanel(central);
  Frame8 = new EvacuationPanel(central);
  Command1 = MakeCommand(central, "Command1", "開始", simulator::kButtonWidth);
  Command2 = MakeCommand(central, "Command2", "終了", simulator::kButtonWidth);
  Command3 = MakeCommand(central, "Command3", "一時停止", simulator::kButtonWidth);
  Command4 = MakeCommand(central, "Command4", "はじめから", simulator::kButtonWidth);
  Command5 = MakeCommand(central, "Command5", "全体図表示", simulator::kButtonWidth);
  Command6 = MakeCommand(central, "Command6", "メッシュ表示", simulator::kButtonWidth);
  Command11 = MakeCommand(central, "Command11", "データ変更", simulator::kButtonWidth);
  Command13 = MakeCommand(central, "Command13", "熱影響距離計算を行うメッシュ設定", simulator::kWideButtonWidth);
  Frame6 = new ProgressPanel(central);
  // The progress frame lies over the two buttons above the view switches; it
  // shows only during a run, opaque and on top.
  Frame6->setAutoFillBackground(true);
  Frame11 = new HeatDistancePanel(central);
  Label7 = new QLabel(central);
  Label7->setObjectName("Label7");
  Label7->setText(Q(simulator::NoDataNotice()));
  Label7->setAlignment(Qt::AlignCenter);
  Label7->setFrameShape(QFrame::Box);
  Label7->setStyleSheet("QLabel { background: rgb(255,255,225); color: rgb(192,0,0); font-size: 14pt; }");
  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  Timer2 = new QTimer(this);
  Timer2->setObjectName("Timer2");
  Timer2->setInterval(1000);

  BuildMenus();

  // Legend swatches and the condition lists.
  static const common::Rgb kLegend[11] = {common::ClassColour::A,
                                          common::ClassColour::L,
                                          common::ClassColour::M,
                                          common::ClassColour::B,
                                          {255, 255, 255},
                                          {255, 0, 0},
                                          {95, 235, 235},
                                          {255, 100, 30},
                                          {0, 128, 0},
                                          {0, 0, 255},
                                          {255, 0, 0}};
  for (int k = 0; k < 11; ++k) Frame1->Shape1[static_cast<std::size_t>(k)]->SetColour(kLegend[k]);
  SetItems(Frame5->Combo1, simulator::WindDirectionItems());
  SetItems(Frame5->Combo2, simulator::WindSpeedItems());
  SetItems(Frame5->Combo3, simulator::UnitTimeItems());
  SetItems(Frame5->Combo4, simulator::EndTimeItems());
  SetItems(Frame8->Combo8, simulator::EvacuationSpeedItems());

  // The time display and the per-minute distances are on when the window opens.
  model_.ShowIgnitionTime = true;
  model_.ShowHeatPerMinute = true;
  model_.ShowHeatMaximum = false;

  Wire();
  InstallRunHooks();
  setMinimumSize(simulator::kMinWindowWidth - kDecorationWidth, simulator::kMinWindowHeight - kDecorationHeight);
  resize(simulator::kMinWindowWidth - kDecorationWidth, simulator::kMinWindowHeight - kDecorationHeight);
  LayoutControls();
  CenterOnMonitor(1);
  // A close asked for by the session (log-out, shutdown) is allowed.
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    connect(app, &QGuiApplication::commitDataRequest, this, [this] { closeAllowed_ = true; });
  Present();
}

Form1::~Form1() = default;

// ---------------------------------------------------------------------------
// Run control

void Form1::InstallRunHooks() {
  engine_ = simulator::FireEngine([this](const std::string& error) {
    services_.prompter.MsgBox("　計算結果を保存できません！　\r\n　" + error, platform::MsgButtons::OK,
                              platform::MsgIcon::Exclamation, "注意！");
  });
  simulator::FireMinuteHooks hooks;
  simulator::InstallFireHooks(hooks, engine_);
  simulator::InstallEvacuationHooks(hooks);
  using simulator::MinuteListeners;
  hooks.DisplayMinute.Add(MinuteListeners::kDisplaySlot, "window display",
                          [this](simulator::Model&) { DisplayMinute(); });
  hooks.DisplayMinute.Add(MinuteListeners::kSnapshotSlot, "window snapshot", [this](simulator::Model& m) {
    // The first display of a run is that of minute 0.
    if (m.ElapsedMinutes == 0) snapshotFailureShown_ = false;
    if (m.SaveImages) SaveSnapshot(m.ElapsedMinutes);
  });
  hooks.RefreshMap.Add(MinuteListeners::kDisplaySlot, "window", [this](simulator::Model&) { RepaintPictures(); });
  hooks.Redraw.Add(MinuteListeners::kDisplaySlot, "window", [this](simulator::Model&) {
    Present();
    DrawPicture();
  });
  hooks.EvacueeResults.Add(MinuteListeners::kDisplaySlot, "window",
                           [this](simulator::Model&) { ShowEvacueeResults(); });
  hooks.EndSnapshot.Add(MinuteListeners::kSnapshotSlot, "window", [this](simulator::Model&) { SaveEndSnapshot(); });
  run_ = std::make_unique<simulator::RunControl>(model_, services_.prompter, std::move(hooks),
                                                 [this](simulator::Model& m) {
                                                   if (m.StatusFilePath.empty()) return false;
                                                   LoadDataFolder(m.StatusFilePath);
                                                   services_.Yield();
                                                   return display_ == Display::Data;
                                                 });
}

void Form1::SyncTimers() {
  if (simulator::RunTimerOn(model_)) {
    // Setting the interval of a running timer restarts it: only a new interval is set.
    if (Timer1->interval() != model_.RunTimerInterval) Timer1->setInterval(model_.RunTimerInterval);
    if (!Timer1->isActive()) Timer1->start();
  } else {
    Timer1->stop();
  }
  if (simulator::CountdownTimerOn(model_)) {
    if (!Timer2->isActive()) Timer2->start(1000);
  } else {
    Timer2->stop();
  }
}

void Form1::DisplayMinute() {
  Present();
  DrawPicture(true);
}

void Form1::Command1_Click() {
  if (display_ != Display::Data) return;
  run_->PressStart();
  Present();
  SyncTimers();
}

void Form1::Command3_Click() {
  run_->PressPause();
  Present();
  SyncTimers();
}

void Form1::Command12_Click() {
  run_->StopRepeat();
  Present();
  SyncTimers();
}

void Form1::Menu_Sim_Repeat_Click() {
  run_->ToggleRepeat();
  Present();
}

void Form1::Timer1_Timer() {
  // A box shown inside a tick (a result file that cannot be written) runs the
  // event loop, where the timers go on firing: those ticks wait for this one.
  if (ticking_) return;
  const simulator::RunPhase before = model_.Phase;
  ticking_ = true;
  run_->Tick();
  ticking_ = false;
  // The end of a run changes the buttons; the displays present themselves.
  if (model_.Phase != before) Present();
  SyncTimers();
}

void Form1::Timer2_Timer() {
  if (ticking_) return;
  ticking_ = true;
  run_->CountdownTick();
  ticking_ = false;
  Present();
  SyncTimers();
}

void Form1::Option3_Click(int index) {
  if (display_ != Display::Data) return;
  model_.TreesChosen = index == 1;
  platform::PictureBox* p = Frame4->Picture4;
  p->Surface().SetAutoRedraw(true);
  p->Surface().Cls();
  if (index == 1) {
    // A small tree: a trunk and a round green crown.
    p->Surface().Box(27, 22, 33, 34, {120, 72, 24}, true);
    p->Surface().SetFillStyle(platform::FillStyle::Solid);
    p->Surface().SetFillColor({0, 128, 0});
    p->Surface().Circle(30, 14, 11, {0, 128, 0});
    p->Surface().SetFillStyle(platform::FillStyle::Transparent);
  }
  p->Surface().SetAutoRedraw(false);
  p->Refresh();
  std::int64_t trees = 0;
  if (index == 1)
    for (std::size_t k = 1; k < model_.TreeArea.size(); ++k)
      if (!(k < model_.TreeClass.size() && model_.TreeClass[k] == "N")) trees += model_.TreeArea[k];  // "N": unused
  model_.GreenShareArea = trees;
  Present();
  if (index == 1) {
    if (!form4_) {
      form4_ = std::make_unique<Form4>(model_, services_.prompter, this);
      form4_->Confirmed = [this] {
        Present();
        DrawPicture();
      };
    }
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (screen) form4_->move(screen->geometry().center() - form4_->rect().center());
    form4_->show();
    form4_->raise();
  }
  DrawPicture();
}

void Form1::BuildMenus() {
  Menu_File = menuBar()->addMenu("ファイル");
  Menu_File->setObjectName("Menu_File");
  Menu_File_Open = MakeItem(Menu_File, "Menu_File_Open", "任意のフォルダにあるデータを開く(&O)...");
  Menu_File_Open->setShortcut(QKeySequence("Ctrl+O"));
  Menu_File->addSeparator();
  Menu_File_Others.push_back(MakeItem(Menu_File, "Menu_File_Others(0)", "other data"));
  Menu_File_Others[0]->setVisible(false);

  Menu_Edit = menuBar()->addMenu("編集");
  Menu_Edit->setObjectName("Menu_Edit");
  Menu_Edit_Reset = MakeItem(Menu_Edit, "Menu_Edit_Reset", "はじめに戻る(&R)");
  Menu_Edit_Reset->setShortcut(QKeySequence("Ctrl+R"));
  Menu_Edit->addSeparator();
  Menu_Edit_FConfigSave = MakeItem(Menu_Edit, "Menu_Edit_FConfigSave", "シミュレーション条件ファイルを保存(&S)");
  Menu_Edit_FConfigSave->setShortcut(QKeySequence("Ctrl+S"));
  Menu_Edit_FConfigRead = MakeItem(Menu_Edit, "Menu_Edit_FConfigRead", "シミュレーション条件ファイルを読み込む...");

  Menu_Show = menuBar()->addMenu("表示");
  Menu_Show->setObjectName("Menu_Show");
  Menu_Show_FTime = MakeItem(Menu_Show, "Menu_Show_FTime", "時間別の延焼表示を行う", true);
  Menu_Show_AllArea = MakeItem(Menu_Show, "Menu_Show_AllArea", "全体図を別窓で表示", true);
  Menu_Show_AllArea->setChecked(true);
  Menu_Show->addSeparator();
  Menu_Show_CL_Time = MakeItem(Menu_Show, "Menu_Show_CL_Time", "時間毎の熱量影響距離表示を行う", true);
  Menu_Show_CL_Total = MakeItem(Menu_Show, "Menu_Show_CL_Total", "最大値の熱量影響距離表示を行う", true);

  Menu_Check = menuBar()->addMenu("延焼判定の設定");
  Menu_Check->setObjectName("Menu_Check");
  static const char* kCC[5] = {"速度式のみ", "速度式＋限界距離", "速度式＋受熱量", "速度式＋(限界距離　または 受熱量)",
                               "速度式＋(限界距離　かつ　受熱量)"};
  for (int k = 0; k < 5; ++k)
    Menu_CC[static_cast<std::size_t>(k)] =
        MakeItem(Menu_Check, QString("Menu_CC(%1)").arg(k).toUtf8().constData(), kCC[k], true);
  Menu_Check2 = menuBar()->addMenu("受熱量判定の設定");
  Menu_Check2->setObjectName("Menu_Check2");
  static const char* kCC2[2] = {"従来通り", "風横時火炎面高さ2/3"};
  for (int k = 0; k < 2; ++k)
    Menu_CC2[static_cast<std::size_t>(k)] =
        MakeItem(Menu_Check2, QString("Menu_CC2(%1)").arg(k).toUtf8().constData(), kCC2[k], true);
  Menu_Check3 = menuBar()->addMenu("緑地延焼判定の設定");
  Menu_Check3->setObjectName("Menu_Check3");
  static const char* kCC3[2] = {"従来通り", "緑地への延焼判定を行う"};
  for (int k = 0; k < 2; ++k)
    Menu_CC3[static_cast<std::size_t>(k)] =
        MakeItem(Menu_Check3, QString("Menu_CC3(%1)").arg(k).toUtf8().constData(), kCC3[k], true);
  Menu_Check4 = menuBar()->addMenu("シミュレーション設定");
  Menu_Check4->setObjectName("Menu_Check4");
  static const char* kCC4[3] = {"火災シミュレーションのみ", "火災＋避難(任意)シミュレーション",
                                "火災＋避難(全体)シミュレーション"};
  for (int k = 0; k < 3; ++k)
    Menu_CC4[static_cast<std::size_t>(k)] =
        MakeItem(Menu_Check4, QString("Menu_CC4(%1)").arg(k).toUtf8().constData(), kCC4[k], true);
  Menu_Check4->addSeparator();
  static const char* kSpeed[3] = {"実行速度：高速", "実行速度：通常(1分=１秒)", "実行速度：実時間(1分=1分)"};
  for (int k = 0; k < 3; ++k)
    Menu_SimSpeed[static_cast<std::size_t>(k)] =
        MakeItem(Menu_Check4, QString("Menu_SimSpeed(%1)").arg(k).toUtf8().constData(), kSpeed[k], true);
  Menu_Check4->addSeparator();
  Menu_Sim_Repeat = MakeItem(Menu_Check4, "Menu_Sim_Repeat", "シミュレーションをリピート実行する", true);
}

void Form1::Wire() {
  connect(Menu_File_Open, &QAction::triggered, this, [this] { Menu_File_Open_Click(); });
  connect(Menu_Edit_Reset, &QAction::triggered, this, [this] { Menu_Edit_Reset_Click(); });
  connect(Menu_Edit_FConfigSave, &QAction::triggered, this, [this] {
    simulator::SaveConditionFileCommand(model_, services_.prompter);
    Present();
  });
  connect(Menu_Edit_FConfigRead, &QAction::triggered, this, [this] {
    simulator::ReadConditionFileCommand(model_, services_.dialogs, services_.prompter, services_.programFolder.Path());
    // The overview window goes; it shows the conditions read when it is opened again.
    if (form2_ && form2_->isVisible()) {
      form2_->hide();
      if (Menu_Show_AllArea->isChecked()) overviewShown_ = false;
    }
    Present();
    DrawPicture();
  });
  connect(Menu_Show_FTime, &QAction::triggered, this, [this] { Menu_Show_FTime_Click(); });
  connect(Menu_Show_AllArea, &QAction::triggered, this, [this] { Menu_Show_AllArea_Click(); });
  connect(Menu_Show_CL_Time, &QAction::triggered, this, [this] { Menu_Show_CL_Click(0); });
  connect(Menu_Show_CL_Total, &QAction::triggered, this, [this] { Menu_Show_CL_Click(1); });
  for (int k = 0; k < 5; ++k)
    connect(Menu_CC[static_cast<std::size_t>(k)], &QAction::triggered, this, [this, k] {
      simulator::ChooseSpreadJudgement(model_, static_cast<std::int16_t>(k));
      Present();
    });
  for (int k = 0; k < 2; ++k) {
    connect(Menu_CC2[static_cast<std::size_t>(k)], &QAction::triggered, this, [this, k] {
      model_.ReceivedHeatRule = static_cast<std::int16_t>(k);
      Present();
    });
    connect(Menu_CC3[static_cast<std::size_t>(k)], &QAction::triggered, this, [this, k] {
      model_.GreenSpreadRule = static_cast<std::int16_t>(k);
      Present();
    });
  }
  for (int k = 0; k < 3; ++k)
    connect(Menu_SimSpeed[static_cast<std::size_t>(k)], &QAction::triggered, this, [this, k] {
      model_.RunSpeed = static_cast<std::int16_t>(k);
      Present();
    });
  // The simulation type and repeat runs belong to the run and evacuation
  // controls; until they are wired the items show the model's state.
  evacuation_ = std::make_unique<EvacuationView>(model_, services_.prompter, *Frame8, [this] {
    RepaintPictures();
    Present();
  });
  for (std::size_t k = 0; k < Menu_CC4.size(); ++k)
    connect(Menu_CC4[k], &QAction::triggered, this, [this, k] {
      if (evacuation_->Editor().ChooseSimulationType(static_cast<std::int16_t>(k))) DrawPicture();
      Present();
    });
  connect(Menu_Sim_Repeat, &QAction::triggered, this, [this] { Menu_Sim_Repeat_Click(); });
  connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
  connect(Command3, &QPushButton::clicked, this, [this] { Command3_Click(); });
  connect(Command11, &QPushButton::clicked, this, [this] { Command11_Click(); });
  connect(Map->Command12, &QPushButton::clicked, this, [this] { Command12_Click(); });
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1_Timer(); });
  connect(Timer2, &QTimer::timeout, this, [this] { Timer2_Timer(); });
  for (int k = 0; k < 2; ++k)
    connect(Frame4->Option3[static_cast<std::size_t>(k)], &QRadioButton::clicked, this,
            [this, k] { Option3_Click(k); });

  connect(Frame2->Combo11, &QComboBox::activated, this, [this] { Combo11_Click(); });
  connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
  connect(Command4, &QPushButton::clicked, this, [this] { Command4_Click(); });
  connect(Command5, &QPushButton::clicked, this, [this] { Command5_Click(); });
  connect(Command6, &QPushButton::clicked, this, [this] { Command6_Click(); });
  connect(Command13, &QPushButton::clicked, this, [this] { Command13_Click(); });
  for (int k = 0; k < 2; ++k)
    connect(Frame3->Option2[static_cast<std::size_t>(k)], &QRadioButton::clicked, this,
            [this, k] { Option2_Click(k); });

  // Conditions frame: each choice goes to the condition logic.
  ConditionsPanel* c = Frame5;
  connect(c->Combo1, &QComboBox::activated, this, [this, c] {
    simulator::ChooseWindDirection(model_, c->Combo1->currentText().toStdString());
    Present();
  });
  connect(c->Combo2, &QComboBox::activated, this, [this, c] {
    simulator::ChooseWindSpeed(model_, static_cast<std::int16_t>(c->Combo2->currentText().toInt()));
    Present();
  });
  // A new unit or end time resets the change points: in the time-varying mode
  // the user is warned first, and Cancel keeps the former value.
  auto timeBox = [this, c](QComboBox* box, bool endTime) {
    if (simulator::ConfirmTimeBoxFocus(model_, services_.prompter, endTime)) {
      if (endTime)
        simulator::ChooseEndTime(model_, box->currentText().toStdString());
      else
        simulator::ChooseUnitTime(model_, box->currentText().toStdString());
    } else {
      c->Combo5->setFocus();
    }
    Present();
  };
  connect(c->Combo3, &QComboBox::activated, this, [timeBox, c] { timeBox(c->Combo3, false); });
  connect(c->Combo4, &QComboBox::activated, this, [timeBox, c] { timeBox(c->Combo4, true); });
  connect(c->Check2[0], &QCheckBox::clicked, this, [this](bool on) { model_.SaveResults = on; });
  connect(c->Check2[1], &QCheckBox::clicked, this, [this](bool on) { model_.SaveImages = on; });
  connect(c->Check3, &QCheckBox::clicked, this, [this] {
    simulator::PressTimeVaryingBox(model_, services_.prompter, false);
    Present();
    Map->Picture1->Refresh();
  });
  connect(c->Combo5, &QComboBox::activated, this, [this, c] {
    simulator::ChooseChangeTime(model_, c->Combo5->currentText().toInt());
    Present();
    RepaintPictures();
  });
  connect(c->Combo6, &QComboBox::activated, this, [this, c] {
    simulator::ChooseConditionItem(model_, c->Combo6->currentIndex());
    Present();
    RepaintPictures();
  });
  connect(c->Command7, &QPushButton::clicked, this, [this] {
    simulator::ApplyConditionChange(model_, services_.prompter);
    Present();
  });
  connect(c->Command8, &QPushButton::clicked, this, [this] {
    simulator::DeleteConditionChange(model_, services_.prompter);
    Present();
  });

  connect(Map->HScroll1, &QScrollBar::valueChanged, this, [this] { HScroll1_Change(); });
  connect(Map->VScroll1, &QScrollBar::valueChanged, this, [this] { VScroll1_Change(); });
  Map->Picture1->MouseDown = [this](const platform::MouseArgs& a) { Picture1_MouseDown(a); };
  Map->Picture1->MouseMove = [this](const platform::MouseArgs& a) { Picture1_MouseMove(a); };
  Map->Picture1->MouseUp = [this](const platform::MouseArgs& a) { Picture1_MouseUp(a); };
  Map->Picture1->Paint = [this] { PaintMap(); };
  Map->Picture3->MouseDown = [this](const platform::MouseArgs& a) { Picture3_MouseDown(a); };
  Map->Picture3->Paint = [this] { PaintOverview(*Map->Picture3, simulator::MapPicture::InlineOverview); };
}

// ---------------------------------------------------------------------------
// Start-up, loading and the commands that choose a folder

void Form1::Startup(const std::string& commandLine) {
  model_.DataFolderList = simulator::ScanDataFolders(services_.programFolder.Path());
  for (std::size_t k = 1; k < Menu_File_Others.size(); ++k) {
    Menu_File->removeAction(Menu_File_Others[k]);
    delete Menu_File_Others[k];
  }
  Menu_File_Others.resize(1);
  for (std::size_t k = 0; k < model_.DataFolderList.size(); ++k) {
    const QString name = QString::fromStdString(platform::PathText(model_.DataFolderList[k].filename()));
    QAction* item = Menu_File->addAction(name);
    item->setObjectName(QString("Menu_File_Others(%1)").arg(k + 1));
    const int index = static_cast<int>(k) + 1;
    connect(item, &QAction::triggered, this, [this, index] { Menu_File_Others_Click(index); });
    Menu_File_Others.push_back(item);
  }
  const fs::path status = simulator::StartupStatusFilePath(commandLine, services_.programFolder.Path());
  model_.StateFolder.clear();
  show();
  LoadDataFolder(status);
}

void Form1::LoadDataFolder(const fs::path& statusFile) {
  loading_ = true;
  setWindowTitle("");
  // What the stored image was drawn with belongs to the outlines loaded before.
  storedView_ = {};
  const simulator::LoadResult result = simulator::LoadDataFolder(model_, statusFile, services_.prompter);
  bool ok = result.Succeeded();
  if (ok) {
    try {
      storedView_ = {};
      Map->Picture1->Surface().SetAutoRedraw(true);
      Map->Picture1->Surface().LoadPicture(model_.BackgroundPath);
    } catch (const std::exception& e) {
      services_.prompter.MsgBox(std::string("　背景画像を読み込めません！　\r\n　") + e.what(),
                                platform::MsgButtons::OK, platform::MsgIcon::Exclamation, "注意！");
      ok = false;
    }
  }
  if (ok) {
    selection_ = simulator::MapSelection{};
    Map->Picture1->move(0, 0);
    const simulator::OverviewFit fit = simulator::InlineOverviewFit(
        Map->Picture1->PictureWidth(), Map->Picture1->PictureHeight(), Map->Picture2->width(), Map->Picture2->height());
    model_.OverviewScale = fit.scale;
    Map->Picture3->Surface().SetAutoRedraw(true);
    Map->Picture3->Surface().SetPictureSize(std::max(fit.w, 1), std::max(fit.h, 1));
    Map->Picture3->Surface().Cls();
    if (model_.RepeatRun != kTrue) {
      overviewShown_ = false;
      Map->Picture3->hide();
      if (form2_) form2_->hide();
    }
    display_ = Display::Data;
    loading_ = false;
    evacuation_->ResetAfterLoad();
    LayoutControls();
    DrawPicture();
  } else {
    display_ = Display::NoData;
  }
  loading_ = false;
  Present();
  // A reload ends a run under way: its timers stop with it.
  SyncTimers();
}

void Form1::Menu_File_Open_Click() {
  simulator::ShowOpenDataHint(services_.prompter);
  const auto chosen =
      simulator::ChooseStatusFile(services_.dialogs, services_.prompter, services_.programFolder.Path());
  if (!chosen) {
    // Cancelled: the data stays in memory but is not shown.
    display_ = Display::Reduced;
    Present();
    return;
  }
  LoadDataFolder(*chosen);
}

void Form1::Menu_File_Others_Click(int k) {
  if (k < 1 || k >= static_cast<int>(Menu_File_Others.size()) || k > static_cast<int>(model_.DataFolderList.size()))
    return;
  if (!simulator::ConfirmOtherData(services_.prompter,
                                   Menu_File_Others[static_cast<std::size_t>(k)]->text().toStdString()))
    return;
  LoadDataFolder(simulator::InitialStatusFilePath(model_.DataFolderList[static_cast<std::size_t>(k - 1)]));
}

void Form1::Menu_Edit_Reset_Click() {
  if (model_.StatusFilePath.empty()) return;
  LoadDataFolder(model_.StatusFilePath);
}

void Form1::Command11_Click() {
  if (model_.StateFolder.empty()) return;
  services_.navigator.ShowModal(
      "Form5", [this] { return MakeDataChangeWindow(); }, this);
}

std::unique_ptr<QWidget> Form1::MakeDataChangeWindow() {
  DataChangeHooks hooks;
  hooks.drawPicture = [this] { DrawPicture(); };
  hooks.reload = [this] { Menu_Edit_Reset_Click(); };
  return std::make_unique<Form5>(model_, services_, std::move(hooks), this);
}

void Form1::Combo11_Click() {
  // A load in progress (empty caption) ignores the list.
  if (loading_ || windowTitle().isEmpty()) return;
  const std::string chosen = Frame2->Combo11->currentText().toStdString();
  const fs::path status = simulator::StateStatusFilePath(model_, chosen);
  if (status.empty()) return;
  LoadDataFolder(status);
}

void Form1::Command2_Click() {
  simulator::DeleteRunFiles(model_);
  closeAllowed_ = true;
  if (form2_) form2_->hide();
  close();
  services_.navigator.Quit();
}

void Form1::closeEvent(QCloseEvent* event) {
  simulator::DeleteRunFiles(model_);
  // The close box leaves the program running; only "終了" and the session end it.
  if (closeAllowed_) {
    if (form2_) form2_->hide();
    event->accept();
  } else {
    event->ignore();
  }
}

void Form1::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  if (loading_ || isMinimized() || windowTitle().isEmpty()) return;
  LayoutControls();
}

// ---------------------------------------------------------------------------
// Layout

void Form1::LayoutControls() {
  const QRect frame = frameGeometry();
  int W = width() + kDecorationWidth;
  int H = height() + kDecorationHeight;
  if (frame.width() > width() || frame.height() > height()) {
    W = frame.width();
    H = frame.height();
  }
  std::map<std::string, simulator::LayoutSize> sizes;
  const std::vector<QWidget*> controls{Command1,  Command2, Command3, Command4, Command5,      Command6,     Command11,
                                       Command13, Frame1,   Frame2,   Frame3,   Frame4,        Frame5,       Frame6,
                                       Frame7,    Frame8,   Frame9,   Frame11,  Map->VScroll1, Map->HScroll1};
  for (QWidget* w : controls) sizes[w->objectName().toStdString()] = {w->width(), w->height()};
  const auto placed = simulator::LayoutControls(W, H, sizes);
  for (QWidget* w : controls) {
    const auto& r = placed.at(w->objectName().toStdString());
    w->setGeometry(r.x, r.y, r.w, r.h);
  }
  const auto& view = placed.at("Picture2");
  Map->Picture2->setGeometry(view.x, view.y, view.w, view.h);
  Label7->setGeometry(view.x, view.y, view.w, view.h);
  // The scroll bars start over at the top left corner.
  const int hMax = simulator::ScrollMaximum(Map->Picture1->PictureWidth(), view.w);
  const int vMax = simulator::ScrollMaximum(Map->Picture1->PictureHeight(), view.h);
  Map->HScroll1->setRange(0, hMax);
  Map->VScroll1->setRange(0, vMax);
  Map->HScroll1->setPageStep(200);
  Map->VScroll1->setPageStep(200);
  Map->HScroll1->setValue(0);
  Map->VScroll1->setValue(0);
  Map->Picture1->move(0, 0);
  PlaceOverviewFrames();
  Map->Frame10->move((view.w - Map->Frame10->width()) / 2, (view.h - Map->Frame10->height()) / 2);
}

void Form1::PlaceOverviewFrames() {
  const int W = Map->Picture1->PictureWidth();
  const int H = Map->Picture1->PictureHeight();
  const int VW = Map->Picture2->width();
  const int VH = Map->Picture2->height();
  const auto inlineFrame =
      simulator::OverviewFrame(Map->Picture3->PictureWidth(), Map->Picture3->PictureHeight(), VW, VH, W, H,
                               Map->HScroll1->value(), Map->VScroll1->value(), model_.OverviewScale);
  const int b = Map->Picture3->BorderWidth();
  Map->Shape2->setGeometry(inlineFrame.x + b, inlineFrame.y + b, inlineFrame.w, inlineFrame.h);
  if (form2_) {
    platform::PictureBox* p = form2_->Picture2;
    const auto r = simulator::OverviewFrame(p->PictureWidth(), p->PictureHeight(), VW, VH, W, H, Map->HScroll1->value(),
                                            Map->VScroll1->value(), model_.OverviewWindowScale);
    form2_->Shape2->setGeometry(r.x, r.y, r.w, r.h);
  }
}

void Form1::CenterOnMonitor(int which) {
  QWidget* w = which == 2 ? static_cast<QWidget*>(form2_.get()) : static_cast<QWidget*>(this);
  if (!w) return;
  QScreen* s = screen();
  if (!s) s = QGuiApplication::primaryScreen();
  if (s) {
    const QRect r = s->geometry();
    const QSize size = w->frameGeometry().size();
    w->move(r.right() - r.width() / 2 - size.width() / 2, r.bottom() - r.height() / 2 - size.height() / 2);
  }
  if (which == 2) w->show();
}

// ---------------------------------------------------------------------------
// Drawing

void Form1::DrawPicture(bool changesOnly) {
  if (model_.RedrawEnabled != kTrue || display_ != Display::Data) return;
  platform::PictureBox* p = Map->Picture1;
  try {
    p->Surface().SetAutoRedraw(true);
    bool drawn = false;
    if (changesOnly) {
      // A displayed minute of a run: only the pieces of the map that hold a
      // building whose fire state changed are drawn again, each from the
      // background up with every shape that reaches into it, and put into
      // the stored image.
      // The fire engine names the buildings it changed since the last
      // displayed minute; only their looks need computing.
      const bool known = engine_.TakeChangedBuildings(changedBuildings_);
      if (const auto areas = simulator::ChangedBuildingAreas(model_, p->PictureWidth(), p->PictureHeight(), storedView_,
                                                             known ? &changedBuildings_ : nullptr)) {
        if (!areas->empty()) RedrawPieces(*areas);
        drawn = true;
        ++partialRedraws_;
      }
    }
    if (!drawn) {
      storedView_ = {};
      const OneNotice notice(p->Surface());
      p->Surface().Cls();
      // One painter for the thousands of shapes of a full redraw.
      const platform::DrawingSurface::Batch batch(p->Surface());
      simulator::SurfaceCanvas canvas(p->Surface());
      simulator::DrawStoredLayer(model_, selection_, canvas);
      if (model_.SimState == 0) {  // in the fire settings the network and the evacuees belong to the stored image
        simulator::DrawRoad(model_, canvas, simulator::MapPicture::Map, 0, 0);
        simulator::DrawToken(model_, canvas, simulator::MapPicture::Map, p->Surface().FontSize());
      }
    }
    if (!drawn) simulator::RememberBuildingView(model_, p->PictureWidth(), p->PictureHeight(), storedView_);
    if (Map->Picture3->isVisible()) CopyMapToOverview(*Map->Picture3, simulator::MapPicture::InlineOverview);
    if (form2_ && form2_->isVisible()) CopyMapToOverview(*form2_->Picture2, simulator::MapPicture::OverviewWindow);
    p->Surface().SetAutoRedraw(false);
    p->Refresh();
  } catch (const std::exception& e) {
    // A picture too large for a second layer: the map stays as it was drawn so far.
    storedView_ = {};
    p->Surface().SetAutoRedraw(false);
    services_.prompter.MsgBox(std::string("　地図を描画できません！　\r\n　") + e.what(), platform::MsgButtons::OK,
                              platform::MsgIcon::Exclamation, "注意！");
  }
}

void Form1::RedrawPieces(const std::vector<QRect>& areas) {
  platform::DrawingSurface& surface = Map->Picture1->Surface();
  // The piece is drawn at its own place on a picture of the map's size kept
  // for this, so every shape falls on the same pixels as in a full redraw.
  if (!pieceSurface_ || pieceSurface_->PictureWidth() != surface.PictureWidth() ||
      pieceSurface_->PictureHeight() != surface.PictureHeight()) {
    pieceSurface_.reset();
    QImage image(surface.PictureWidth(), surface.PictureHeight(), QImage::Format_RGB32);
    if (image.isNull()) throw std::runtime_error("picture too large");
    auto fresh = std::make_unique<platform::DrawingSurface>();
    fresh->SetImage(std::move(image));
    pieceSurface_ = std::move(fresh);
  }
  platform::DrawingSurface& piece = *pieceSurface_;
  piece.SetFontSize(surface.FontSize());
  piece.SetAutoRedraw(true);
  // Each piece as a clear picture has it: the background colour under the
  // background picture.
  const common::Rgb back = surface.BackColor();
  for (const QRect& area : areas) {
    QImage clear(area.size(), QImage::Format_RGB32);
    if (clear.isNull()) throw std::runtime_error("picture too large");
    clear.fill(QColor(back.r, back.g, back.b));
    if (!surface.Picture().isNull()) {
      QPainter painter(&clear);
      painter.drawImage(-area.left(), -area.top(), surface.Picture());
    }
    piece.StretchFrom(clear, clear.rect(), area, platform::StretchMode::Halftone);
  }
  // One pass over the shapes draws all pieces.
  {
    const platform::DrawingSurface::Batch batch(piece);
    simulator::SurfaceCanvas canvas(piece);
    simulator::PieceCanvas pieceCanvas(canvas, areas);
    pieceCanvas.UseBuildingBoxes(&storedView_.Boxes);
    simulator::DrawStoredLayer(model_, selection_, pieceCanvas, &storedView_.Looks);
  }
  const OneNotice notice(surface);
  for (const QRect& area : areas) surface.StretchFrom(piece.Image(), area, area, platform::StretchMode::Halftone);
}

void Form1::PaintMap() {
  try {
    const OneNotice notice(Map->Picture1->Surface());
    const platform::DrawingSurface::Batch batch(Map->Picture1->Surface());
    simulator::SurfaceCanvas canvas(Map->Picture1->Surface());
    selection_.OutlineBoxes = &storedView_.Boxes;
    simulator::DrawMapPaintLayer(model_, selection_, canvas);
    evacuation_->PaintMap(canvas, Map->Picture1->Surface().FontSize());
  } catch (const std::exception&) {
    // No room for the paint layer: the stored image alone is shown.
  }
  // The distances of the marked cell under the cursor follow the map's repaints.
  const auto texts = simulator::HeatDistancesAtCursor(model_, selection_);
  if (texts) {
    for (std::size_t d = 0; d < 3; ++d) Frame11->Label26[3 * d + 2]->setText(Q(texts->Current[d]));
    for (std::size_t d = 0; d < 8; ++d) Frame11->Label27[3 * d + 2]->setText(Q(texts->Maxima[d]));
  }
  Frame11->setVisible(texts.has_value() && display_ == Display::Data);
}

void Form1::PaintOverview(platform::PictureBox& overview, simulator::MapPicture kind) {
  try {
    simulator::SurfaceCanvas canvas(overview.Surface());
    simulator::DrawOverviewPaintLayer(model_, canvas, kind);
    evacuation_->PaintOverview(canvas, kind, overview.Surface().FontSize());
  } catch (const std::exception&) {
    // No room for the paint layer: the copy alone is shown.
  }
}

void Form1::CopyMapToOverview(platform::PictureBox& target, simulator::MapPicture kind) {
  target.Surface().SetAutoRedraw(true);
  target.Surface().Cls();
  const QImage& source = Map->Picture1->Surface().Image();
  target.Surface().StretchFrom(source, source.rect(), QRect(0, 0, target.PictureWidth(), target.PictureHeight()),
                               platform::StretchMode::Halftone);
  target.Surface().SetAutoRedraw(false);
  if (kind == simulator::MapPicture::OverviewWindow)
    target.Paint = [this, &target] { PaintOverview(target, simulator::MapPicture::OverviewWindow); };
  target.Refresh();
}

void Form1::RepaintPictures() {
  Map->Picture1->Refresh();
  if (Map->Picture3->isVisible()) Map->Picture3->Refresh();
  if (form2_ && form2_->isVisible()) form2_->Picture2->Refresh();
}

// ---------------------------------------------------------------------------
// Map events and view switches

void Form1::Picture1_MouseDown(const platform::MouseArgs& args) {
  if (display_ != Display::Data) return;
  const auto colour = Map->Picture1->Surface().Point(args.x, args.y);
  if (!colour) return;
  if (evacuation_->MouseDown(args, *colour)) return;
  const auto outcome = simulator::MapClick(model_, selection_, *colour, args.x, args.y);
  if (outcome != simulator::MapClickOutcome::Changed) return;
  RepaintPictures();
  Present();
}

void Form1::Picture1_MouseMove(const platform::MouseArgs& args) {
  if (model_.SimState == 3 || model_.SimState == 5) {  // route points being dragged
    evacuation_->MouseMove(args);
    return;
  }
  if (model_.ElapsedMinutes == 0) return;
  selection_.CursorX = static_cast<std::int32_t>(common::RoundHalfEven(args.x));
  selection_.CursorY = static_cast<std::int32_t>(common::RoundHalfEven(args.y));
  Map->Picture1->Refresh();
}

void Form1::Picture1_MouseUp(const platform::MouseArgs& args) {
  if (display_ == Display::Data) evacuation_->MouseUp(args);
}

void Form1::HScroll1_Change() {
  const int value = Map->HScroll1->value();
  Map->Picture1->move(-value, Map->Picture1->y());
  const int W = std::max(Map->Picture1->PictureWidth(), 1);
  if (Menu_Show_AllArea->isChecked()) {
    if (form2_) form2_->Shape2->move(value * form2_->Picture2->PictureWidth() / W, form2_->Shape2->y());
  } else {
    Map->Shape2->move(value * Map->Picture3->PictureWidth() / W + Map->Picture3->BorderWidth(), Map->Shape2->y());
  }
}

void Form1::VScroll1_Change() {
  const int value = Map->VScroll1->value();
  Map->Picture1->move(Map->Picture1->x(), -value);
  const int H = std::max(Map->Picture1->PictureHeight(), 1);
  if (Menu_Show_AllArea->isChecked()) {
    if (form2_) form2_->Shape2->move(form2_->Shape2->x(), value * form2_->Picture2->PictureHeight() / H);
  } else {
    Map->Shape2->move(Map->Shape2->x(), value * Map->Picture3->PictureHeight() / H + Map->Picture3->BorderWidth());
  }
}

void Form1::Command6_Click() {
  if (model_.MeshView != kTrue) {
    model_.MeshView = kTrue;
    model_.ShowIgnitionTime = false;
  } else {
    model_.MeshView = simulator::kFalse;
  }
  Present();
  DrawPicture();
}

void Form1::Menu_Show_FTime_Click() {
  model_.ShowIgnitionTime = !model_.ShowIgnitionTime;
  Present();
  DrawPicture();
}

void Form1::Menu_Show_CL_Click(int item) {
  bool& mine = item == 0 ? model_.ShowHeatPerMinute : model_.ShowHeatMaximum;
  bool& other = item == 0 ? model_.ShowHeatMaximum : model_.ShowHeatPerMinute;
  if (mine) {
    mine = false;
  } else {
    mine = true;
    other = false;
  }
  Present();
  DrawPicture();
}

void Form1::Option2_Click(int index) {
  const fs::path& path = index == 1 ? model_.AerialPhotoPath : model_.MapPicturePath;
  if (path.empty() || display_ != Display::Data) {
    Present();
    return;
  }
  try {
    storedView_ = {};
    Map->Picture1->Surface().SetAutoRedraw(true);
    Map->Picture1->Surface().LoadPicture(path);
    model_.BackgroundPath = path;
  } catch (const std::exception& e) {
    services_.prompter.MsgBox(std::string("　画像を読み込めません！　\r\n　") + e.what(), platform::MsgButtons::OK,
                              platform::MsgIcon::Exclamation, "注意！");
    try {
      Map->Picture1->Surface().LoadPicture(model_.BackgroundPath);
    } catch (const std::exception&) {
      // The picture shown before is gone as well: the map keeps what it shows.
    }
  }
  Present();
  DrawPicture();
}

void Form1::Command13_Click() {
  if (model_.HeatDistanceMode != kTrue) {
    services_.prompter.MsgBox(
        " 輻射熱量の影響する距離を計算する \r\n 対象となるメッシュをクリックして選択して下さい。　\r\n\r\n"
        " 選択したメッシュが炎上した場合に \r\n 輻射熱量が影響する距離の計算を行います。",
        platform::MsgButtons::OK, platform::MsgIcon::Information, "次へ");
    model_.HeatDistanceMode = kTrue;
  } else {
    model_.HeatDistanceMode = simulator::kFalse;
    simulator::SaveConditionFileCommand(model_, services_.prompter);
  }
  Present();
  DrawPicture();
}

// ---------------------------------------------------------------------------
// Overviews

void Form1::Command5_Click() {
  if (overviewShown_) {
    if (Menu_Show_AllArea->isChecked()) {
      if (form2_) form2_->hide();
    } else {
      Map->Picture3->hide();
    }
    overviewShown_ = false;
  } else {
    if (Menu_Show_AllArea->isChecked())
      ShowOverviewWindow();
    else
      ShowInlineOverview();
    overviewShown_ = true;
  }
  Present();
}

void Form1::Menu_Show_AllArea_Click() {
  if (sender() != Menu_Show_AllArea) Menu_Show_AllArea->setChecked(!Menu_Show_AllArea->isChecked());
  if (!overviewShown_) {
    if (Menu_Show_AllArea->isChecked())
      ShowOverviewWindow();
    else
      ShowInlineOverview();
    overviewShown_ = true;
  } else if (Map->Picture3->isVisible()) {
    Map->Picture3->hide();
    ShowOverviewWindow();
  } else {
    if (form2_) form2_->hide();
    ShowInlineOverview();
  }
  Present();
}

void Form1::ShowInlineOverview() {
  Map->Picture3->show();
  Map->Picture3->raise();
  CopyMapToOverview(*Map->Picture3, simulator::MapPicture::InlineOverview);
  PlaceOverviewFrames();
}

void Form1::ShowOverviewWindow() {
  if (!form2_) {
    form2_ = std::make_unique<Form2>(this);
    form2_->SetPic = [this] { SetPic(); };
    form2_->Closed = [this] { OverviewClosed(); };
    form2_->PictureMouseDown = [this](const platform::MouseArgs& a) { OverviewWindow_MouseDown(a); };
  }
  SetPic();
  CenterOnMonitor(2);
}

void Form1::SetPic() {
  if (!form2_) return;
  form2_->setWindowTitle(Q("全体図　　火災延焼シミュレーションVarmo Ver" + Version() + " ( " + model_.DataName + " )"));
  QSize outer = form2_->frameGeometry().size();
  if (outer == form2_->size()) outer += QSize(kDecorationWidth, kDecorationHeight);
  const simulator::OverviewFit fit = simulator::OverviewWindowFit(
      outer.width(), outer.height(), Map->Picture1->PictureWidth(), Map->Picture1->PictureHeight());
  model_.OverviewWindowScale = fit.scale;
  platform::PictureBox* p = form2_->Picture2;
  p->Surface().SetAutoRedraw(true);
  p->Surface().SetPictureSize(std::max(fit.w, 1), std::max(fit.h, 1));
  p->Surface().Cls();
  const QImage& source = Map->Picture1->Surface().Image();
  p->Surface().StretchFrom(source, source.rect(), QRect(0, 0, p->PictureWidth(), p->PictureHeight()),
                           platform::StretchMode::Halftone);
  // Drawing stays on the stored image: the window shows the copy alone until the next redraw.
  p->Refresh();
  PlaceOverviewFrames();
}

void Form1::OverviewClosed() {
  overviewShown_ = false;
  Map->Picture3->hide();
  Present();
}

void Form1::OverviewClick(double x, double y, platform::PictureBox& picture, QFrame& frame, double windowScale) {
  model_.RedrawEnabled = simulator::kFalse;
  const auto h = simulator::OverviewClick(x, frame.width(), picture.PictureWidth(), Map->Picture1->PictureWidth(),
                                          Map->HScroll1->maximum(), windowScale);
  Map->HScroll1->setValue(h.scrollValue);
  model_.RedrawEnabled = kTrue;
  const auto v = simulator::OverviewClick(y, frame.height(), picture.PictureHeight(), Map->Picture1->PictureHeight(),
                                          Map->VScroll1->maximum(), windowScale);
  Map->VScroll1->setValue(v.scrollValue);
  const int b = picture.BorderWidth();
  frame.move(h.frameStart + b, v.frameStart + b);
  PlaceOverviewFrames();
}

void Form1::Picture3_MouseDown(const platform::MouseArgs& args) {
  OverviewClick(args.x, args.y, *Map->Picture3, *Map->Shape2, 0);
}

void Form1::OverviewWindow_MouseDown(const platform::MouseArgs& args) {
  if (!form2_) return;
  OverviewClick(args.x, args.y, *form2_->Picture2, *form2_->Shape2, model_.OverviewWindowScale);
}

// ---------------------------------------------------------------------------
// Snapshots and result messages

long Form1::SavePictureJpeg(const platform::PictureBox* picture, const fs::path& file, int quality) {
  if (!picture || picture->Surface().Image().isNull()) return 13;
  if (quality > 100) quality = 100;
  try {
    picture->Surface().SaveJpeg(file, quality);
  } catch (const std::exception&) {
    return 1;
  }
  return 0;
}

long Form1::SaveSnapshot(std::int32_t minute) {
  std::error_code ec;
  fs::create_directories(simulator::ResultFiles::OutputFolder(model_), ec);
  platform::PictureBox* p = Map->Picture1;
  p->Surface().SetAutoRedraw(true);
  simulator::SurfaceCanvas canvas(p->Surface());
  simulator::DrawCalL(model_, canvas, simulator::MapPicture::Map);
  p->Surface().SetAutoRedraw(false);
  const fs::path file = simulator::SnapshotPath(model_, simulator::SnapshotFileName(minute));
  const long status = SavePictureJpeg(p, file, simulator::kMinuteSnapshotQuality);
  DrawPicture();
  ReportSnapshotFailure(status, file);
  return status;
}

void Form1::ReportSnapshotFailure(long status, const fs::path& file) {
  // Once per run: the run goes on, and the same folder would fail at every minute.
  if (status == 0 || snapshotFailureShown_) return;
  snapshotFailureShown_ = true;
  services_.prompter.MsgBox("　画像を保存できません！　\r\n　" + platform::PathText(file) +
                                "\r\n　シミュレーションは画像を保存せずに続けます。",
                            platform::MsgButtons::OK, platform::MsgIcon::Exclamation, "注意！");
}

long Form1::SaveEndSnapshot() {
  std::error_code ec;
  fs::create_directories(simulator::ResultFiles::OutputFolder(model_), ec);
  // The end picture shows the largest distances reached.
  const bool perMinute = model_.ShowHeatPerMinute;
  const bool maximum = model_.ShowHeatMaximum;
  model_.ShowHeatPerMinute = false;
  model_.ShowHeatMaximum = true;
  DrawPicture();
  platform::PictureBox* p = Map->Picture1;
  p->Surface().SetAutoRedraw(true);
  simulator::SurfaceCanvas canvas(p->Surface());
  if (model_.MeshView == kTrue)
    simulator::DrawBurningMeshes(model_, canvas);
  else
    simulator::DrawBurningBuildings(model_, canvas);
  simulator::DrawCalL(model_, canvas, simulator::MapPicture::Map);
  p->Surface().SetAutoRedraw(false);
  const fs::path file = simulator::SnapshotPath(model_, std::string(simulator::kEndSnapshotFileName));
  const long status = SavePictureJpeg(p, file, simulator::kEndSnapshotQuality);
  model_.ShowHeatPerMinute = perMinute;
  model_.ShowHeatMaximum = maximum;
  Present();
  DrawPicture();
  ReportSnapshotFailure(status, file);
  return status;
}

void Form1::ShowEvacueeResults() {
  for (std::int32_t i = 1; i <= model_.EvacueeCount && static_cast<std::size_t>(i) < model_.Evacuees.size(); ++i)
    services_.prompter.MsgBox(simulator::EvacueeResultMessage(model_.Evacuees[static_cast<std::size_t>(i)], i),
                              platform::MsgButtons::OK, platform::MsgIcon::Information, "結果");
}

// ---------------------------------------------------------------------------
// Present: every enabled flag, visibility, caption and text from the state

void Form1::Present() {
  if (presenting_) return;
  presenting_ = true;
  // The model knows whether the data display is on; a load whose picture
  // could not be shown and a cancelled file choice turn it off here.
  model_.DataDisplayed = display_ == Display::Data;
  const simulator::PanelState panel =
      simulator::PanelOf(model_, {VARMO_VERSION_MAJOR, VARMO_VERSION_MINOR, VARMO_VERSION_PATCH});
  const bool data = panel.DataDisplay;

  // An empty caption marks a load in progress; a cancelled file choice keeps the caption.
  if (!loading_ && display_ != Display::Reduced) setWindowTitle(Q(panel.Caption));

  Label7->setVisible(panel.Label7.Visible);
  for (QWidget* w : {static_cast<QWidget*>(Map->Picture2), static_cast<QWidget*>(Map->HScroll1),
                     static_cast<QWidget*>(Map->VScroll1)})
    w->setVisible(panel.Viewport.Visible);
  auto apply = [](QWidget* w, const simulator::ControlState& c) {
    w->setVisible(c.Visible);
    w->setEnabled(c.Enabled);
  };
  apply(Frame1, panel.Frame1);
  Frame1->resize(panel.Frame1Width, Frame1->height());
  apply(Frame2, panel.Frame2);
  apply(Frame3, panel.Frame3);
  apply(Frame4, panel.Frame4);
  apply(Frame5, panel.Frame5);
  Frame5->resize(Frame5->width(), panel.Frame5Height);
  apply(Frame6, panel.Frame6);
  if (Frame6->isVisible()) Frame6->raise();
  apply(Frame7, panel.Frame7);
  apply(Frame8, panel.Frame8);
  apply(Frame9, panel.Frame9);
  apply(Map->Frame10, panel.Frame10);
  if (!Map->Frame10->isHidden()) Map->Frame10->raise();
  Map->Label24->setText(Q(panel.Label24));
  if (!data) Frame11->hide();

  auto button = [](QPushButton* b, const simulator::ButtonState& state) {
    b->setText(Q(state.Caption));
    b->setVisible(state.Visible);
    b->setEnabled(state.Enabled);
  };
  button(Command1, panel.Command1);
  button(Command2, panel.Command2);
  button(Command3, panel.Command3);
  button(Command4, panel.Command4);
  button(Command5, panel.Command5);
  // The overview button's caption says whether an overview is shown, which the window alone knows.
  Command5->setText(overviewShown_ ? "全体図を消す" : "全体図表示");
  button(Command6, panel.Command6);
  button(Command11, panel.Command11);
  button(Command13, panel.Command13);

  Menu_Edit->setEnabled(panel.MenuEdit);
  Menu_Edit_FConfigSave->setEnabled(panel.MenuEditFConfigSave);
  // Reading other conditions in the middle of a run would change the wind
  // table and the fire starts under the running engine.
  Menu_Edit_FConfigRead->setEnabled(panel.MenuEditFConfigRead &&
                                    (!simulator::RunStarted(model_) || simulator::RunEnded(model_)));
  Menu_Check->setEnabled(panel.MenuCheck);
  Menu_Check2->setEnabled(panel.MenuCheck2);
  Menu_Check3->setEnabled(panel.MenuCheck3);
  Menu_Check4->setEnabled(panel.MenuCheck4);
  Menu_Show_FTime->setChecked(panel.MenuShowFTimeChecked);
  Menu_Show_CL_Time->setChecked(panel.MenuShowCLTimeChecked);
  Menu_Show_CL_Total->setChecked(panel.MenuShowCLTotalChecked);
  for (std::size_t k = 0; k < Menu_CC.size(); ++k) Menu_CC[k]->setChecked(panel.MenuCCChecked[k]);
  for (std::size_t k = 0; k < 2; ++k) Menu_CC2[k]->setChecked(panel.MenuCC2Checked[k]);
  for (std::size_t k = 0; k < 2; ++k) Menu_CC3[k]->setChecked(panel.MenuCC3Checked[k]);
  for (std::size_t k = 0; k < 3; ++k) {
    Menu_CC4[k]->setChecked(panel.MenuCC4Checked[k]);
    Menu_CC4[k]->setEnabled(panel.MenuCC4Enabled[k]);
    Menu_SimSpeed[k]->setChecked(panel.MenuSimSpeedChecked[k]);
  }
  Menu_Sim_Repeat->setChecked(panel.MenuSimRepeatChecked);

  // Legends, cell data and progress.
  for (std::size_t k = 0; k < 7; ++k) Frame1->Label2[k]->setText(Q(panel.Label2[k]));
  Frame7->Label11[0]->setText(QString::number(selection_.SelectedI));
  Frame7->Label11[1]->setText(QString::number(selection_.SelectedJ));
  for (std::size_t k = 0; k < 5; ++k) Frame7->Label9[k]->setText(Q(selection_.CellTexts[k]));
  Frame7->Label9[7]->setText(Q(panel.Label97));
  Frame7->Label9[8]->setText(Q(panel.Label98));
  Frame6->Label5->setText(Q(panel.Label5));
  Frame6->Label6->setText(Q(panel.Label6));
  Frame6->Label22->setText(Q(panel.Label22));
  Frame6->Label12->setText(Q(panel.Label12));

  PresentLists(panel);
  evacuation_->Present();
  presenting_ = false;
}

void Form1::PresentLists(const simulator::PanelState& panel) {
  const QSignalBlocker b1(Frame2->Combo11);
  SetItems(Frame2->Combo11, model_.StateList);
  SelectText(Frame2->Combo11, Q(model_.StateName));
  Frame2->Combo11->setEnabled(panel.Combo11.Enabled);

  {
    const QSignalBlocker s0(Frame3->Option2[0]), s1(Frame3->Option2[1]);
    const bool aerial = !model_.AerialPhotoPath.empty() && model_.BackgroundPath == model_.AerialPhotoPath;
    Frame3->Option2[aerial ? 1 : 0]->setChecked(true);
    Frame3->Option2[1]->setEnabled(model_.AerialPhotoAvailable);
    Frame4->Option3[model_.TreesChosen ? 1 : 0]->setChecked(true);
    Frame4->Option3[0]->setEnabled(panel.Option30.Enabled);
    Frame4->Option3[1]->setEnabled(panel.Option31.Enabled);
  }

  ConditionsPanel* c = Frame5;
  const QSignalBlocker c1(c->Combo1), c2(c->Combo2), c3(c->Combo3), c4(c->Combo4), c5(c->Combo5), c6(c->Combo6);
  SelectText(c->Combo1, Q(model_.WindDirectionBox));
  c->Arrows->SetDirection(Q(model_.WindDirectionBox));
  SelectText(c->Combo2, QString::number(model_.WindSpeedBox));
  SelectText(c->Combo3, Q(model_.UnitTimeBox));
  SelectText(c->Combo4, Q(model_.EndTimeBox));
  c->Check2[0]->setChecked(model_.SaveResults);
  c->Check2[1]->setChecked(model_.SaveImages);
  c->Check3->setChecked(model_.TimeVaryingMode);
  c->Combo1->setEnabled(panel.Combo1.Enabled);
  c->Combo2->setEnabled(panel.Combo2.Enabled);
  c->Combo3->setEnabled(panel.Combo3.Enabled);
  c->Combo4->setEnabled(panel.Combo4.Enabled);
  c->Check2[0]->setEnabled(panel.Check20.Enabled);
  c->Check2[1]->setEnabled(panel.Check21.Enabled);
  c->Check3->setEnabled(panel.Check3.Enabled);
  c->Label3[8]->setVisible(panel.Label38.Visible);
  c->Combo5->setEnabled(panel.Combo5.Enabled);
  c->Combo6->setEnabled(panel.Combo6.Enabled);
  std::vector<std::string> times;
  for (std::int32_t m : simulator::ChangeTimeItems(model_)) times.push_back(std::to_string(m));
  SetItems(c->Combo5, times);
  if (model_.ChangeTimeBox >= 0) SelectText(c->Combo5, QString::number(model_.ChangeTimeBox));
  SetItems(c->Combo6, simulator::ConditionListItems(model_));
  if (model_.ConditionListIndex >= 0 && model_.ConditionListIndex < c->Combo6->count())
    c->Combo6->setCurrentIndex(model_.ConditionListIndex);
  c->Command7->setText(Q(panel.Command7.Caption));
  c->Command7->setVisible(panel.Command7.Visible);
  c->Command8->setVisible(panel.Command8.Visible);

  EvacuationPanel* e = Frame8;
  const QSignalBlocker e7(e->Combo7), e8(e->Combo8), e9(e->Combo9);
  std::vector<std::string> numbers;
  for (std::int32_t k = 1; k <= model_.EvacueeCount + 1; ++k) numbers.push_back(std::to_string(k));
  SetItems(e->Combo7, numbers);
  std::vector<std::string> starts;
  for (std::int32_t m = 1; m <= simulator::LastMinute(model_); ++m) starts.push_back(std::to_string(m));
  SetItems(e->Combo9, starts);
  SelectText(e->Combo9, QString::number(model_.EvacuationStartBox));
  if (e->Combo8->currentIndex() < 0 || e->Combo8->currentText().isEmpty()) SelectText(e->Combo8, "2");
  e->Combo7->setEnabled(panel.Combo7.Enabled);
  for (QWidget* w : {static_cast<QWidget*>(e->Label19), static_cast<QWidget*>(e->Combo9),
                     static_cast<QWidget*>(e->Combo8), static_cast<QWidget*>(e->Combo10)})
    w->setVisible(panel.EvacueeDetails.Visible);
  e->Command9->setVisible(panel.Command9.Visible);
  e->Command10->setVisible(panel.Command10.Visible);
}

}  // namespace varmo
