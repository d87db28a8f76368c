// The simulator's data-change window (Form5): its controls and layout, the
// presenting, the editing handlers, the mouse on the map and the closing.
#include "data_change/ui/data_change_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "common/number.h"
#include "common/version.h"
#include "data_change/ui/change_map.h"
#include "platform/files/files.h"
#include "platform/services/prompter.h"
#include "platform/texts/qt_text.h"
#include "simulator/scenario/map_geometry.h"

namespace varmo {

namespace {

using data_change::DetailFrame;
using data_change::EditTarget;
using platform::ToQString;

// The smallest window: 13425 × 10875 twips at 15 twips a pixel.
constexpr int kMinWidth = 895;
// 10875 twips at 15 twips a pixel.
constexpr int kMinHeight = 725;
// Every layout distance below is counted in this margin.
constexpr int kMargin = 10;  // 150 twips
// Width of the right-hand column of buttons and frames.
constexpr int kPanelWidth = 250;

// Title of every information notice (Notice).
constexpr const char* kNextTitle = "次へ";

// The parent owns the button and deletes it with itself; the object name is the control's name as
// used throughout this window.
QPushButton* MakeButton(QWidget* parent, const char* name, const char* caption) {
  auto* b = new QPushButton(ToQString(caption), parent);
  b->setObjectName(name);
  return b;
}

QLabel* MakeLabel(QWidget* parent, const char* text, int x, int y, int w, int h) {
  auto* l = new QLabel(ToQString(text), parent);
  l->setGeometry(x, y, w, h);
  l->setWordWrap(true);
  return l;
}

// Every combo box is 24 pixels high; the detail boxes are editable so a number not in the list can
// be typed.
QComboBox* MakeCombo(QWidget* parent, const char* name, int x, int y, int w, bool editable = false) {
  auto* c = new QComboBox(parent);
  c->setObjectName(name);
  c->setEditable(editable);
  c->setGeometry(x, y, w, 24);
  return c;
}

QRadioButton* MakeOption(QWidget* parent, const QString& name, const char* caption, int x, int y) {
  auto* o = new QRadioButton(ToQString(caption), parent);
  o->setObjectName(name);
  o->setGeometry(x, y, 200, 20);
  o->setAutoExclusive(false);  // the window checks exactly one (or none) itself
  return o;
}

// The entries 1..count (kept when the box has as many already).
void SetNumbers(QComboBox* box, int count) {
  // Left as it is when the count already matches, so Present, which calls this every time, does
  // not clear and refill the list.
  if (box->count() == count) return;
  box->clear();
  for (int k = 1; k <= count; ++k) box->addItem(QString::number(k));
}

// The frame heights of the stages: each reveals the buttons of its stage.
int FrameHeight(data_change::BuildingStage stage) {
  using S = data_change::BuildingStage;
  // Command4 lies at 362..394 and Command5 at 399..431: 360 hides both, 400 and 401 show Command4
  // and cut Command5 off, 435 shows both.
  return stage == S::Idle ? 360 : stage == S::IdleAdded ? 400 : stage == S::Incomplete ? 401 : 435;
}
int FrameHeight(data_change::TreeStage stage) {
  using S = data_change::TreeStage;
  // Command7 lies at 313..345 and Command8 at 349..381: 384 and 385 show both, 350 shows only
  // Command7, 310 hides both.
  return stage == S::Idle ? 384 : stage == S::Changing ? 385 : stage == S::UndoOnly ? 350 : 310;
}
// Tree-belt buttons lie at 364..396 and 399..431, green-area buttons at 220..252 and 255..287:
// NothingToConfirm (361/217) hides both, UndoOnly (399/254) shows the undo button alone, and the
// remaining stages (433/289) show both.
int FrameHeight(DetailFrame frame, data_change::DetailStage stage) {
  using S = data_change::DetailStage;
  const bool belt = frame == DetailFrame::TreeBelt;
  switch (stage) {
    case S::NothingToConfirm:
      return belt ? 361 : 217;
    case S::UndoOnly:
      return belt ? 399 : 254;
    case S::Unchanged:
    case S::Changed:
      break;
  }
  return belt ? 433 : 289;
}

QString NumberText(double v) { return ToQString(common::FormatNumber(v)); }

}  // namespace

// The order matters: the controls must exist before Wire connects them and before LoadMapPicture
// lays them out, and Present runs last, once editor_ and provisional_ are set.
Form5::Form5(simulator::Model& model, const platform::Services& services, DataChangeHooks hooks, QWidget* owner)
    : QDialog(owner), model_(model), services_(services), hooks_(std::move(hooks)) {
  editor_ = std::make_unique<data_change::ChangeEditor>(model_);
  BuildControls();
  Wire();
  LoadMapPicture();
  // The provisional cell classes start as the loaded state's own; they are counted from the
  // picture only when trees are chosen after a change.
  provisional_ = data_change::LoadedMeshClasses(model_);
  setWindowTitle(ToQString("火災延焼シミュレーションVarmo Ver" + std::string(common::kVersionText) + " (データ変更)"));
  Present();
}

Form5::~Form5() = default;

void Form5::BuildControls() {
  setObjectName("Form5");
  // The first size is 105 pixels wider and 15 taller than the smallest allowed.
  resize(kMinWidth + 105, kMinHeight + 15);

  // Picture2 is the viewport; Picture1, a child holding the whole map picture, is moved inside it
  // by the scroll bars.
  Picture2 = new QWidget(this);
  Picture2->setObjectName("Picture2");
  Picture1 = new platform::PictureBox(Picture2);
  Picture1->setObjectName("Picture1");
  HScroll1 = new QScrollBar(Qt::Horizontal, this);
  HScroll1->setObjectName("HScroll1");
  VScroll1 = new QScrollBar(Qt::Vertical, this);
  VScroll1->setObjectName("VScroll1");

  Command6 = MakeButton(this, "Command6", " 背景画像を 変更");
  Command6->resize(kPanelWidth, 32);

  Frame3 = new QGroupBox(ToQString("変更対象選択"), this);
  Frame3->setObjectName("Frame3");
  Frame3->resize(kPanelWidth, 52);
  Option2[0] = MakeOption(Frame3, "Option2(0)", "建物", 20, 22);
  Option2[1] = MakeOption(Frame3, "Option2(1)", "防火樹木", 130, 22);
  Option2[0]->resize(100, 20);
  Option2[1]->resize(110, 20);

  // In three lines, each breaking between words (the label's own wrapping
  // broke inside "ダブルクリック" and "下さい").
  const char* hint = "※座標を新規追加する場合は画面を\nダブルクリックして3～25点の座標を\n決めて下さい。　(時計回り)";

  // The editing frames show their stage by their height: the buttons lie one
  // under the other at the bottom, and a frame cut short hides them.
  // --- buildings ---
  Frame1 = new QGroupBox(ToQString("建物のデータ設定"), this);
  Frame1->setObjectName("Frame1");
  MakeLabel(Frame1, "建物No.", 12, 30, 90, 20);
  Combo1 = MakeCombo(Frame1, "Combo1", 120, 28, 110);
  MakeLabel(Frame1, "建物の属性", 12, 68, 200, 20);
  // An option's index is the class number handed to ChooseBuildingClass; index 4 is "N".
  static const char* kBuildingCaptions[5] = {"A：裸木造", "B：耐火造", "L：防火木造", "M：準耐火造", "N：空地化"};
  for (int k = 0; k < 5; ++k)
    Option1[static_cast<std::size_t>(k)] =
        MakeOption(Frame1, QString("Option1(%1)").arg(k), kBuildingCaptions[k], 30, 92 + 24 * k);
  MakeLabel(Frame1, "記入する座標No.", 12, 226, 106, 20);
  Combo2 = MakeCombo(Frame1, "Combo2", 120, 224, 110);
  Label9 = MakeLabel(Frame1, hint, 12, 262, 226, 80);
  Label9->setObjectName("Label9");
  Command4 = MakeButton(Frame1, "Command4", "元に戻す");
  Command4->setGeometry(12, 362, 226, 32);
  Command5 = MakeButton(Frame1, "Command5", "決定");
  Command5->setGeometry(12, 399, 226, 32);

  // --- trees ---
  Frame4 = new QGroupBox(ToQString("植樹のデータ設定"), this);
  Frame4->setObjectName("Frame4");
  MakeLabel(Frame4, "植樹No.", 12, 30, 90, 20);
  Combo3 = MakeCombo(Frame4, "Combo3", 120, 28, 110);
  MakeLabel(Frame4, "植樹の属性", 12, 68, 200, 20);
  // Index 0..2 is the tree class number handed to ChooseTreeClass.
  static const char* kTreeCaptions[3] = {"Z1：防火樹木", "Z2：緑地", "N：使用しない"};
  for (int k = 0; k < 3; ++k)
    Option3[static_cast<std::size_t>(k)] =
        MakeOption(Frame4, QString("Option3(%1)").arg(k), kTreeCaptions[k], 30, 92 + 24 * k);
  MakeLabel(Frame4, "記入する座標No.", 12, 178, 106, 20);
  Combo5 = MakeCombo(Frame4, "Combo5", 120, 176, 110);
  Label4 = MakeLabel(Frame4, hint, 12, 214, 226, 80);
  Label4->setObjectName("Label4");
  Command7 = MakeButton(Frame4, "Command7", "元に戻す");
  Command7->setGeometry(12, 313, 226, 32);
  Command8 = MakeButton(Frame4, "Command8", "決定");
  Command8->setGeometry(12, 349, 226, 32);

  // --- tree belt details ---
  Frame5 = new QGroupBox(ToQString("植樹の詳細設定"), this);
  Frame5->setObjectName("Frame5");
  MakeLabel(Frame5, "防護対象　　　メッシュ位置", 12, 26, 100, 40);
  Combo7 = MakeCombo(Frame5, "Combo7", 120, 34, 110);
  Label18 = MakeLabel(Frame5, "※植樹の防護対象となるメッシュ位置をクリックして詳細データを選択して　下さい。(複数可)",
                      12, 76, 226, 60);
  Label18->setObjectName("Label18");
  // One detail row: a caption label, an editable 70-pixel box 8 pixels lower, and a unit label to
  // its right; the box is returned.
  const auto detailRow = [](QWidget* frame, const char* name, const char* caption, const char* unit, int y,
                            int labelWidth = 106) {
    MakeLabel(frame, caption, 12, y, labelWidth, 40);
    QComboBox* box = MakeCombo(frame, name, 120, y + 8, 70, true);
    MakeLabel(frame, unit, 196, y + 10, 44, 20);
    return box;
  };
  Combo6 = detailRow(Frame5, "Combo6", "植樹幅：", "(m)", 148);
  Combo8 = detailRow(Frame5, "Combo8", "植樹高さ：", "(m)", 196);
  Combo9 = detailRow(Frame5, "Combo9", "防護対象　　までの距離：", "(m)", 244, 80);  // two lines at the blanks
  Combo10 = detailRow(Frame5, "Combo10", "遮蔽率：", "(％)", 292);
  Command9 = MakeButton(Frame5, "Command9", "元に戻す");
  Command9->setGeometry(12, 364, 226, 32);
  Command10 = MakeButton(Frame5, "Command10", "決定");
  Command10->setGeometry(12, 399, 226, 32);
  // Lists of whole numbers 1..N to pick from (1..100, 1..20, 1..30, 1..100); other whole numbers
  // can be typed.
  SetNumbers(Combo6, 100);
  SetNumbers(Combo8, 20);
  SetNumbers(Combo9, 30);
  SetNumbers(Combo10, 100);

  // --- green area details ---
  Frame6 = new QGroupBox(ToQString("緑地の詳細設定"), this);
  Frame6->setObjectName("Frame6");
  MakeLabel(Frame6, "緑地対象　　　メッシュ位置", 12, 26, 100, 40);
  Combo11 = MakeCombo(Frame6, "Combo11", 120, 34, 110);
  Label26 = MakeLabel(Frame6, "※緑地とするメッシュをクリックして緑地密度を選択して下さい。(複数可)", 12, 76, 226, 60);
  Label26->setObjectName("Label26");
  Combo12 = detailRow(Frame6, "Combo12", "緑地密度：", "(％)", 148);
  Command11 = MakeButton(Frame6, "Command11", "元に戻す");
  Command11->setGeometry(12, 220, 226, 32);
  Command12 = MakeButton(Frame6, "Command12", "決定");
  Command12->setGeometry(12, 255, 226, 32);
  SetNumbers(Combo12, 100);

  // --- progress ---
  Frame2 = new QGroupBox(ToQString("変更データ作成状況"), this);
  Frame2->setObjectName("Frame2");
  // The progress panel; LayoutControls centres it over the map, and Present shows it only while
  // busy_.
  Frame2->resize(300, 110);
  // Filled with its own background so the map does not show through it.
  Frame2->setAutoFillBackground(true);
  Label2 = MakeLabel(Frame2, "Step 1 / 3 を実行中です。", 20, 30, 260, 24);
  Label2->setObjectName("Label2");
  Label3 = MakeLabel(Frame2, "しばらくお待ち下さい。", 20, 64, 260, 24);
  Label3->setObjectName("Label3");
  QFont bold = Label3->font();
  bold.setBold(true);
  Label3->setFont(bold);
  Label3->setStyleSheet("color: rgb(255,0,0);");

  Command1 = MakeButton(this, "Command1", "「初期状態」に戻す");
  Command2 = MakeButton(this, "Command2", "キャンセル");
  Command3 = MakeButton(this, "Command3", "適用");
  for (QPushButton* b : {Command1, Command2, Command3}) b->resize(kPanelWidth, 34);

  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  // Fires once per single click (Picture1_Click starts it again each time).
  Timer1->setSingleShot(true);
  // The single click waits for the double click that may follow; 100 ms is
  // shorter than any system's double-click time, so the first click of a
  // double click would be taken on its own.
  Timer1->setInterval(std::max(100, QApplication::doubleClickInterval()));
}

void Form5::Wire() {
  // clicked and activated are emitted only on the user's action, not on setChecked or
  // setCurrentIndex, so Present can set the controls without calling these handlers back.
  connect(Option2[0], &QRadioButton::clicked, this, [this] { Option2_Click(0); });
  connect(Option2[1], &QRadioButton::clicked, this, [this] { Option2_Click(1); });
  connect(Combo1, &QComboBox::activated, this, [this] { Combo1_Click(); });
  connect(Combo2, &QComboBox::activated, this, [this] { Combo2_Click(); });
  for (int k = 0; k < 5; ++k)
    connect(Option1[static_cast<std::size_t>(k)], &QRadioButton::clicked, this, [this, k] { Option1_Click(k); });
  connect(Command4, &QPushButton::clicked, this, [this] { Command4_Click(); });
  connect(Command5, &QPushButton::clicked, this, [this] { Command5_Click(); });
  connect(Combo3, &QComboBox::activated, this, [this] { Combo3_Click(); });
  connect(Combo5, &QComboBox::activated, this, [this] { Combo5_Click(); });
  for (int k = 0; k < 3; ++k)
    connect(Option3[static_cast<std::size_t>(k)], &QRadioButton::clicked, this, [this, k] { Option3_Click(k); });
  connect(Command7, &QPushButton::clicked, this, [this] { Command7_Click(); });
  connect(Command8, &QPushButton::clicked, this, [this] { Command8_Click(); });
  connect(Combo7, &QComboBox::activated, this, [this] { Combo7_Click(); });
  connect(Combo11, &QComboBox::activated, this, [this] { Combo11_Click(); });
  for (QComboBox* box : {Combo6, Combo8, Combo9, Combo10, Combo12}) {
    // A choice from the list and a typed number ending in Enter or loss of focus both go to
    // DetailBox_Change.
    connect(box, &QComboBox::activated, this, [this, box] { DetailBox_Change(box); });
    connect(box->lineEdit(), &QLineEdit::editingFinished, this, [this, box] { DetailBox_Change(box); });
  }
  connect(Command9, &QPushButton::clicked, this, [this] { Command9_Click(); });
  connect(Command10, &QPushButton::clicked, this, [this] { Command10_Click(); });
  connect(Command11, &QPushButton::clicked, this, [this] { Command11_Click(); });
  connect(Command12, &QPushButton::clicked, this, [this] { Command12_Click(); });
  connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
  connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
  connect(Command3, &QPushButton::clicked, this, [this] { Command3_Click(); });
  connect(Command6, &QPushButton::clicked, this, [this] { Command6_Click(); });
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1_Timer(); });
  connect(HScroll1, &QScrollBar::valueChanged, this, [this] { HScroll1_Change(); });
  connect(VScroll1, &QScrollBar::valueChanged, this, [this] { VScroll1_Change(); });
  // Picture1's events are plain callbacks rather than signals.
  Picture1->MouseMove = [this](const platform::MouseArgs& a) { Picture1_MouseMove(a); };
  Picture1->Click = [this] { Picture1_Click(); };
  Picture1->DblClick = [this] { Picture1_DblClick(); };
}

// ---------------------------------------------------------------------------
// Picture and layout

void Form5::LoadMapPicture() {
  auto& surface = Picture1->Surface();
  // Auto-redraw keeps what is drawn in the picture's image, which EstimateMeshClassesByPixels
  // counts.
  surface.SetAutoRedraw(true);
  try {
    surface.LoadPicture(editor_->Tables().EditBackgroundPath);
  } catch (const std::exception& e) {
    // Without its picture the map is blank at the mesh's size; the edits still work.
    services_.prompter.MsgBox(std::string("背景画像を読み込めません！\r\n") + platform::ExceptionText(e),
                              platform::MsgButtons::OK, platform::MsgIcon::Exclamation, "注意!!");
    // The blank picture is the mesh's size in pixels; at least 1 × 1 even for an empty mesh.
    const int side = simulator::CellSidePixels(model_);
    surface.SetPictureSize(std::max(1, model_.MeshColumns * side), std::max(1, model_.MeshRows * side));
  }
  // The picture starts at the viewport's top-left, matching the scroll values LayoutControls sets
  // to 0.
  Picture1->move(0, 0);
  LayoutControls();
}

void Form5::LayoutControls() {
  // The margins are counted from the window's outer size, taken as its inner
  // size and a frame and caption of one margin across and three down, so one
  // margin stays inside at the right and at the bottom. What a window
  // manager really puts around the window is not counted: it is known only
  // some time after the window is shown (offscreen it is none), and a layout
  // that counted it would move every control at the next picture change.
  const int m = kMargin;
  // Example: a window 1000 × 740 gives W = 1010 and H = 770, so the panel starts at left = 1010 −
  // 250 − 20 = 740.
  const int W = std::max(width(), kMinWidth) + m;
  const int H = std::max(height(), kMinHeight) + 3 * m;
  const int left = W - kPanelWidth - 2 * m;
  Command6->move(left, m);
  Frame3->move(left, Command6->geometry().bottom() + 1 + m);
  const int frameTop = Frame3->geometry().bottom() + 1 + m;
  for (QGroupBox* f : {Frame1, Frame4, Frame5, Frame6}) f->move(left, frameTop);
  // The three bottom buttons stack upwards: Command3 lowest, Command2 right above it, Command1 one
  // margin higher (with H = 770, Command3's top is 770 − 34 − 40 = 696).
  Command3->move(left, H - Command3->height() - 4 * m);
  Command2->move(left, Command3->y() - Command2->height());
  Command1->move(left, Command2->y() - m - Command1->height());
  // Scroll-bar thickness in pixels.
  const int sb = 17;
  const int scrollTop = H - sb - 4 * m;
  // The vertical bar stands one margin left of the panel and runs from half a margin down to the
  // horizontal bar.
  VScroll1->setGeometry(left - sb - m, m / 2, sb, scrollTop - m / 2);
  // The map and its bar end where the vertical bar begins.
  HScroll1->setGeometry(m, scrollTop, VScroll1->x() - m, sb);
  // The viewport is exactly as wide as the horizontal bar and as high as the vertical one.
  Picture2->setGeometry(m, m / 2, HScroll1->width(), VScroll1->height());
  Frame2->move(Picture2->x() + (Picture2->width() - Frame2->width()) / 2,
               Picture2->y() + (Picture2->height() - Frame2->height()) / 2);
  // Each bar's range is how far the picture is larger than the viewport, 0 when it fits; values
  // are reset to 0, matching the picture at the origin.
  for (auto [bar, range] : {std::pair{HScroll1, Picture1->width() - Picture2->width()},
                            std::pair{VScroll1, Picture1->height() - Picture2->height()}}) {
    bar->setSingleStep(20);
    bar->setPageStep(200);
    bar->setMinimum(0);
    bar->setMaximum(std::max(0, range));
    bar->setValue(0);
  }
}

void Form5::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  // Below the smallest size the window is enlarged instead, and the layout is left to the resize
  // event that follows.
  if (width() < kMinWidth || height() < kMinHeight) {
    resize(std::max(width(), kMinWidth), std::max(height(), kMinHeight));
    return;
  }
  LayoutControls();
}

// A scroll value of v shifts the picture v pixels left (or up) inside the viewport.
void Form5::HScroll1_Change() { Picture1->move(-HScroll1->value(), Picture1->y()); }
void Form5::VScroll1_Change() { Picture1->move(Picture1->x(), -VScroll1->value()); }

// ---------------------------------------------------------------------------
// Presenting

void Form5::RedrawChangeMap() { DrawChangeMap(Picture1->Surface(), *editor_, provisional_); }

// Every handler ends here: the editor's state is pushed into every control and the map is redrawn,
// so the controls never keep state of their own.
void Form5::Present() {
  const auto& e = *editor_;
  const auto& t = e.Tables();
  Frame1->setVisible(e.BuildingFrameShown());
  Frame4->setVisible(e.TreeFrameShown());
  Frame5->setVisible(e.Detail() == DetailFrame::TreeBelt);
  Frame6->setVisible(e.Detail() == DetailFrame::GreenArea);
  // The progress panel is shown only while a long step runs and is raised over the map.
  Frame2->setVisible(busy_);
  Frame2->raise();
  PresentTarget();

  // Buildings.
  SetNumbers(Combo1, t.EditBuildingCount);
  // List index = entry number − 1; number 0 gives index −1, no entry selected.
  Combo1->setCurrentIndex(e.Building() - 1);
  Combo1->setEnabled(e.BuildingListEnabled());
  for (int k = 0; k < 5; ++k) {
    Option1[static_cast<std::size_t>(k)]->setChecked(e.BuildingOption() == k);
    Option1[static_cast<std::size_t>(k)]->setEnabled(e.BuildingOptionEnabled(k));
  }
  SetNumbers(Combo2, e.BuildingVertexEntries());
  Combo2->setCurrentIndex(e.BuildingVertex() - 1);
  Combo2->setEnabled(e.BuildingVertexListEnabled());
  const auto bs = e.BuildingState();
  // The same button deletes or undoes, as the editor decides; its caption follows.
  Command4->setText(ToQString(e.BuildingButtonDeletes() ? "削除する" : "元に戻す"));
  Command4->setVisible(bs != data_change::BuildingStage::Idle);
  Command5->setVisible(bs == data_change::BuildingStage::Changing);
  // The frame's height hides the buttons its stage does not offer (see FrameHeight).
  Frame1->resize(kPanelWidth, FrameHeight(bs));

  // Trees.
  SetNumbers(Combo3, t.EditTreeCount);
  Combo3->setCurrentIndex(e.Tree() - 1);
  Combo3->setEnabled(e.TreeListEnabled());
  for (int k = 0; k < 3; ++k) {
    Option3[static_cast<std::size_t>(k)]->setChecked(e.TreeOption() == k);
    Option3[static_cast<std::size_t>(k)]->setEnabled(e.TreeOptionEnabled(k));
  }
  SetNumbers(Combo5, e.TreeVertexEntries());
  Combo5->setCurrentIndex(e.TreeVertex() - 1);
  Combo5->setEnabled(e.TreeVertexListEnabled());
  const auto ts = e.TreeState();
  const bool undo7 = ts == data_change::TreeStage::Changing || ts == data_change::TreeStage::UndoOnly;
  Command7->setText(ToQString(e.TreeButtonDeletes() ? "削除する" : "元に戻す"));
  Command7->setVisible(undo7 || e.TreeButtonDeletes());
  Command8->setVisible(ts == data_change::TreeStage::Idle || ts == data_change::TreeStage::Changing);
  Frame4->resize(kPanelWidth, FrameHeight(ts));

  // Details.
  const auto ds = e.DetailState();
  const bool undoDetail = ds == data_change::DetailStage::UndoOnly || ds == data_change::DetailStage::Changed;
  const bool confirmDetail = ds == data_change::DetailStage::Unchanged || ds == data_change::DetailStage::Changed;
  // Both cell lists carry the editor's one cell list; they are refilled only when their texts
  // differ, so the shown entry is not lost each time.
  for (QComboBox* list : {Combo7, Combo11}) {
    QStringList items;
    for (const std::string& c : e.CellList()) items << ToQString(c);
    QStringList current;
    for (int k = 0; k < list->count(); ++k) current << list->itemText(k);
    if (items != current) {
      list->clear();
      list->addItems(items);
    }
    list->setCurrentIndex(e.CellListShown());
  }
  // The boxes show the editor's values again, so a typed number the editor did not take is
  // replaced.
  Combo6->setEditText(NumberText(e.BoxWidth()));
  Combo8->setEditText(NumberText(e.BoxHeight()));
  Combo9->setEditText(NumberText(e.BoxDistance()));
  Combo10->setEditText(NumberText(e.BoxRate()));
  Combo12->setEditText(NumberText(e.BoxDensity()));
  Command9->setVisible(undoDetail);
  Command11->setVisible(undoDetail);
  Command10->setVisible(confirmDetail);
  Command12->setVisible(confirmDetail);
  Frame5->resize(kPanelWidth, FrameHeight(DetailFrame::TreeBelt, ds));
  Frame6->resize(kPanelWidth, FrameHeight(DetailFrame::GreenArea, ds));

  // The reset button's caption depends on resetToLoaded_.
  Command1->setText(ToQString(resetToLoaded_ ? "元の状態に戻す" : "「初期状態」に戻す"));
  RedrawChangeMap();
}

// The target buttons check themselves when clicked (they are not exclusive):
// set from the editor before anything slow runs, so that never both show
// checked.
void Form5::PresentTarget() {
  const auto& e = *editor_;
  // Both are set, so a click on a non-exclusive option can never leave two checked.
  Option2[0]->setChecked(e.Target() == EditTarget::Buildings);
  Option2[1]->setChecked(e.Target() == EditTarget::Trees);
  for (QRadioButton* o : Option2) o->setEnabled(e.TargetButtonsEnabled());
}

void Form5::Notice(const std::string& text) {
  services_.prompter.MsgBox(text, platform::MsgButtons::OK, platform::MsgIcon::Information, kNextTitle);
}

void Form5::Warn(data_change::Refusal refusal) {
  // Refusal::None shows nothing, so handlers can pass any editor result here.
  if (refusal == data_change::Refusal::None) return;
  services_.prompter.MsgBox(data_change::RefusalText(refusal), platform::MsgButtons::OK, platform::MsgIcon::Exclamation,
                            "注意!!");
}

// ---------------------------------------------------------------------------
// Edit target and the two editors

void Form5::Option2_Click(int index) {
  // Clicking the option already chosen changes nothing (it stays chosen).
  const EditTarget target = index == 1 ? EditTarget::Trees : EditTarget::Buildings;
  // A refused or repeated click has toggled the option by itself; Present puts it back as the
  // editor says.
  if (!editor_->TargetButtonsEnabled() || target == editor_->Target()) {
    Present();
    return;
  }
  if (index == 1) {
    // Counted with the building still selected: it is drawn without fill and
    // does not count, as the map shows it while the trees are edited.
    editor_->SwitchTarget(EditTarget::Trees);
    // The target shows as trees before the slow count runs.
    PresentTarget();
    EstimateMeshClassesByPixels();
    editor_->SetTarget(EditTarget::Trees);
  } else {
    editor_->SetTarget(EditTarget::Buildings);
  }
  Present();
}

void Form5::EstimateMeshClassesByPixels() {
  // The edited buildings over the background, the building selected in the
  // list drawn without fill so that it does not count.
  DrawEditedBuildings(Picture1->Surface(), *editor_);
  // busy_ makes closeEvent and reject ignore attempts to close the window while the count runs.
  busy_ = true;
  Label2->setText(ToQString("データ設定中です。"));
  Frame2->setVisible(true);
  Frame2->raise();
  Notice("　必要なデータを設定します。\r\n　しばらくお待ち下さい。");
  // The window is disabled during the count; Yield lets the progress panel and the disabled state
  // be painted first.
  setEnabled(false);
  services_.Yield();
  // Tag None: nothing was edited, so the loaded cell properties are taken over without counting.
  if (editor_->Tag() == data_change::ChangeTag::None) {
    // Nothing changed: the loaded cell properties stand.
    provisional_ = data_change::LoadedMeshClasses(model_);
  } else {
    // The picture is put back at the origin before its image is counted.
    HScroll1->setValue(0);
    VScroll1->setValue(0);
    // The provisional classes are counted from the image just drawn by DrawEditedBuildings, one
    // result per mesh cell.
    provisional_ = data_change::CountMeshClasses(Picture1->Surface().Image(), model_.MeshColumns, model_.MeshRows,
                                                 model_.MeshWidth, model_.PixelsPerMetre);
  }
  setEnabled(true);
  busy_ = false;
  Frame2->setVisible(false);
  Notice("　データ処理が完了しました。\r\n　防火樹木設定を行って下さい。");
}

void Form5::Combo1_Click() {
  // The list index + 1 is the entry number; a refusal from the editor is shown as a warning.
  Warn(editor_->SelectBuilding(Combo1->currentIndex() + 1));
  Present();
}

void Form5::Combo2_Click() {
  editor_->SelectBuildingVertex(Combo2->currentIndex() + 1);
  Present();
}

void Form5::Option1_Click(int index) {
  editor_->ChooseBuildingClass(index);
  Present();
}

void Form5::Command4_Click() {
  editor_->UndoOrDeleteBuilding();
  Present();
}

void Form5::Command5_Click() {
  editor_->ConfirmBuilding();
  Present();
}

void Form5::Combo3_Click() {
  Warn(editor_->SelectTree(Combo3->currentIndex() + 1));
  Present();
}

void Form5::Combo5_Click() {
  editor_->SelectTreeVertex(Combo5->currentIndex() + 1);
  Present();
}

void Form5::Option3_Click(int index) {
  editor_->ChooseTreeClass(index);
  Present();
}

void Form5::Command7_Click() {
  editor_->UndoOrDeleteTree();
  Present();
}

void Form5::Command8_Click() {
  editor_->ConfirmTree();
  // The notice comes before the detail frame replaces the outline frame.
  const auto detail = editor_->Detail();
  if (detail == DetailFrame::TreeBelt)
    Notice("　植樹の防護対象となるメッシュ位置をクリックして　\r\n　詳細データを選択して下さい。(複数可)　");
  else if (detail == DetailFrame::GreenArea)
    Notice("　緑地とするメッシュをクリックして　\r\n　緑地密度を選択して下さい。(複数可)　");
  Present();
}

void Form5::Combo7_Click() {
  editor_->ChooseCellEntry(Combo7->currentIndex());
  Present();
}

void Form5::Combo11_Click() {
  editor_->ChooseCellEntry(Combo11->currentIndex());
  Present();
}

void Form5::DetailBox_Change(QComboBox* box) {
  // The boxes take whole numbers; anything else is dropped and the box shows
  // its value again.
  bool ok = false;
  // Only whole numbers pass: " 30 " gives 30, while "12.5" or "abc" fail and only Present runs,
  // restoring the shown value.
  const int value = box->currentText().trimmed().toInt(&ok);
  if (ok) {
    using Box = data_change::ChangeEditor::Box;
    // The box is identified by pointer; anything that is not Combo6, 8, 9 or 10 is taken as
    // Combo12, the density.
    const Box which = box == Combo6    ? Box::Width
                      : box == Combo8  ? Box::Height
                      : box == Combo9  ? Box::Distance
                      : box == Combo10 ? Box::Rate
                                       : Box::Density;
    editor_->SetBox(which, value);
  }
  Present();
}

void Form5::Command9_Click() {
  editor_->UndoDetails();
  Present();
}
// The green-area frame's buttons share the tree-belt frame's handlers; the editor knows which
// detail frame is open.
void Form5::Command11_Click() { Command9_Click(); }

void Form5::Command10_Click() {
  editor_->ConfirmDetails();
  Present();
}
void Form5::Command12_Click() { Command10_Click(); }

// ---------------------------------------------------------------------------
// Mouse on the map

void Form5::Picture1_MouseMove(const platform::MouseArgs& args) {
  // The position is kept because the click callbacks carry no coordinates.
  cursorX_ = args.x;
  cursorY_ = args.y;
}

void Form5::Picture1_Click() {
  // A single click only starts the timer; the map click is taken when the timer fires, unless a
  // double click came in between.
  doubleClicked_ = false;
  Timer1->start();
}

void Form5::Picture1_DblClick() {
  doubleClicked_ = true;
  // A double click acts at once and sets the flag the pending timer checks.
  editor_->MapDoubleClick(cursorX_, cursorY_);
  Present();
}

void Form5::Timer1_Timer() {
  Timer1->stop();
  // The first click of a double click is dropped here.
  if (doubleClicked_) return;
  Warn(editor_->RouteMapClick(cursorX_, cursorY_));
  Present();
}

// ---------------------------------------------------------------------------
// Closing (the reset, the pictures and "適用" are in data_change_window_files.cpp)

void Form5::Command2_Click() { CloseWindow(); }

void Form5::CloseWindow() {
  // Closing runs before the navigator closes the window, so the main map is redrawn however this
  // path ends.
  Closing();
  services_.navigator.Close(this);
}

// Whatever closes the window ends with the main window's map redrawn.
void Form5::Closing() {
  // Closing can be reached more than once (CloseWindow, closeEvent, reject); closed_ makes its
  // work happen once.
  if (closed_) return;
  closed_ = true;
  Timer1->stop();
  if (hooks_.drawPicture) hooks_.drawPicture();
}

void Form5::closeEvent(QCloseEvent* event) {
  // While busy_ the close request is refused and the window stays open.
  if (busy_) {
    event->ignore();
    return;
  }
  Closing();
  QDialog::closeEvent(event);
}

void Form5::reject() {
  // Escape reaches reject; it is ignored while busy_, as closing is.
  if (busy_) return;
  Closing();
  QDialog::reject();
}

}  // namespace varmo
