// The frames of the simulator's main window.
#include "simulator/ui/main_panels.h"

#include <QPainter>
#include <QSignalBlocker>
#include <cmath>

#include "common/codes.h"
#include "simulator/scenario/conditions.h"
#include "simulator/ui/prompts.h"
#include "simulator/view/main_layout.h"
#include "simulator/view/map_render.h"
#include "simulator/view/panel_state.h"

namespace varmo {

namespace {

// The label is a child of parent and is named for lookups by name. Its geometry is absolute within
// the frame.
QLabel* MakeLabel(QWidget* parent, const QString& name, const QString& text, int x, int y, int w, int h,
                  Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
  auto* l = new QLabel(text, parent);
  l->setObjectName(name);
  l->setGeometry(x, y, w, h);
  l->setAlignment(align);
  return l;
}

// The height is fixed at 22 pixels, and the drop-down shows at most 15 items before it scrolls.
QComboBox* MakeCombo(QWidget* parent, const QString& name, int x, int y, int w) {
  auto* c = new QComboBox(parent);
  c->setObjectName(name);
  c->setGeometry(x, y, w, 22);
  c->setMaxVisibleItems(15);
  return c;
}

QPushButton* MakeButton(QWidget* parent, const QString& name, const QString& text, int x, int y, int w, int h) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(name);
  b->setGeometry(x, y, w, h);
  return b;
}

// Builds names in the form "name(k)": Indexed("Label20", 0) gives "Label20(0)", the form
// EvacuationView looks up with findChild.
QString Indexed(const char* name, int k) { return QString("%1(%2)").arg(name).arg(k); }

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Leaves an unchanged list alone, so its selection survives. Any difference clears the list and
// refills it.
void SetItems(QComboBox* combo, const std::vector<std::string>& items) {
  bool same = combo->count() == static_cast<int>(items.size());
  for (int k = 0; same && k < combo->count(); ++k) same = combo->itemText(k) == Q(items[static_cast<std::size_t>(k)]);
  if (same) return;
  combo->clear();
  for (const auto& item : items) combo->addItem(Q(item));
}

// A text that is not in the list leaves the current selection as it was.
void SelectText(QComboBox* combo, const QString& text) {
  const int index = combo->findText(text);
  if (index >= 0) combo->setCurrentIndex(index);
}

void Apply(QWidget* w, const simulator::ControlState& c) {
  w->setVisible(c.Visible);
  w->setEnabled(c.Enabled);
}

// Sets only the size; the owner places the frame.
void SetupFrame(QGroupBox* frame, const char* name, const char* caption, int w, int h) {
  frame->setObjectName(name);
  frame->setTitle(QString::fromUtf8(caption));
  frame->resize(w, h);
}

}  // namespace

Swatch::Swatch(QWidget* parent, const QString& name, int x, int y, int w, int h) : QFrame(parent) {
  setObjectName(name);
  setGeometry(x, y, w, h);
  setFrameShape(QFrame::Box);
  setLineWidth(1);
  // Without automatic fill, the palette colour set in SetColour would not be painted.
  setAutoFillBackground(true);
}

void Swatch::SetColour(common::Rgb colour) {
  QPalette p = palette();
  p.setColor(QPalette::Window, QColor(colour.r, colour.g, colour.b));
  // Keeps the box border black whatever the swatch colour.
  p.setColor(QPalette::WindowText, Qt::black);
  setPalette(p);
}

QFrame* MakeViewFrame(QWidget* parent, const QString& name) {
  auto* f = new QFrame(parent);
  f->setObjectName(name);
  // A red 1-pixel border with a transparent inside; mouse events pass through to the widget
  // underneath.
  f->setStyleSheet("QFrame { border: 1px solid rgb(255,0,0); background: transparent; }");
  f->setAttribute(Qt::WA_TransparentForMouseEvents);
  return f;
}

LegendPanel::LegendPanel(QWidget* parent) : QGroupBox(parent) {
  SetupFrame(this, "Frame1", "領域構成データ", simulator::kLegendFrameNarrow, simulator::kLegendFrameHeight);
  // The two evacuee captions are too wide for their swatch's column: each
  // takes two lines, broken between its two words.
  static const char* kNames[11] = {"裸木造", "防火木造", "準耐火造", "耐火造",       "空地",        "炎上",
                                   "焼失",   "他刻出火", "緑地",     "避難者\n安全", "避難者\n危険"};
  // Swatches 0..8 fill the 570-pixel frame; the two evacuee swatches lie in
  // the strip the frame gains during evacuation runs (657 pixels).
  for (int k = 0; k < 11; ++k) {
    // Class columns are 62 pixels apart starting at x 6, so column 8 starts at 502 and ends at
    // 562. The evacuee columns start at 572 and 615 and are 42 wide, so the last ends at 657.
    const int x = k < 9 ? 6 + 62 * k : 572 + 43 * (k - 9);
    const int w = k < 9 ? 60 : 42;
    // The 24-pixel swatch is centred in its column: column 0 puts it at 6 + (60 - 24) / 2 = 24.
    Shape1[static_cast<std::size_t>(k)] = new Swatch(this, Indexed("Shape1", k), x + (w - 24) / 2, 20, 24, 16);
    // Evacuee captions get a 32-pixel, word-wrapped label for their two lines; the others get one
    // 18-pixel line.
    Label1[static_cast<std::size_t>(k)] = MakeLabel(this, Indexed("Label1", k), QString::fromUtf8(kNames[k]), x, 38, w,
                                                    k < 9 ? 18 : 32, Qt::AlignHCenter | Qt::AlignTop);
    Label1[static_cast<std::size_t>(k)]->setWordWrap(k >= 9);
  }
  // Shares under the class swatches; 5 (the fire-start area) under "炎上", 6 under "緑地".
  static const int kUnder[7] = {0, 1, 2, 3, 4, 5, 8};
  for (int k = 0; k < 7; ++k) {
    // Each share label is 64 wide and starts 2 pixels left of its column, which centres it over
    // the 60-pixel column. Share 6 goes under column 8, at x 500.
    const int col = kUnder[k];
    Label2[static_cast<std::size_t>(k)] =
        MakeLabel(this, Indexed("Label2", k), "", 6 + 62 * col - 2, 60, 64, 18, Qt::AlignHCenter | Qt::AlignVCenter);
  }
  // One colour per caption, in the order of kNames.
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
  for (int k = 0; k < 11; ++k) Shape1[static_cast<std::size_t>(k)]->SetColour(kLegend[k]);
}

CellDataPanel::CellDataPanel(QWidget* parent) : QGroupBox(parent) {
  SetupFrame(this, "Frame7", "メッシュ構成データ", simulator::kLegendFrameNarrow, simulator::kLegendFrameHeight);
  MakeLabel(this, "Label8", "位置番号(→，↓)", 8, 20, 110, 18);
  // Both position numbers start at "1" until Present writes the selected cell.
  Label11[0] = MakeLabel(this, Indexed("Label11", 0), "1", 8, 42, 50, 20, Qt::AlignCenter);
  Label11[1] = MakeLabel(this, Indexed("Label11", 1), "1", 60, 42, 50, 20, Qt::AlignCenter);
  for (QLabel* l : Label11) l->setFrameShape(QFrame::Panel), l->setFrameShadow(QFrame::Sunken);
  static const char* kHeads[5] = {"属性", "建蔽率", "裸木造率", "防火木造率", "耐火造率"};
  for (int k = 0; k < 5; ++k) {
    // Five heading columns 74 pixels apart from x 124; the last starts at 420. The value labels
    // below share the same columns.
    MakeLabel(this, Indexed("Label10", k), QString::fromUtf8(kHeads[k]), 124 + 74 * k, 20, 72, 18, Qt::AlignCenter);
    Label9[static_cast<std::size_t>(k)] =
        MakeLabel(this, Indexed("Label9", k), "", 124 + 74 * k, 42, 72, 20, Qt::AlignCenter);
    Label9[static_cast<std::size_t>(k)]->setFrameShape(QFrame::Panel);
    Label9[static_cast<std::size_t>(k)]->setFrameShadow(QFrame::Sunken);
  }
  MakeLabel(this, "Label13", "炎上メッシュ数", 124, 76, 96, 20);
  // Slots 7 and 8 of Label9 hold the two counts. Present writes slots 0 to 4, 7 and 8.
  Label9[7] = MakeLabel(this, Indexed("Label9", 7), "0", 222, 76, 60, 20, Qt::AlignRight | Qt::AlignVCenter);
  MakeLabel(this, "Label23", "延焼メッシュ数", 310, 76, 96, 20);
  Label9[8] = MakeLabel(this, Indexed("Label9", 8), "0", 408, 76, 60, 20, Qt::AlignRight | Qt::AlignVCenter);
}

IgnitionLegendPanel::IgnitionLegendPanel(QWidget* parent) : QGroupBox(parent) {
  SetupFrame(this, "Frame9", "建物の発火時間の目安", simulator::kLegendFrameNarrow, simulator::kLegendFrameHeight);
  Label21 = MakeLabel(this, "Label21", "シミュレーション開始から～時間後に発火", 8, 18, 400, 18);
  // The time scale (fire start and 30 half hours) in one row of touching
  // swatches; burning and not affected stand apart to its right, each with
  // its caption under it like the hour marks.
  constexpr int kLeft = 10, kStep = 15, kWidth = 14;
  // The scale ends with swatch 30 at 10 + 15 × 30 = 460, which is 474 with its width. Burning
  // starts at 488 and not affected at 530.
  constexpr int kBurningLeft = kLeft + kStep * 31 + 13;
  constexpr int kUnaffectedLeft = kBurningLeft + 42;
  // Swatch 0 is the fire start and swatches 31 and 32 are burning and not affected. Swatch k from
  // 1 to 30 takes the colour for 30·k minutes, so swatch 30 is 900 minutes, or 15 hours.
  for (int k = 0; k < 33; ++k) {
    const int x = k <= 30 ? kLeft + kStep * k : (k == 31 ? kBurningLeft : kUnaffectedLeft);
    auto* s = new Swatch(this, Indexed("Shape3", k), x, 40, kWidth, 22);
    if (k == 0)
      s->SetColour({0, 0, 0});
    else if (k <= 30)
      s->SetColour(simulator::IgnitionTimeColour(30 * k));
    else if (k == 31)
      s->SetColour({255, 0, 0});
    else
      s->SetColour({255, 255, 255});
    Shape3[static_cast<std::size_t>(k)] = s;
  }
  // Marks centred under their swatches: the fire start, every hour (two
  // swatches per hour), burning and not affected.
  auto mark = [&](const QString& text, int swatchLeft, int w) {
    // The mark is centred on the swatch's middle: hour 1 sits over swatch 2 at x 40, so a 28-wide
    // label starts at 40 + 7 - 14 = 33.
    QLabel* l =
        MakeLabel(this, "Label17", text, swatchLeft + kWidth / 2 - w / 2, 64, w, 16, Qt::AlignHCenter | Qt::AlignTop);
    // All marks share one object name and are reached through the Label17 vector.
    Label17.push_back(l);
  };
  mark("出火", kLeft, 32);
  for (int hour = 1; hour <= 15; ++hour) mark(QString::number(hour), kLeft + kStep * 2 * hour, 28);
  mark("炎上", kBurningLeft, 28);
  mark("影響なし", kUnaffectedLeft, 52);
  // The unit caption starts at the middle of swatch 14, the seven-hour mark.
  MakeLabel(this, "Label25", "(時間)", kLeft + kStep * 2 * 7 + kWidth / 2, 82, 60, 16, Qt::AlignHCenter | Qt::AlignTop);
}

StatePanel::StatePanel(QWidget* parent) : QGroupBox(parent) {
  SetupFrame(this, "Frame2", "読み込みデータ", 150, 55);
  MakeLabel(this, "Label4", "状態名：", 6, 24, 50, 20);
  Combo11 = MakeCombo(this, "Combo11", 54, 23, 90);
}

BackgroundPanel::BackgroundPanel(QWidget* parent) : QGroupBox(parent) {
  SetupFrame(this, "Frame3", "背景画像", 150, 55);
  static const char* kCaptions[2] = {"地図画像", "航空写真"};
  for (int k = 0; k < 2; ++k) {
    // The two radio buttons share a parent, so Qt makes them exclusive of each other.
    auto* o = new QRadioButton(QString::fromUtf8(kCaptions[k]), this);
    o->setObjectName(Indexed("Option2", k));
    o->setGeometry(8 + 70 * k, 24, 70, 22);
    Option2[static_cast<std::size_t>(k)] = o;
  }
}

TreesPanel::TreesPanel(QWidget* parent) : QGroupBox(parent) {
  SetupFrame(this, "Frame4", "防火樹木設定", 305, 60);
  static const char* kCaptions[2] = {"樹木なし", "樹木あり"};
  for (int k = 0; k < 2; ++k) {
    auto* o = new QRadioButton(QString::fromUtf8(kCaptions[k]), this);
    o->setObjectName(Indexed("Option3", k));
    o->setGeometry(8 + 86 * k, 26, 84, 22);
    Option3[static_cast<std::size_t>(k)] = o;
  }
  Picture4 = new platform::PictureBox(this);
  Picture4->setObjectName("Picture4");
  // The 60 × 36 picture holds the tree drawn in DrawTree: its trunk reaches y 34 and its crown
  // spans x 19 to 41.
  Picture4->Surface().SetPictureSize(60, 36);
  Picture4->move(230, 18);
}

WindArrows::WindArrows(QWidget* parent) : QWidget(parent) { setObjectName("Line1"); }

void WindArrows::SetDirection(std::int16_t from) {
  // Repaints only on a real change of direction.
  if (from == from_) return;
  from_ = from;
  update();
}

QString WindArrows::Direction() const { return Q(std::string(simulator::WindDirectionName(from_))); }

void WindArrows::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QPointF c(width() / 2.0, height() / 2.0);
  // Half the smaller side less a 4-pixel margin; the 72 × 62 widget gives r = 27.
  const double r = std::min(width(), height()) / 2.0 - 4;
  p.setPen(QPen(Qt::black, 1));
  p.drawLine(QPointF(c.x() - r, c.y()), QPointF(c.x() + r, c.y()));
  p.drawLine(QPointF(c.x(), c.y() - r), QPointF(c.x(), c.y() + r));
  // Where the wind blows to, on screen (y down), by the direction number it
  // comes from: north, north-east, east ... north-west.
  static const struct {
    double dx, dy;
  } kTo[8] = {{0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}};
  // A direction outside 0 to 7 leaves only the cross.
  if (from_ >= 0 && from_ < 8) {
    const auto& d = kTo[from_];
    const double n = std::hypot(d.dx, d.dy);
    const QPointF u(d.dx / n, d.dy / n);
    const QPointF tail = c - u * r * 0.8;
    const QPointF head = c + u * r * 0.8;
    // The perpendicular of u. The two head strokes go 10 pixels back along u and 6 to each side.
    const QPointF side(-u.y(), u.x());
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(QColor(0, 160, 0), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(tail, head);
    p.drawLine(head, head - u * 10 + side * 6);
    p.drawLine(head, head - u * 10 - side * 6);
  }
}

ConditionsPanel::ConditionsPanel(QWidget* parent) : QGroupBox(parent) {
  SetupFrame(this, "Frame5", "火災シミュレーション設定", 305, 209);
  // Everything down to the result switches lies within the 153 pixels the
  // frame keeps during evacuee placement, when the evacuee frame starts
  // 150 pixels below its top.
  Label3[0] = MakeLabel(this, Indexed("Label3", 0), "風向", 10, 22, 60, 20);
  Combo1 = MakeCombo(this, "Combo1", 74, 21, 70);
  Arrows = new WindArrows(this);
  Arrows->setGeometry(222, 64, 72, 62);
  Label3[1] = MakeLabel(this, Indexed("Label3", 1), "風速", 10, 47, 60, 20);
  Combo2 = MakeCombo(this, "Combo2", 74, 46, 70);
  Label3[2] = MakeLabel(this, Indexed("Label3", 2), "(メートル毎秒)", 148, 47, 100, 20);
  Label3[3] = MakeLabel(this, Indexed("Label3", 3), "単位時間", 10, 72, 60, 20);
  Combo3 = MakeCombo(this, "Combo3", 74, 71, 70);
  Label3[4] = MakeLabel(this, Indexed("Label3", 4), "(分)", 148, 72, 40, 20);
  Label3[5] = MakeLabel(this, Indexed("Label3", 5), "終了時間", 10, 97, 60, 20);
  Combo4 = MakeCombo(this, "Combo4", 74, 96, 70);
  Label3[6] = MakeLabel(this, Indexed("Label3", 6), "(時間後)", 148, 97, 60, 20);
  static const char* kChecks[2] = {"計算結果保存", "画像保存"};
  for (int k = 0; k < 2; ++k) {
    auto* c = new QCheckBox(QString::fromUtf8(kChecks[k]), this);
    c->setObjectName(Indexed("Check2", k));
    c->setGeometry(10 + 120 * k, 122, 116, 22);
    Check2[static_cast<std::size_t>(k)] = c;
  }
  Check3 = new QCheckBox("時間経過による条件の自動変更", this);
  Check3->setObjectName("Check3");
  Check3->setGeometry(10, 156, 260, 22);
  // Below the 209-pixel edge: reachable only while the frame is 313 pixels high.
  Combo5 = MakeCombo(this, "Combo5", 10, 214, 70);
  Label3[7] = MakeLabel(this, Indexed("Label3", 7), "(分経過した時)", 84, 215, 110, 20);
  Label3[8] = MakeLabel(this, Indexed("Label3", 8), "条件", 10, 246, 40, 20);
  Combo6 = MakeCombo(this, "Combo6", 50, 245, 200);
  Command7 = MakeButton(this, "Command7", "設定を変更", 50, 276, 100, 26);
  Command8 = MakeButton(this, "Command8", "設定を削除", 156, 276, 100, 26);
  // The four choice lists are filled once here; Present only selects within them.
  SetItems(Combo1, simulator::WindDirectionItems());
  SetItems(Combo2, simulator::WindSpeedItems());
  SetItems(Combo3, simulator::UnitTimeItems());
  SetItems(Combo4, simulator::EndTimeItems());
}

ProgressPanel::ProgressPanel(QWidget* parent) : QGroupBox(parent) {
  SetupFrame(this, "Frame6", "シミュレーション進行", 305, 100);
  // The frame lies over the two buttons above the view switches; it shows
  // only during a run, opaque and on top.
  setAutoFillBackground(true);
  // Each row makes a caption, a right-aligned value and a unit, named after the value label with
  // "Head" and "Unit" added. Only the value label is kept.
  auto row = [&](const char* name, const char* head, const char* unit, int y) {
    MakeLabel(this, QString(name) + "Head", QString::fromUtf8(head), 10, y, 110, 18);
    QLabel* v = MakeLabel(this, name, "0", 124, y, 90, 18, Qt::AlignRight | Qt::AlignVCenter);
    MakeLabel(this, QString(name) + "Unit", QString::fromUtf8(unit), 220, y, 60, 18);
    return v;
  };
  Label5 = row("Label5", "経過時間", "(分)", 20);
  Label6 = row("Label6", "延焼面積", "(㎡)", 40);
  Label22 = row("Label22", "延焼建物数", "(軒)", 60);
  Label12 = row("Label12", "延焼建物面積", "(㎡)", 80);
}

EvacuationPanel::EvacuationPanel(QWidget* parent) : QGroupBox(parent) {
  SetupFrame(this, "Frame8", "避難シミュレーション設定", 305, 190);
  // Captions in a column wide enough for "避難開始タイミング", the boxes to their right.
  constexpr int kBox = 136;
  MakeLabel(this, "Label18", "設定番号", 10, 22, 122, 20);
  Combo7 = MakeCombo(this, "Combo7", kBox, 21, 60);
  MakeLabel(this, "Label14", "建物番号", 10, 48, 122, 20);
  Label19 = MakeLabel(this, "Label19", "未設定", kBox, 48, 90, 20);
  MakeLabel(this, Indexed("Label20", 0), "避難開始タイミング", 10, 74, 122, 20);
  Combo9 = MakeCombo(this, "Combo9", kBox, 73, 60);
  MakeLabel(this, Indexed("Label20", 1), "(分後)", kBox + 64, 74, 60, 20);
  MakeLabel(this, Indexed("Label15", 0), "避難速度", 10, 100, 122, 20);
  Combo8 = MakeCombo(this, "Combo8", kBox, 99, 60);
  MakeLabel(this, Indexed("Label15", 1), "(km/時)", kBox + 64, 100, 60, 20);
  MakeLabel(this, "Label16", "経路", 10, 126, 122, 20);
  Combo10 = MakeCombo(this, "Combo10", kBox, 125, 295 - kBox);
  Command9 = MakeButton(this, "Command9", "設定を削除", 90, 156, 100, 26);
  Command10 = MakeButton(this, "Command10", "設定を保存", 196, 156, 100, 26);
  // EvacuationView selects "2" from these items when the box shows nothing.
  SetItems(Combo8, simulator::EvacuationSpeedItems());
}

HeatDistancePanel::HeatDistancePanel(QWidget* parent) : QGroupBox(parent) {
  SetupFrame(this, "Frame11", "熱量影響距離", 305, 122);
  // The frame lies over the state, background and tree frames, and ends
  // above the fire settings' frame: it is filled, so their controls do not
  // show through its figures.
  setAutoFillBackground(true);
  static const char* kCurrent[3] = {"風下：", "風横：", "風上："};
  // Label26 slot 0 is the heading. For side d, slot 3d + 1 holds the caption and slot 3d + 2 the
  // value, so values go to slots 2, 5 and 8.
  Label26[0] = MakeLabel(this, Indexed("Label26", 0), "現在 (m)", 10, 20, 120, 18);
  for (int d = 0; d < 3; ++d) {
    Label26[static_cast<std::size_t>(3 * d + 1)] =
        MakeLabel(this, Indexed("Label26", 3 * d + 1), QString::fromUtf8(kCurrent[d]), 10, 38 + 20 * d, 50, 18);
    Label26[static_cast<std::size_t>(3 * d + 2)] =
        MakeLabel(this, Indexed("Label26", 3 * d + 2), "", 60, 38 + 20 * d, 60, 18, Qt::AlignRight | Qt::AlignVCenter);
  }
  static const char* kCompass[8] = {"北西：", "北：", "北東：", "東：", "南東：", "南：", "南西：", "西："};
  Label27[0] = MakeLabel(this, Indexed("Label27", 0), "最大値 (m)", 140, 20, 150, 18);
  for (int d = 0; d < 8; ++d) {
    // Two columns of four, 80 pixels apart: d = 5 gives column 1, row 1, at x 220 and y 58.
    const int x = 140 + 80 * (d / 4);
    const int y = 38 + 20 * (d % 4);
    Label27[static_cast<std::size_t>(3 * d + 1)] =
        MakeLabel(this, Indexed("Label27", 3 * d + 1), QString::fromUtf8(kCompass[d]), x, y, 40, 18);
    Label27[static_cast<std::size_t>(3 * d + 2)] =
        MakeLabel(this, Indexed("Label27", 3 * d + 2), "", x + 38, y, 38, 18, Qt::AlignRight | Qt::AlignVCenter);
  }
}

// ---------------------------------------------------------------------------
// Present: each frame from the window's panel state

void LegendPanel::Present(const simulator::PanelState& panel) {
  Apply(this, panel.Frame1);
  // Only the width follows the panel state; it grows to uncover the evacuee strip.
  resize(panel.Frame1Width, height());
  for (std::size_t k = 0; k < 7; ++k) Label2[k]->setText(Q(panel.Label2[k]));
}

void CellDataPanel::Present(const simulator::PanelState& panel, const simulator::MapSelection& selection) {
  Apply(this, panel.Frame7);
  Label11[0]->setText(QString::number(selection.SelectedI));
  Label11[1]->setText(QString::number(selection.SelectedJ));
  for (std::size_t k = 0; k < 5; ++k) Label9[k]->setText(Q(selection.CellTexts[k]));
  // The burning and spread counts come as ready-made texts from the panel state.
  Label9[7]->setText(Q(panel.Label97));
  Label9[8]->setText(Q(panel.Label98));
}

void IgnitionLegendPanel::Present(const simulator::PanelState& panel) { Apply(this, panel.Frame9); }

void StatePanel::Present(const simulator::PanelState& panel, const simulator::Model& model) {
  Apply(this, panel.Frame2);
  // Blocked so that refilling or reselecting does not fire the state choice.
  const QSignalBlocker b(Combo11);
  SetItems(Combo11, model.StateList);
  SelectText(Combo11, Q(model.StateName));
  Combo11->setEnabled(panel.Combo11.Enabled);
}

void BackgroundPanel::Present(const simulator::PanelState& panel, const simulator::Model& model) {
  Apply(this, panel.Frame3);
  const QSignalBlocker s0(Option2[0]), s1(Option2[1]);
  // An empty aerial path never counts as a match, so the map option is checked.
  const bool aerial = !model.AerialPhotoPath.empty() && model.BackgroundPath == model.AerialPhotoPath;
  Option2[aerial ? 1 : 0]->setChecked(true);
  // Availability, not the panel state, decides whether the aerial option can be chosen.
  Option2[1]->setEnabled(model.AerialPhotoAvailable);
}

void TreesPanel::Present(const simulator::PanelState& panel, const simulator::Model& model) {
  Apply(this, panel.Frame4);
  const QSignalBlocker s0(Option3[0]), s1(Option3[1]);
  Option3[model.TreesChosen ? 1 : 0]->setChecked(true);
  Option3[0]->setEnabled(panel.Option30.Enabled);
  Option3[1]->setEnabled(panel.Option31.Enabled);
  // A load (a reload among them) chooses no trees: the picture follows the choice.
  if (treeDrawn_ != model.TreesChosen) DrawTree(model.TreesChosen);
}

void TreesPanel::Bind(simulator::Model& model, Hooks hooks) {
  model_ = &model;
  hooks_ = std::move(hooks);
  // Clicks do nothing until Bind has run: Option3_Click returns at once while model_ is null.
  for (int k = 0; k < 2; ++k)
    connect(Option3[static_cast<std::size_t>(k)], &QRadioButton::clicked, this, [this, k] { Option3_Click(k); });
}

void TreesPanel::Option3_Click(int index) {
  // Without a model, or when the dataShown hook is missing or returns false, the click changes no
  // data. The radio button has already moved, and the next Present checks the model's choice
  // again.
  if (!model_ || !(hooks_.dataShown && hooks_.dataShown())) return;
  model_->TreesChosen = index == 1;
  DrawTree(index == 1);
  // The green share area is recomputed from the chosen trees, or set to 0 without trees.
  model_->GreenShareArea = index == 1 ? simulator::ChosenTreeArea(*model_) : 0;
  // The frames are updated first; the material window opens only when trees are chosen, and the
  // map is redrawn last.
  if (hooks_.present) hooks_.present();
  if (index == 1 && hooks_.showGreenMaterial) hooks_.showGreenMaterial();
  if (hooks_.drawPicture) hooks_.drawPicture();
}

void TreesPanel::DrawTree(bool trees) {
  platform::DrawingSurface& s = Picture4->Surface();
  s.SetAutoRedraw(true);
  // Cls wipes the previous drawing, so choosing no trees leaves an empty picture.
  s.Cls();
  if (trees) {
    // A small tree: a trunk and a round green crown.
    s.Box(27, 22, 33, 34, {120, 72, 24}, true);
    s.SetFillStyle(platform::FillStyle::Solid);
    s.SetFillColor({0, 128, 0});
    s.Circle(30, 14, 11, {0, 128, 0});
    // Transparent fill is restored after the crown, so later shapes on this surface are not
    // filled.
    s.SetFillStyle(platform::FillStyle::Transparent);
  }
  s.SetAutoRedraw(false);
  Picture4->Refresh();
  treeDrawn_ = trees;
}

void ProgressPanel::Present(const simulator::PanelState& panel) {
  Apply(this, panel.Frame6);
  // Raised only while shown, so it lies above the buttons it covers.
  if (isVisible()) raise();
  Label5->setText(Q(panel.Label5));
  Label6->setText(Q(panel.Label6));
  Label22->setText(Q(panel.Label22));
  Label12->setText(Q(panel.Label12));
}

void HeatDistancePanel::Present(const simulator::HeatDistanceState& state) {
  // Without texts, the figures already shown stay as they are; only the visibility changes.
  if (state.Texts) {
    for (std::size_t d = 0; d < 3; ++d) Label26[3 * d + 2]->setText(Q(state.Texts->Current[d]));
    for (std::size_t d = 0; d < 8; ++d) Label27[3 * d + 2]->setText(Q(state.Texts->Maxima[d]));
  }
  setVisible(state.Visible);
}

// ---------------------------------------------------------------------------
// The conditions frame

void ConditionsPanel::Bind(simulator::Model& model, platform::Prompter& prompter, Hooks hooks) {
  model_ = &model;
  prompter_ = &prompter;
  hooks_ = std::move(hooks);
  // activated fires only on a choice by the user, so the selections Present makes under its
  // blockers never reach these handlers.
  connect(Combo1, &QComboBox::activated, this, [this] { Combo1_Click(); });
  connect(Combo2, &QComboBox::activated, this, [this] { Combo2_Click(); });
  connect(Combo3, &QComboBox::activated, this, [this] { Combo3_Click(); });
  connect(Combo4, &QComboBox::activated, this, [this] { Combo4_Click(); });
  for (int k = 0; k < 2; ++k)
    connect(Check2[static_cast<std::size_t>(k)], &QCheckBox::clicked, this,
            [this, k](bool on) { Check2_Click(k, on); });
  connect(Check3, &QCheckBox::clicked, this, [this] { Check3_Click(); });
  connect(Combo5, &QComboBox::activated, this, [this] { Combo5_Click(); });
  connect(Combo6, &QComboBox::activated, this, [this] { Combo6_Click(); });
  connect(Command7, &QPushButton::clicked, this, [this] { Command7_Click(); });
  connect(Command8, &QPushButton::clicked, this, [this] { Command8_Click(); });
}

void ConditionsPanel::Changed() {
  if (hooks_.present) hooks_.present();
}

void ConditionsPanel::Combo1_Click() {
  // Text that gives no direction code changes nothing, but the frames are still presented.
  if (auto direction = simulator::WindDirectionCode(Combo1->currentText().toStdString()))
    simulator::ChooseWindDirection(*model_, *direction);
  Changed();
}

void ConditionsPanel::Combo2_Click() {
  // toInt gives 0 for text that is not a number.
  simulator::ChooseWindSpeed(*model_, static_cast<std::int16_t>(Combo2->currentText().toInt()));
  Changed();
}

void ConditionsPanel::Combo3_Click() { TimeBoxClick(Combo3, false); }

void ConditionsPanel::Combo4_Click() { TimeBoxClick(Combo4, true); }

void ConditionsPanel::TimeBoxClick(QComboBox* box, bool endTime) {
  // When the focus check refuses the change, the time choice is not applied and the focus moves to
  // Combo5.
  if (ConfirmTimeBoxFocus(*model_, *prompter_, endTime)) {
    if (endTime)
      simulator::ChooseEndTime(*model_, box->currentText().toStdString());
    else
      simulator::ChooseUnitTime(*model_, box->currentText().toStdString());
  } else {
    Combo5->setFocus();
  }
  Changed();
}

// Index 0 is the results switch and 1 the images switch; the model is written directly, with no
// presentation afterwards.
void ConditionsPanel::Check2_Click(int index, bool on) { (index == 0 ? model_->SaveResults : model_->SaveImages) = on; }

void ConditionsPanel::Check3_Click() {
  PressTimeVaryingBox(*model_, *prompter_);
  Changed();
  // The map is refreshed after the frames are presented.
  if (hooks_.refreshMap) hooks_.refreshMap();
}

void ConditionsPanel::Combo5_Click() {
  simulator::ChooseChangeTime(*model_, Combo5->currentText().toInt());
  Changed();
  // The pictures are repainted after the frames are presented.
  if (hooks_.repaintPictures) hooks_.repaintPictures();
}

void ConditionsPanel::Combo6_Click() {
  simulator::ChooseConditionItem(*model_, Combo6->currentIndex());
  Changed();
  if (hooks_.repaintPictures) hooks_.repaintPictures();
}

void ConditionsPanel::Command7_Click() {
  Show(*prompter_, simulator::ApplyConditionChange(*model_));
  Changed();
}

void ConditionsPanel::Command8_Click() {
  Show(*prompter_, simulator::DeleteConditionChange(*model_));
  Changed();
}

void ConditionsPanel::Present(const simulator::PanelState& panel) {
  Apply(this, panel.Frame5);
  // Only the height follows the panel state; it exposes or hides the rows below the result
  // switches.
  resize(width(), panel.Frame5Height);
  // Before Bind, only the frame's visibility, enabled state and size are set.
  if (!model_) return;
  const simulator::Model& m = *model_;
  const QSignalBlocker c1(Combo1), c2(Combo2), c3(Combo3), c4(Combo4), c5(Combo5), c6(Combo6);
  SelectText(Combo1, Q(panel.Combo1Text));
  Arrows->SetDirection(m.WindDirectionBox);
  SelectText(Combo2, QString::number(m.WindSpeedBox));
  SelectText(Combo3, Q(panel.Combo3Text));
  SelectText(Combo4, Q(panel.Combo4Text));
  Check2[0]->setChecked(m.SaveResults);
  Check2[1]->setChecked(m.SaveImages);
  Check3->setChecked(m.TimeVaryingMode);
  Combo1->setEnabled(panel.Combo1.Enabled);
  Combo2->setEnabled(panel.Combo2.Enabled);
  Combo3->setEnabled(panel.Combo3.Enabled);
  Combo4->setEnabled(panel.Combo4.Enabled);
  Check2[0]->setEnabled(panel.Check20.Enabled);
  Check2[1]->setEnabled(panel.Check21.Enabled);
  Check3->setEnabled(panel.Check3.Enabled);
  Label3[8]->setVisible(panel.Label38.Visible);
  Combo5->setEnabled(panel.Combo5.Enabled);
  Combo6->setEnabled(panel.Combo6.Enabled);
  // The change-time list is rebuilt from the model on every Present; SetItems leaves it alone when
  // nothing changed.
  std::vector<std::string> times;
  for (std::int32_t minute : simulator::ChangeTimeItems(m)) times.push_back(std::to_string(minute));
  SetItems(Combo5, times);
  // A negative ChangeTimeBox leaves the current selection as it is.
  if (m.ChangeTimeBox >= 0) SelectText(Combo5, QString::number(m.ChangeTimeBox));
  SetItems(Combo6, simulator::ConditionListItems(m));
  // An index outside the rebuilt list is not applied, so the current item stays.
  if (m.ConditionListIndex >= 0 && m.ConditionListIndex < Combo6->count())
    Combo6->setCurrentIndex(m.ConditionListIndex);
  Command7->setText(Q(panel.Command7.Caption));
  Command7->setVisible(panel.Command7.Visible);
  Command8->setVisible(panel.Command8.Visible);
}

}  // namespace varmo
