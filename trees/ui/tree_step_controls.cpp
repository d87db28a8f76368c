// The controls of the step-7 window: built with the names and captions the
// window is known by, wired to their handlers, and set from the entry's state
// in Present().
#include "trees/ui/tree_step.h"

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <initializer_list>
#include <tuple>

#include "common/codes.h"
#include "common/number.h"
#include "step_frame/captions.h"

namespace varmodata {

namespace {

using step_ui::Button;
using step_ui::Colour;
using step_ui::Combo;
using step_ui::kActionColour;
using step_ui::kTop;
using step_ui::Q;
using step_ui::S;
using step_ui::Text;
using trees::Stage;

// Present() shows this in Label4 during the protected-cell stage and kSourceInstruction in every
// other stage. Frame4 itself is visible only in the belt stages.
const char* const kProtectedInstruction = "防護対象となるメッシュをクリックして下さい。(複数可)";
const char* const kSourceInstruction = "延焼の元となる建物のあるメッシュを　　　クリックして下さい。(複数可)";

// The step's frames hide what lies under them: the detail frames stand over
// one another.
QGroupBox* Frame(QWidget* parent, const char* name, const char* caption, QRect geometry) {
  QGroupBox* frame = step_ui::Frame(parent, name, caption, geometry);
  frame->setAutoFillBackground(true);
  return frame;
}

// Sets a list's entries when they differ and shows entry `current` (none: -1).
void SetItems(QComboBox* box, const QStringList& items, int current) {
  step_ui::SetListItems(box, items);
  // An index of -1 leaves no entry shown, as when nothing is selected in a cell list.
  box->setCurrentIndex(current);
}

QStringList CellItems(const trees::CellList& list) {
  QStringList items;
  // There is one entry per cell, in list order, so a list index matches the cell list's own
  // selected index.
  for (const common::Cell& c : list.cells) items << Q(trees::CellText(c));
  return items;
}

// The plan sketch of the detail frame: a burning building, the tree belt of
// width B and the protected building at distance D, seen from above.
QPixmap PlanSketch(int width, int height) {
  // The belt fills x 91 to 103. The D line therefore runs from 103, the belt's right edge, to 150,
  // the protected building's left edge. The wind arrow, from x 44 to 80, points from the burning
  // building (x 10 to 40) toward the protected one.
  QPixmap pixmap(width, height);
  pixmap.fill(Qt::white);
  QPainter p(&pixmap);
  QFont f = p.font();
  f.setPointSizeF(7.5);
  p.setFont(f);
  p.setPen(Qt::black);
  p.drawText(QRect(4, 2, 40, 14), Qt::AlignLeft, Q("風向き"));
  // The arrow head is two short strokes running back from the tip at x 80.
  p.drawLine(44, 9, 80, 9);
  p.drawLine(80, 9, 74, 5);
  p.drawLine(80, 9, 74, 13);
  p.drawText(QRect(90, 2, width - 94, 14), Qt::AlignRight, Q("※上空から見た図"));
  const int y = 30;
  p.fillRect(10, y, 30, 30, QColor(255, 0, 0));
  p.drawText(QRect(0, y + 32, 50, 14), Qt::AlignHCenter, Q("延焼建物"));
  // The B label's rectangle, x 88 to 106, centres it over the belt at x 91 to 103.
  p.drawText(QRect(88, y - 14, 18, 12), Qt::AlignHCenter, "B");
  p.fillRect(91, y - 2, 12, 34, QColor(0, 128, 0));
  p.drawText(QRect(73, y + 32, 48, 14), Qt::AlignHCenter, Q("樹木"));
  p.fillRect(150, y, 30, 30, QColor(255, 204, 153));
  p.drawText(QRect(136, y + 32, 58, 14), Qt::AlignHCenter, Q("防護建物"));
  p.drawLine(103, y + 15, 150, y + 15);
  p.drawText(QRect(110, y, 34, 14), Qt::AlignHCenter, "D");
  return pixmap;
}

}  // namespace

void Form7::BuildControls() {
  setObjectName("Form7");
  // The size is fixed, so every geometry below is in absolute pixels.
  setFixedSize(818, 676);

  QMenuBar* bar = step_ui::BuildMenuBar(this);
  bar->setGeometry(0, 0, 818, 24);
  step_ui::AddMenu(bar, "Menu_File", "ファイル", {step_ui::ExitItem(&Menu_File_Exit, "Menu_File_Exit")});
  step_ui::AddMenu(bar, "Menu_Edit", "編集",
                   {step_ui::ZoomInItem(&Menu_Image_Large, "Menu_Image_Large"),
                    step_ui::ZoomOutItem(&Menu_Image_Minimum, "Menu_Image_Minimum"),
                    step_ui::kMenuSeparator,
                    {&Menu_Edit_Delete, "Menu_Edit_Delete", "植樹データを 1件削除(&D)", "Ctrl+D"},
                    {&Menu_Edit_Clear, "Menu_Edit_Clear", "植樹データを全件削除(&C)", "Ctrl+C"}});
  // The tail is added to *this, the MapStepControls that holds Menu_Back, Menu_Next and Menu_Help,
  // which BindActions binds below.
  step_ui::AddMenuTail(bar, *this);

  // Picture2 comes from MapStepControls. This frame is built before the wiring below assigns
  // Picture2's callbacks.
  step_ui::BuildMapFrame(this, *this);

  // Legend and zoom under the map, the buttons at the bottom: back, help,
  // save and next, exit.
  const int underMap = kTop + 6 + step_ui::kViewHeight + 20;
  Frame6 = Frame(this, "Frame6", "属性", QRect(8, underMap, 226, 60));
  // The five entries are spaced 44 px apart. Entry k = 4 puts its swatch at x 190 and its label
  // across x 176 to 224, inside the 226-wide frame.
  const std::array<std::tuple<const char*, common::Rgb, const char*>, 5> legend = {{
      {"Shape3", common::ClassColour::A, "裸木造"},
      {"Shape5", common::ClassColour::L, "防火木造"},
      {"Shape4", common::ClassColour::M, "準耐火"},
      {"Shape8", common::ClassColour::B, "耐火"},
      {"Shape7", common::ClassColour::Z, "植樹・緑地"},
  }};
  for (int k = 0; k < 5; ++k) {
    const auto& [name, colour, caption] = legend[static_cast<std::size_t>(k)];
    auto* shape = Text(Frame6, name, "", QRect(14 + 44 * k, 20, 18, 14));
    Colour(shape, colour);
    auto* label = Text(Frame6, nullptr, caption, QRect(44 * k, 36, 48, 18));
    label->setAlignment(Qt::AlignHCenter);
    QFont small = label->font();
    small.setPointSizeF(7.5);
    label->setFont(small);
  }
  step_ui::ZoomLayout zoom;
  zoom.frame = QRect(240, underMap, 234, 60);
  zoom.label = QRect(140, 26, 90, 22);
  Frame1 = step_ui::BuildZoomFrame(this, "Frame1", *this, zoom);

  step_ui::BuildStepButtons(this, {&Command3, "Command3"}, {&Command1, "Command1"}, {&Command2, "Command2"},
                            {&Command9, "Command9"});
  // The four buttons share one row 68 px below the legend frame's top. Each left edge is the
  // previous right edge plus 8; for example, Command9 sits at 116 = 8 + 100 + 8.
  const int by = underMap + 68;
  Command3->setGeometry(8, by, 100, 40);
  Command9->setGeometry(116, by, 132, 40);
  Command1->setGeometry(256, by, 130, 40);
  Command2->setGeometry(394, by, 80, 40);

  // Frame4, Frame3 and Frame5 are children of Frame2, so Frame2 must exist first. Because they are
  // built after the vertex boxes, they stack above the boxes they cover.
  BuildEntryFrame();
  BuildBeltFrames();
  BuildGreenFrame();

  // --- wiring ---
  Picture2->MouseMove = [this](const platform::MouseArgs& a) { Picture2_MouseMove(a); };
  Picture2->Click = [this] { Picture2_Click(); };
  Picture2->DblClick = [this] { Picture2_DblClick(); };
  connect(Combo1, &QComboBox::activated, this, [this](int) { Combo1_Click(); });
  connect(Combo3, &QComboBox::activated, this, [this](int) { Combo3_Click(); });
  for (int k = 0; k < 2; ++k) connect(Option1[k], &QRadioButton::clicked, this, [this, k] { Option1_Click(k); });
  for (int k = 0; k < 25; ++k) {
    // textEdited fires only on user edits, not on Present's setText, so these lambdas need no
    // presenting_ guard.
    connect(Text3[k], &QLineEdit::textEdited, this,
            [this, k](const QString& t) { entry_.xs[static_cast<std::size_t>(k)] = S(t); });
    connect(Text4[k], &QLineEdit::textEdited, this,
            [this, k](const QString& t) { entry_.ys[static_cast<std::size_t>(k)] = S(t); });
  }
  for (int k = 0; k < 4; ++k) {
    // editTextChanged also fires on Present's setEditText. presenting_ keeps those writes from
    // flowing back into entry_.details.
    connect(Combo2[k], &QComboBox::editTextChanged, this, [this, k](const QString& t) {
      if (!presenting_) entry_.details[static_cast<std::size_t>(k)] = S(t);
    });
  }
  connect(Combo7, &QComboBox::editTextChanged, this, [this](const QString& t) {
    if (!presenting_) entry_.density = S(t);
  });
  step_ui::BindClicks(this, {{Command1, &Form7::Command1_Click},
                             {Command2, &Form7::Command2_Click},
                             {Command3, &Form7::Command3_Click},
                             {Command6, &Form7::Command6_Click},
                             {Command7, &Form7::Command7_Click},
                             {Command8, &Form7::Command8_Click},
                             {Command9, &Form7::Command9_Click},
                             {Command10, &Form7::Command10_Click},
                             {Command11, &Form7::Command11_Click},
                             {Command12, &Form7::Command12_Click},
                             {Command13, &Form7::Command13_Click},
                             {Command14, &Form7::Command14_Click}});
  step_ui::ConnectMapControls(this, presenting_);
  // The menu items run the same handlers as the buttons, so the same guards apply; for example,
  // Ctrl+D passes through Command8_Click's checks.
  step_ui::BindActions(this, {{Menu_File_Exit, &Form7::Command2_Click},
                              {Menu_Image_Large, &Form7::Command4_Click},
                              {Menu_Image_Minimum, &Form7::Command5_Click},
                              {Menu_Edit_Delete, &Form7::Command8_Click},
                              {Menu_Edit_Clear, &Form7::Command7_Click},
                              {Menu_Back, &Form7::Command3_Click},
                              {Menu_Next, &Form7::Command1_Click},
                              {Menu_Help, &Form7::Command9_Click}});
}

void Form7::BuildEntryFrame() {
  // Frame2 at x 488 stands to the right of the map. It holds every entry control and the three
  // stage frames.
  Frame2 = Frame(this, "Frame2", "植樹・緑地情報", QRect(488, kTop + 2, 321, 641));
  Text(Frame2, nullptr, "植樹No.", QRect(10, 18, 100, 18));
  Combo1 = Combo(Frame2, "Combo1", QRect(10, 36, 90, 24), false);
  Text(Frame2, nullptr, "属性", QRect(116, 18, 90, 18));
  const std::array<const char*, 2> options = {"Z1：植樹", "Z2：緑地"};
  for (int k = 0; k < 2; ++k) {
    // The object names follow the window's indexed names, Option1(0) and Option1(1).
    Option1[k] = step_ui::Option(Frame2, QString("Option1(%1)").arg(k), options[k], QRect(116, 36 + 22 * k, 96, 20));
  }
  // This is only the starting state; Present() sets both buttons from entry_.treeBelt.
  Option1[0]->setChecked(true);
  Text(Frame2, nullptr, "記入する座標No.", QRect(216, 18, 100, 18));
  Combo3 = Combo(Frame2, "Combo3", QRect(216, 36, 90, 24), false);
  Command6 = Button(Frame2, "Command6", "始点と終点を繋いで　次の工程へ", QRect(10, 86, 300, 30), kActionColour);
  Command8 = Button(Frame2, "Command8", "データ1件削除", QRect(10, 122, 145, 26), kActionColour);
  Command7 = Button(Frame2, "Command7", "データ全件削除", QRect(165, 122, 145, 26), kActionColour);
  Text(Frame2, nullptr, "X座標", QRect(56, 154, 110, 18))->setAlignment(Qt::AlignHCenter);
  Text(Frame2, nullptr, "Y座標", QRect(176, 154, 110, 18))->setAlignment(Qt::AlignHCenter);
  step_ui::VertexBoxLayout boxes;
  boxes.top = 172;
  boxes.rowLabelLeft = 10;
  boxes.rowLabelWidth = 40;
  boxes.xBoxLeft = 56;
  boxes.yBoxLeft = 176;
  boxes.boxWidth = 110;
  // This builds 25 box pairs, matching Text3, Text4 and the entry's xs and ys indexed 0 to 24.
  step_ui::BuildVertexBoxes(Frame2, boxes, Text3, Text4);
  // In two lines, breaking between words (the label's own wrapping broke inside "座標").
  Label9 =
      Text(Frame2, "Label9", "※ 防火樹木を配置したい所にダブルクリックして\n3点以上座標を指定して下さい。(時計回り)",
           QRect(10, 600, 300, 36));
  Label9->setWordWrap(true);
}

void Form7::BuildBeltFrames() {
  // Frame4 and Frame5 share the geometry (4, 150, 313, 252) over the vertex boxes. Present() shows
  // Frame4 in the belt stages and Frame5 only in green choice.
  Frame4 = Frame(Frame2, "Frame4", "関連建物設定", QRect(4, 150, 313, 252));
  Label4 = Text(Frame4, "Label4", "", QRect(8, 18, 220, 36));
  Label4->setWordWrap(true);
  Text(Frame4, nullptr, "防護対象とするNo.", QRect(8, 60, 130, 18));
  Combo4 = Combo(Frame4, "Combo4", QRect(8, 96, 120, 24), false);
  Command12 = Button(Frame4, "Command12", "決定", QRect(8, 128, 120, 30), kActionColour);
  Label20 = Text(Frame4, "Label20", "延焼の火元となる建物のあるNo.", QRect(150, 60, 155, 34));
  Label20->setWordWrap(true);
  Combo5 = Combo(Frame4, "Combo5", QRect(150, 96, 120, 24), false);
  Command13 = Button(Frame4, "Command13", "決定して次へ", QRect(150, 128, 140, 30), kActionColour);
  // Command13 and Command14 share one place. Present() shows Command13 when fire sources are
  // chosen and Command14 when none are, so at most one of them stands there.
  Command14 = Button(Frame4, "Command14", "決定して次へ", QRect(150, 128, 140, 30), kActionColour);
  Label44 = Text(Frame4, "Label44", "※条件に合うメッシュのみ表示されます。", QRect(8, 170, 297, 20));
  Text1 = new QLineEdit(Frame4);
  Text1->setObjectName("Text1");
  Text1->setGeometry(8, 200, 40, 20);
  Text2 = new QLineEdit(Frame4);
  Text2->setObjectName("Text2");
  Text2->setGeometry(56, 200, 40, 20);
  Text1->hide();
  Text2->hide();

  Frame3 = Frame(Frame2, "Frame3", "詳細データ設定", QRect(4, 402, 313, 234));
  const std::array<const char*, 4> captions = {"植樹・緑地の幅  ：B", "植樹・緑地の高さ：H",
                                               "防護対象までの　　　　　　　　　　距離 ：D", "遮蔽率 (1～100)："};
  const std::array<const char*, 4> units = {"m", "m", "m", "％"};
  // The list ranges are 1 to 100 for B, 1 to 20 for H, 1 to 30 for D and 1 to 100 for the rate.
  // The boxes are editable, so the user can also type a value.
  const std::array<int, 4> lasts = {100, 20, 30, 100};
  for (int k = 0; k < 4; ++k) {
    const int y = 18 + 30 * k;
    auto* label = Text(Frame3, nullptr, captions[static_cast<std::size_t>(k)], QRect(8, y, 150, 28));
    label->setWordWrap(true);
    // The helper gets an empty name, and the indexed name Combo2(k) is set right after.
    Combo2[k] = Combo(Frame3, "", QRect(164, y + 2, 70, 24), true);
    Combo2[k]->setObjectName(QString("Combo2(%1)").arg(k));
    Combo2[k]->addItems(step_ui::NumberItems(1, lasts[static_cast<std::size_t>(k)]));
    Text(Frame3, nullptr, units[static_cast<std::size_t>(k)], QRect(240, y + 4, 24, 20));
  }
  // Picture5 is a label that shows the sketch at its own size, 200 by 86.
  Picture5 = Text(Frame3, "Picture5", "", QRect(8, 140, 200, 86));
  Picture5->setPixmap(PlanSketch(200, 86));
  Command11 = Button(Frame3, "Command11", "次へ", QRect(218, 180, 86, 40), kActionColour);
}

void Form7::BuildGreenFrame() {
  Frame5 = Frame(Frame2, "Frame5", "関連建物設定", QRect(4, 150, 313, 252));
  Label29 = Text(Frame5, "Label29", "緑地とする地点をクリックして密度を　選択して下さい。", QRect(8, 18, 297, 36));
  Label29->setWordWrap(true);
  Text(Frame5, "Label21", "緑地とするメッシュNo.", QRect(8, 60, 150, 18));
  Combo6 = Combo(Frame5, "Combo6", QRect(8, 80, 120, 24), false);
  Text(Frame5, "Label3", "緑地密度", QRect(160, 60, 100, 18));
  Combo7 = Combo(Frame5, "Combo7", QRect(160, 80, 80, 24), true);
  QStringList densities;
  // This gives 100 entries, from i = 1 written as 0.01 up to i = 100 written as 1, each formatted
  // by FormatNumber.
  for (int i = 1; i <= 100; ++i) densities << Q(common::FormatNumber(i / 100.0));
  Combo7->addItems(densities);
  Command10 = Button(Frame5, "Command10", "次へ", QRect(8, 120, 120, 34), kActionColour);
}

// --- state to controls ----------------------------------------------------------------

void Form7::Present() {
  // presenting_ stays true until the end, so edit signals raised by the updates below are not
  // taken as user input.
  presenting_ = true;
  const bool entering = opened_ && entry_.Entering();
  // The list index is number - 1: number 1 shows index 0, and number 0 shows nothing.
  SetItems(Combo1, step_ui::NumberItems(1, entry_.NumberCount()), entry_.number - 1);
  for (int k = 0; k < 2; ++k) {
    // With auto-exclusion on, a checked radio button ignores setChecked(false). Turning it off
    // lets both buttons take the entry's value exactly.
    Option1[k]->setAutoExclusive(false);
    Option1[k]->setChecked((k == 0) == entry_.treeBelt);
    Option1[k]->setAutoExclusive(true);
    Option1[k]->setEnabled(entering);
  }
  QStringList vertices;
  for (int v : entry_.vertexList) vertices << QString::number(v);
  SetItems(Combo3, vertices, entry_.vertexIndex);
  Combo3->setEnabled(entering);
  for (int k = 0; k < 25; ++k) {
    const auto i = static_cast<std::size_t>(k);
    // Comparing first means unchanged boxes are not reset, so their cursor and selection stay
    // where the user left them.
    if (Text3[k]->text() != Q(entry_.xs[i])) Text3[k]->setText(Q(entry_.xs[i]));
    if (Text4[k]->text() != Q(entry_.ys[i])) Text4[k]->setText(Q(entry_.ys[i]));
    Text3[k]->setEnabled(entering);
    Text4[k]->setEnabled(entering);
  }
  Command6->setVisible(entering && entry_.closeShown);
  // The delete buttons are shown by deletesShown but enabled only during entry, and their menu
  // items need both conditions.
  Command7->setVisible(entry_.deletesShown);
  Command8->setVisible(entry_.deletesShown);
  Command7->setEnabled(entering);
  Command8->setEnabled(entering);
  Menu_Edit_Delete->setEnabled(entry_.deletesShown && entering);
  Menu_Edit_Clear->setEnabled(entry_.deletesShown && entering);
  Command1->setVisible(entry_.nextShown);
  Menu_Next->setEnabled(entry_.nextShown);

  const Stage stage = entry_.stage;
  Frame4->setVisible(entry_.BeltStage());
  Frame3->setVisible(stage == Stage::DetailEntry);
  Frame5->setVisible(stage == Stage::GreenChoice);
  Label4->setText(Q(stage == Stage::ProtectedChoice ? kProtectedInstruction : kSourceInstruction));
  SetItems(Combo4, CellItems(entry_.protectedCells), entry_.protectedCells.selected);
  Combo4->setEnabled(stage == Stage::ProtectedChoice);
  Command12->setVisible(stage == Stage::ProtectedChoice && !entry_.protectedCells.cells.empty());
  // The fire-source label, list and note appear only while FireSourcesShown() holds.
  for (QWidget* w : std::initializer_list<QWidget*>{Label44, Label20, Combo5}) w->setVisible(entry_.FireSourcesShown());
  SetItems(Combo5, CellItems(entry_.fireSources), entry_.fireSources.selected);
  Combo5->setEnabled(stage == Stage::FireSourceChoice);
  Command13->setVisible(stage == Stage::FireSourceChoice && !entry_.fireSources.cells.empty());
  Command14->setVisible(stage == Stage::FireSourceChoice && entry_.fireSources.cells.empty());
  Text1->setText(entry_.current ? QString::number(entry_.current->I) : QString());
  Text2->setText(entry_.current ? QString::number(entry_.current->J) : QString());
  for (int k = 0; k < 4; ++k) {
    // These writes raise editTextChanged, which the presenting_ flag set above ignores.
    Combo2[k]->setEditText(Q(entry_.details[static_cast<std::size_t>(k)]));
    Combo2[k]->setEnabled(stage == Stage::DetailEntry);
  }
  SetItems(Combo6, CellItems(entry_.greenCells), entry_.greenCells.selected);
  Command10->setVisible(stage == Stage::GreenChoice && !entry_.greenCells.cells.empty());
  Combo7->setEditText(Q(entry_.density));

  // The map view's controls are refreshed from the viewport, and the caption is built from the
  // store for step 7.
  step_ui::PresentMapView(*this, viewport_, backgroundLoaded_);
  setWindowTitle(Q(step_frame::StepCaption(store_, 7)));
  presenting_ = false;
}

}  // namespace varmodata
