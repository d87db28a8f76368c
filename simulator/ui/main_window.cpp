// The simulator's main window.
#include "simulator/ui/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>

#include "simulator/scenario/condition_file.h"
#include "simulator/scenario/conditions.h"
#include "simulator/ui/green_material_window.h"
#include "simulator/ui/overview_window.h"
#include "simulator/ui/prompts.h"
#include "simulator/view/main_layout.h"
#include "simulator/view/panel_state.h"

namespace varmo {

namespace {

using simulator::kTrue;

// Converts a std::string to a QString, reading its bytes as UTF-8.
QString Q(const std::string& s) { return QString::fromStdString(s); }

// Creates a button with a UTF-8 caption, the given width and the shared button height. The object
// name is required, because LayoutControls looks each control up by that name.
QPushButton* MakeCommand(QWidget* parent, const char* name, const char* caption, int w) {
  auto* b = new QPushButton(QString::fromUtf8(caption), parent);
  b->setObjectName(name);
  b->resize(w, simulator::kButtonHeight);
  return b;
}

// Adds a menu item with a UTF-8 caption and an object name. Checkable items toggle their own check
// when triggered, but Present then sets every check again from the panel state.
QAction* MakeItem(QMenu* menu, const char* name, const char* caption, bool checkable = false) {
  QAction* a = menu->addAction(QString::fromUtf8(caption));
  a->setObjectName(name);
  a->setCheckable(checkable);
  return a;
}

// Adds a top-level menu to the bar and gives it an object name.
QMenu* AddMenu(QMenuBar* bar, const char* name, const char* caption) {
  QMenu* menu = bar->addMenu(QString::fromUtf8(caption));
  menu->setObjectName(name);
  return menu;
}

// Checkable items "name(0)", "name(1)" ... with the given captions.
template <std::size_t N>
void MakeItems(QMenu* menu, const char* name, const std::array<const char*, N>& captions,
               std::array<QAction*, N>& items) {
  // Names each item after the base name and its index. For example, base "Menu_CC" with k = 2
  // gives "Menu_CC(2)". The UTF-8 buffer is a temporary, used only during the MakeItem call.
  for (std::size_t k = 0; k < N; ++k)
    items[k] = MakeItem(menu, QString("%1(%2)").arg(name).arg(k).toUtf8().constData(), captions[k], true);
}

}  // namespace

// Construction order matters. The panels and timers come first, then the run view, which keeps
// references to both timers. BuildMenus must come before StateFiles, which takes Menu_File and
// Menu_File_Others. Wire must come before Present, because Present dereferences evacuation_, which
// Wire creates.
Form1::Form1(simulator::Model& model, platform::Services services, QWidget* parent)
    : QMainWindow(parent), model_(model), services_(services) {
  setObjectName("Form1");
  auto* central = new QWidget(this);
  central->setObjectName("Form1Client");
  setCentralWidget(central);

  // The window owns the map view through mapView_, and Map is a non-owning alias of it for member
  // access.
  mapView_ = std::make_unique<MapView>(central);
  Map = mapView_.get();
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
  Frame11 = new HeatDistancePanel(central);
  Label7 = new QLabel(central);
  Label7->setObjectName("Label7");
  Label7->setText(Q(simulator::NoDataNotice()));
  Label7->setAlignment(Qt::AlignCenter);
  Label7->setFrameShape(QFrame::Box);
  Label7->setStyleSheet("QLabel { background: rgb(255,255,225); color: rgb(192,0,0); font-size: 14pt; }");
  // Timer1 gets no interval here. Both timers are handed to the run view below.
  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  Timer2 = new QTimer(this);
  Timer2->setObjectName("Timer2");
  // Timer2 fires once every 1000 ms.
  Timer2->setInterval(1000);
  run_ = std::make_unique<RunView>(model_, services_.prompter, *Timer1, *Timer2);

  BuildMenus();
  files_ = std::make_unique<StateFiles>(*this, model_, services_, *Menu_File, Menu_File_Others);

  // The time display and the per-minute distances are on when the window opens.
  model_.ShowIgnitionTime = true;
  model_.ShowHeatPerMinute = true;
  // The maximum heat-distance display starts off.
  model_.ShowHeatMaximum = false;

  // Wire dereferences files_ and run_, so it runs only after both exist. It also creates
  // evacuation_.
  Wire();
  // The minimum size and the initial size are both the layout minimum less the decoration
  // estimate. LayoutControls adds that estimate back, so the outer frame starts at kMinWindowWidth
  // by kMinWindowHeight.
  setMinimumSize(simulator::kMinWindowWidth - kDecorationWidth, simulator::kMinWindowHeight - kDecorationHeight);
  resize(simulator::kMinWindowWidth - kDecorationWidth, simulator::kMinWindowHeight - kDecorationHeight);
  // The title is still empty at this point, so the resizeEvent caused by resize() above skips
  // layout. This explicit call therefore does the first layout.
  LayoutControls();
  // Any value other than 2 centers the main window itself.
  CenterOnMonitor(1);
  // A close asked for by the session (log-out, shutdown) is allowed.
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    connect(app, &QGuiApplication::commitDataRequest, this, [this] { files_->AllowClose(); });
  // The first Present sets the caption, and from then on resizeEvent lays the window out.
  Present();
}

Form1::~Form1() = default;

// Builds the menu bar. The item fields set here are the ones Wire connects and PresentMenus
// updates.
void Form1::BuildMenus() {
  Menu_File = AddMenu(menuBar(), "Menu_File", "ファイル");
  Menu_File_Open = MakeItem(Menu_File, "Menu_File_Open", "任意のフォルダにあるデータを開く(&O)...");
  Menu_File_Open->setShortcut(QKeySequence("Ctrl+O"));
  Menu_File->addSeparator();
  // Menu_File_Others starts with one hidden entry. The vector is passed by reference to StateFiles
  // in the constructor.
  Menu_File_Others.push_back(MakeItem(Menu_File, "Menu_File_Others(0)", "other data"));
  Menu_File_Others[0]->setVisible(false);

  Menu_Edit = AddMenu(menuBar(), "Menu_Edit", "編集");
  Menu_Edit_Reset = MakeItem(Menu_Edit, "Menu_Edit_Reset", "はじめに戻る(&R)");
  Menu_Edit_Reset->setShortcut(QKeySequence("Ctrl+R"));
  Menu_Edit->addSeparator();
  Menu_Edit_FConfigSave = MakeItem(Menu_Edit, "Menu_Edit_FConfigSave", "シミュレーション条件ファイルを保存(&S)");
  Menu_Edit_FConfigSave->setShortcut(QKeySequence("Ctrl+S"));
  Menu_Edit_FConfigRead = MakeItem(Menu_Edit, "Menu_Edit_FConfigRead", "シミュレーション条件ファイルを読み込む...");

  Menu_Show = AddMenu(menuBar(), "Menu_Show", "表示");
  Menu_Show_FTime = MakeItem(Menu_Show, "Menu_Show_FTime", "時間別の延焼表示を行う", true);
  Menu_Show_AllArea = MakeItem(Menu_Show, "Menu_Show_AllArea", "全体図を別窓で表示", true);
  // Checked by default. Map reads this check through its overviewInWindow hook.
  Menu_Show_AllArea->setChecked(true);
  Menu_Show->addSeparator();
  Menu_Show_CL_Time = MakeItem(Menu_Show, "Menu_Show_CL_Time", "時間毎の熱量影響距離表示を行う", true);
  Menu_Show_CL_Total = MakeItem(Menu_Show, "Menu_Show_CL_Total", "最大値の熱量影響距離表示を行う", true);

  Menu_Check = AddMenu(menuBar(), "Menu_Check", "延焼判定の設定");
  // The index of a caption, 0 to 4, becomes the number passed to ChooseSpreadJudgement.
  MakeItems(Menu_Check, "Menu_CC",
            {"速度式のみ", "速度式＋限界距離", "速度式＋受熱量", "速度式＋(限界距離　または 受熱量)",
             "速度式＋(限界距離　かつ　受熱量)"},
            Menu_CC);
  Menu_Check2 = AddMenu(menuBar(), "Menu_Check2", "受熱量判定の設定");
  MakeItems(Menu_Check2, "Menu_CC2", {"従来通り", "風横時火炎面高さ2/3"}, Menu_CC2);
  Menu_Check3 = AddMenu(menuBar(), "Menu_Check3", "緑地延焼判定の設定");
  MakeItems(Menu_Check3, "Menu_CC3", {"従来通り", "緑地への延焼判定を行う"}, Menu_CC3);
  Menu_Check4 = AddMenu(menuBar(), "Menu_Check4", "シミュレーション設定");
  MakeItems(Menu_Check4, "Menu_CC4",
            {"火災シミュレーションのみ", "火災＋避難(任意)シミュレーション", "火災＋避難(全体)シミュレーション"},
            Menu_CC4);
  Menu_Check4->addSeparator();
  MakeItems(Menu_Check4, "Menu_SimSpeed", {"実行速度：高速", "実行速度：通常(1分=１秒)", "実行速度：実時間(1分=1分)"},
            Menu_SimSpeed);
  Menu_Check4->addSeparator();
  Menu_Sim_Repeat = MakeItem(Menu_Check4, "Menu_Sim_Repeat", "シミュレーションをリピート実行する", true);
}

// Connects every menu item, button and timer, then binds the panels and views. The Bind calls on
// Map and files_ take *evacuation_, so it must be created first.
void Form1::Wire() {
  connect(Menu_File_Open, &QAction::triggered, this, [this] { Menu_File_Open_Click(); });
  connect(Menu_Edit_Reset, &QAction::triggered, this, [this] { Menu_Edit_Reset_Click(); });
  connect(Menu_Edit_FConfigSave, &QAction::triggered, this, [this] { files_->SaveConditions(); });
  connect(Menu_Edit_FConfigRead, &QAction::triggered, this, [this] { files_->ReadConditions(); });
  connect(Menu_Show_FTime, &QAction::triggered, this, [this] { Menu_Show_FTime_Click(); });
  connect(Menu_Show_AllArea, &QAction::triggered, this, [this] { Menu_Show_AllArea_Click(); });
  connect(Menu_Show_CL_Time, &QAction::triggered, this, [this] { Menu_Show_CL_Click(0); });
  connect(Menu_Show_CL_Total, &QAction::triggered, this, [this] { Menu_Show_CL_Click(1); });
  // The count 5 matches the five spread-judgement captions given to MakeItems.
  for (int k = 0; k < 5; ++k)
    connect(Menu_CC[static_cast<std::size_t>(k)], &QAction::triggered, this, [this, k] {
      simulator::ChooseSpreadJudgement(model_, static_cast<std::int16_t>(k));
      // Present resets every Menu_CC check from the model. As a result only the chosen judgement
      // stays checked, even though the action toggled itself.
      Present();
    });
  for (int k = 0; k < 2; ++k) {
    connect(Menu_CC2[static_cast<std::size_t>(k)], &QAction::triggered, this, [this, k] {
      // The index is stored directly: 0 or 1, in the order of the two captions.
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
      // The speed index is 0 for fast, 1 for normal and 2 for real time, in caption order.
      model_.RunSpeed = static_cast<std::int16_t>(k);
      Present();
    });
  // The simulation type goes to the evacuation view (the map is drawn again
  // when it changes), repeat runs to the run view.
  evacuation_ = std::make_unique<EvacuationView>(model_, services_.prompter, *Frame8, [this] {
    RepaintPictures();
    Present();
  });
  for (std::size_t k = 0; k < Menu_CC4.size(); ++k)
    connect(Menu_CC4[k], &QAction::triggered, this, [this, k] {
      // The cast keeps the item index, 0 to 2, as the simulation type number.
      if (evacuation_->ChooseSimulationType(static_cast<std::int16_t>(k))) DrawPicture();
      Present();
    });
  connect(Menu_Sim_Repeat, &QAction::triggered, this, [this] { Menu_Sim_Repeat_Click(); });
  connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
  connect(Command3, &QPushButton::clicked, this, [this] { Command3_Click(); });
  connect(Command11, &QPushButton::clicked, this, [this] { Command11_Click(); });
  // Command12 belongs to the map view, but its handler is on this window.
  connect(Map->Command12, &QPushButton::clicked, this, [this] { Command12_Click(); });
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1_Timer(); });
  connect(Timer2, &QTimer::timeout, this, [this] { Timer2_Timer(); });
  // The trees panel gets hooks that reach back into the window: whether data is shown, a present,
  // a redraw of the map, and the green-material window.
  Frame4->Bind(model_, {.dataShown = [this] { return files_->DataShown(); },
                        .present = [this] { Present(); },
                        .drawPicture = [this] { DrawPicture(); },
                        .showGreenMaterial = [this] { ShowGreenMaterialWindow(); }});

  connect(Frame2->Combo11, &QComboBox::activated, this, [this] { Combo11_Click(); });
  connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
  connect(Command4, &QPushButton::clicked, this, [this] { Command4_Click(); });
  connect(Command5, &QPushButton::clicked, this, [this] { Command5_Click(); });
  connect(Command6, &QPushButton::clicked, this, [this] { Command6_Click(); });
  connect(Command13, &QPushButton::clicked, this, [this] { Command13_Click(); });
  for (int k = 0; k < 2; ++k)
    connect(Frame3->Option2[static_cast<std::size_t>(k)], &QRadioButton::clicked, this,
            [this, k] { Option2_Click(k); });

  // Unlike repaintPictures, refreshMap repaints only the map's Picture1.
  Frame5->Bind(model_, services_.prompter,
               {.present = [this] { Present(); },
                .repaintPictures = [this] { RepaintPictures(); },
                .refreshMap = [this] { Map->Picture1->Refresh(); }});

  // The map gets the run engine, the evacuation view and the heat-distance frame. Its
  // centerOverview hook centers the overview window on the screen and shows it.
  Map->Bind(model_, services_.prompter, run_->Engine(), *evacuation_, *Frame11,
            {.dataShown = [this] { return files_->DataShown(); },
             .overviewInWindow = [this] { return Menu_Show_AllArea->isChecked(); },
             .present = [this] { Present(); },
             .centerOverview = [this] { CenterOnMonitor(2); }});
  // The state files drive the state list box. They can ask for a present, a relayout, or a timer
  // sync on the run view.
  files_->Bind(*Map, *evacuation_, *Frame2->Combo11,
               {.present = [this] { Present(); },
                .layout = [this] { LayoutControls(); },
                .syncTimers = [this] { run_->SyncTimers(); }});
  run_->Bind(*Map, {.dataShown = [this] { return files_->DataShown(); },
                    .present = [this] { Present(); },
                    .reload =
                        [this](const std::filesystem::path& statusFile) {
                          // Loads the given status file, yields to the services, then reports
                          // whether data ended up displayed. The run view receives that result
                          // from the hook.
                          files_->Load(statusFile);
                          services_.Yield();
                          return files_->DataShown();
                        }});
}

// StateFiles decides whether the window may close. Ignoring the event keeps the window open.
void Form1::closeEvent(QCloseEvent* event) {
  if (files_->Closing())
    event->accept();
  else
    event->ignore();
}

void Form1::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  // Layout is skipped while a load is in progress, while minimized, and while the title is empty.
  // Present leaves the title unset during a load.
  if (files_->Loading() || isMinimized() || windowTitle().isEmpty()) return;
  LayoutControls();
}

// ---------------------------------------------------------------------------
// Layout

void Form1::LayoutControls() {
  // W and H are the outer window size. Once the frame is larger than the client area, the real
  // frame size is used. Otherwise the decoration constants are added: a width of 800 gives W = 800
  // + kDecorationWidth.
  const QRect frame = frameGeometry();
  int W = width() + kDecorationWidth;
  int H = height() + kDecorationHeight;
  if (frame.width() > width() || frame.height() > height()) {
    W = frame.width();
    H = frame.height();
  }
  // The layout works on object names. at() throws std::out_of_range if the result lacks a
  // control's name.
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
  // "Picture2" is the map view area. The no-data label covers the same rectangle, and the map lays
  // itself out inside it.
  const auto& view = placed.at("Picture2");
  Label7->setGeometry(view.x, view.y, view.w, view.h);
  Map->Layout(QRect(view.x, view.y, view.w, view.h));
}

// With 2, this centers the overview window, returning if it does not exist. Any other value
// centers this window. QRect::right() is left + width - 1, so on a screen 0..1919 a window 800
// wide gets x = 1919 - 960 - 400 = 559.
void Form1::CenterOnMonitor(int which) {
  QWidget* w = which == 2 ? static_cast<QWidget*>(Map->OverviewWindow()) : static_cast<QWidget*>(this);
  if (!w) return;
  QScreen* s = screen();
  if (!s) s = QGuiApplication::primaryScreen();
  if (s) {
    const QRect r = s->geometry();
    const QSize size = w->frameGeometry().size();
    w->move(r.right() - r.width() / 2 - size.width() / 2, r.bottom() - r.height() / 2 - size.height() / 2);
  }
  // Only the overview window is shown here. The main window's visibility is left as it is.
  if (which == 2) w->show();
}

// ---------------------------------------------------------------------------
// The green-area materials, the heat-distance cells and the overviews

void Form1::ShowGreenMaterialWindow() {
  // The green-material window is created once and then reused. Its Confirmed callback presents the
  // window before redrawing the map.
  if (!form4_) {
    form4_ = std::make_unique<Form4>(model_, services_.prompter, this);
    form4_->Confirmed = [this] {
      Present();
      DrawPicture();
    };
  }
  QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  // Centers the window on the screen this window is on, or on the primary screen if there is none.
  if (screen) form4_->move(screen->geometry().center() - form4_->rect().center());
  form4_->show();
  form4_->raise();
}

void Form1::Command13_Click() {
  // The button toggles heat-distance mode. Entering it shows an information prompt first. Leaving
  // it shows what SaveConditionFileCommand returns for the model.
  if (model_.HeatDistanceMode != kTrue) {
    services_.prompter.MsgBox(
        " 輻射熱量の影響する距離を計算する \r\n 対象となるメッシュをクリックして選択して下さい。　\r\n\r\n"
        " 選択したメッシュが炎上した場合に \r\n 輻射熱量が影響する距離の計算を行います。",
        platform::MsgButtons::OK, platform::MsgIcon::Information, "次へ");
    model_.HeatDistanceMode = kTrue;
  } else {
    model_.HeatDistanceMode = simulator::kFalse;
    Show(services_.prompter, simulator::SaveConditionFileCommand(model_));
  }
  // Both branches present the window and redraw the map, so the caption and the marked cells
  // follow the new mode.
  Present();
  DrawPicture();
}

void Form1::Command5_Click() {
  // Present below sets Command5's caption from whether the overview is now shown.
  Map->ToggleOverview();
  Present();
}

void Form1::Menu_Show_AllArea_Click() {
  // A triggered action has already toggled its own check. Any other caller flips the check by
  // hand, so the check stays in step with the overview's place.
  if (sender() != Menu_Show_AllArea) Menu_Show_AllArea->setChecked(!Menu_Show_AllArea->isChecked());
  Map->OverviewPlaceSwitched();
  Present();
}

// ---------------------------------------------------------------------------
// Present: every enabled flag, visibility, caption and text from the state

void Form1::Present() {
  // Guards against re-entry: a Present reached while one is running returns at once. The flag is
  // cleared at the end.
  if (presenting_) return;
  presenting_ = true;
  // The model knows whether the data display is on; a load whose picture
  // could not be shown and a cancelled file choice turn it off here.
  model_.DataDisplayed = files_->DataShown();
  // The panel state is computed once from the model, after DataDisplayed is set, and every frame
  // reads from it.
  const simulator::PanelState panel = simulator::PanelOf(model_);

  // An empty caption marks a load in progress; a cancelled file choice keeps the caption.
  if (!files_->Loading() && !files_->Reduced()) setWindowTitle(Q(panel.Caption));

  // The no-data page shows only when no state is being read.
  Label7->setVisible(panel.Label7.Visible && !files_->Loading());
  Map->Present(panel);
  Frame1->Present(panel);
  Frame2->Present(panel, model_);
  Frame3->Present(panel, model_);
  Frame4->Present(panel, model_);
  Frame5->Present(panel);
  Frame6->Present(panel);
  // The cell data panel shows the map's current selection, which only the map holds.
  Frame7->Present(panel, Map->Selection());
  evacuation_->Present(panel);
  Frame9->Present(panel);
  // The heat distances follow the map's repaints; without data the frame goes.
  if (!panel.DataDisplay) Frame11->Present({});

  // Applies one panel button state: its caption, visibility and enabled flag.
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
  Command5->setText(Map->OverviewShown() ? "全体図を消す" : "全体図表示");
  button(Command6, panel.Command6);
  button(Command11, panel.Command11);
  button(Command13, panel.Command13);
  // Menus are updated last, from the same panel state.
  PresentMenus(panel);
  presenting_ = false;
}

// Every check is rewritten from the panel state. The menus therefore mirror the model, whatever
// toggling Qt did when an item was triggered.
void Form1::PresentMenus(const simulator::PanelState& panel) {
  Menu_Edit->setEnabled(panel.MenuEdit);
  Menu_Edit_FConfigSave->setEnabled(panel.MenuEditFConfigSave);
  Menu_Edit_FConfigRead->setEnabled(panel.MenuEditFConfigRead);
  Menu_Check->setEnabled(panel.MenuCheck);
  Menu_Check2->setEnabled(panel.MenuCheck2);
  Menu_Check3->setEnabled(panel.MenuCheck3);
  Menu_Check4->setEnabled(panel.MenuCheck4);
  Menu_Show_FTime->setChecked(panel.MenuShowFTimeChecked);
  Menu_Show_CL_Time->setChecked(panel.MenuShowCLTimeChecked);
  Menu_Show_CL_Total->setChecked(panel.MenuShowCLTotalChecked);
  for (std::size_t k = 0; k < Menu_CC.size(); ++k) Menu_CC[k]->setChecked(panel.MenuCCChecked[k]);
  // The CC2 and CC3 menus have two items each, the CC4 and speed menus three each.
  for (std::size_t k = 0; k < 2; ++k) Menu_CC2[k]->setChecked(panel.MenuCC2Checked[k]);
  for (std::size_t k = 0; k < 2; ++k) Menu_CC3[k]->setChecked(panel.MenuCC3Checked[k]);
  for (std::size_t k = 0; k < 3; ++k) {
    Menu_CC4[k]->setChecked(panel.MenuCC4Checked[k]);
    // Each simulation-type item can be enabled separately, as the panel says.
    Menu_CC4[k]->setEnabled(panel.MenuCC4Enabled[k]);
    Menu_SimSpeed[k]->setChecked(panel.MenuSimSpeedChecked[k]);
  }
  Menu_Sim_Repeat->setChecked(panel.MenuSimRepeatChecked);
}

}  // namespace varmo
