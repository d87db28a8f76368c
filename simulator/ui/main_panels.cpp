// The frames of the simulator's main window.
#include "simulator/ui/main_panels.h"

#include <QPainter>
#include <cmath>

#include "simulator/main_layout.h"
#include "simulator/map_render.h"
#include "simulator/panel_state.h"

namespace varmo {

namespace {

QLabel* MakeLabel(QWidget* parent, const QString& name, const QString& text, int x, int y, int w, int h,
                  Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
  auto* l = new QLabel(text, parent);
  l->setObjectName(name);
  l->setGeometry(x, y, w, h);
  l->setAlignment(align);
  return l;
}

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

QString Indexed(const char* name, int k) { return QString("%1(%2)").arg(name).arg(k); }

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
  setAutoFillBackground(true);
}

void Swatch::SetColour(common::Rgb colour) {
  QPalette p = palette();
  p.setColor(QPalette::Window, QColor(colour.r, colour.g, colour.b));
  p.setColor(QPalette::WindowText, Qt::black);
  setPalette(p);
}

QFrame* MakeViewFrame(QWidget* parent, const QString& name) {
  auto* f = new QFrame(parent);
  f->setObjectName(name);
  f->setStyleSheet("QFrame { border: 1px solid rgb(255,0,0); background: transparent; }");
  f->setAttribute(Qt::WA_TransparentForMouseEvents);
  return f;
}

LegendPanel::LegendPanel(QWidget* parent) : QGroupBox(parent) {
  SetupFrame(this, "Frame1", "領域構成データ", simulator::kLegendFrameNarrow, simulator::kLegendFrameHeight);
  static const char* kNames[11] = {"裸木造", "防火木造", "準耐火造", "耐火造",     "空地",      "炎上",
                                   "焼失",   "他刻出火", "緑地",     "避難者安全", "避難者危険"};
  // Swatches 0..8 fill the 570-pixel frame; the two evacuee swatches lie in
  // the strip the frame gains during evacuation runs (657 pixels).
  for (int k = 0; k < 11; ++k) {
    const int x = k < 9 ? 6 + 62 * k : 572 + 43 * (k - 9);
    const int w = k < 9 ? 60 : 42;
    Shape1[static_cast<std::size_t>(k)] = new Swatch(this, Indexed("Shape1", k), x + (w - 24) / 2, 20, 24, 16);
    Label1[static_cast<std::size_t>(k)] = MakeLabel(this, Indexed("Label1", k), QString::fromUtf8(kNames[k]), x, 38, w,
                                                    k < 9 ? 18 : 32, Qt::AlignHCenter | Qt::AlignTop);
    Label1[static_cast<std::size_t>(k)]->setWordWrap(k >= 9);
  }
  // Shares under the class swatches; 5 (the fire-start area) under "炎上", 6 under "緑地".
  static const int kUnder[7] = {0, 1, 2, 3, 4, 5, 8};
  for (int k = 0; k < 7; ++k) {
    const int col = kUnder[k];
    Label2[static_cast<std::size_t>(k)] =
        MakeLabel(this, Indexed("Label2", k), "", 6 + 62 * col - 2, 60, 64, 18, Qt::AlignHCenter | Qt::AlignVCenter);
  }
}

CellDataPanel::CellDataPanel(QWidget* parent) : QGroupBox(parent) {
  SetupFrame(this, "Frame7", "メッシュ構成データ", simulator::kLegendFrameNarrow, simulator::kLegendFrameHeight);
  MakeLabel(this, "Label8", "位置番号(→，↓)", 8, 20, 110, 18);
  Label11[0] = MakeLabel(this, Indexed("Label11", 0), "1", 8, 42, 50, 20, Qt::AlignCenter);
  Label11[1] = MakeLabel(this, Indexed("Label11", 1), "1", 60, 42, 50, 20, Qt::AlignCenter);
  for (QLabel* l : Label11) l->setFrameShape(QFrame::Panel), l->setFrameShadow(QFrame::Sunken);
  static const char* kHeads[5] = {"属性", "建蔽率", "裸木造率", "防火木造率", "耐火造率"};
  for (int k = 0; k < 5; ++k) {
    MakeLabel(this, Indexed("Label10", k), QString::fromUtf8(kHeads[k]), 124 + 74 * k, 20, 72, 18, Qt::AlignCenter);
    Label9[static_cast<std::size_t>(k)] =
        MakeLabel(this, Indexed("Label9", k), "", 124 + 74 * k, 42, 72, 20, Qt::AlignCenter);
    Label9[static_cast<std::size_t>(k)]->setFrameShape(QFrame::Panel);
    Label9[static_cast<std::size_t>(k)]->setFrameShadow(QFrame::Sunken);
  }
  MakeLabel(this, "Label13", "炎上メッシュ数", 124, 76, 96, 20);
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
  constexpr int kBurningLeft = kLeft + kStep * 31 + 13;
  constexpr int kUnaffectedLeft = kBurningLeft + 42;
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
    QLabel* l =
        MakeLabel(this, "Label17", text, swatchLeft + kWidth / 2 - w / 2, 64, w, 16, Qt::AlignHCenter | Qt::AlignTop);
    Label17.push_back(l);
  };
  mark("出火", kLeft, 32);
  for (int hour = 1; hour <= 15; ++hour) mark(QString::number(hour), kLeft + kStep * 2 * hour, 28);
  mark("炎上", kBurningLeft, 28);
  mark("影響なし", kUnaffectedLeft, 52);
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
  Picture4->Surface().SetPictureSize(60, 36);
  Picture4->move(230, 18);
}

WindArrows::WindArrows(QWidget* parent) : QWidget(parent) { setObjectName("Line1"); }

void WindArrows::SetDirection(const QString& from) {
  if (from == from_) return;
  from_ = from;
  update();
}

void WindArrows::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QPointF c(width() / 2.0, height() / 2.0);
  const double r = std::min(width(), height()) / 2.0 - 4;
  p.setPen(QPen(Qt::black, 1));
  p.drawLine(QPointF(c.x() - r, c.y()), QPointF(c.x() + r, c.y()));
  p.drawLine(QPointF(c.x(), c.y() - r), QPointF(c.x(), c.y() + r));
  // Where the wind blows to, on screen (y down), for the direction it comes from.
  static const struct {
    const char* from;
    double dx, dy;
  } kTo[8] = {{"東", -1, 0},    {"西", 1, 0},    {"南", 0, -1},   {"北", 0, 1},
              {"南東", -1, -1}, {"北東", -1, 1}, {"南西", 1, -1}, {"北西", 1, 1}};
  for (const auto& d : kTo) {
    if (from_ != QString::fromUtf8(d.from)) continue;
    const double n = std::hypot(d.dx, d.dy);
    const QPointF u(d.dx / n, d.dy / n);
    const QPointF tail = c - u * r * 0.8;
    const QPointF head = c + u * r * 0.8;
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
}

ProgressPanel::ProgressPanel(QWidget* parent) : QGroupBox(parent) {
  SetupFrame(this, "Frame6", "シミュレーション進行", 305, 100);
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
}

HeatDistancePanel::HeatDistancePanel(QWidget* parent) : QGroupBox(parent) {
  SetupFrame(this, "Frame11", "熱量影響距離", 305, 150);
  // The frame lies over the state, background and tree frames: it is filled,
  // so their controls do not show through its figures.
  setAutoFillBackground(true);
  static const char* kCurrent[3] = {"風下：", "風横：", "風上："};
  Label26[0] = MakeLabel(this, Indexed("Label26", 0), "現在 (m)", 10, 20, 120, 18);
  for (int d = 0; d < 3; ++d) {
    Label26[static_cast<std::size_t>(3 * d + 1)] =
        MakeLabel(this, Indexed("Label26", 3 * d + 1), QString::fromUtf8(kCurrent[d]), 10, 40 + 22 * d, 50, 18);
    Label26[static_cast<std::size_t>(3 * d + 2)] =
        MakeLabel(this, Indexed("Label26", 3 * d + 2), "", 60, 40 + 22 * d, 60, 18, Qt::AlignRight | Qt::AlignVCenter);
  }
  static const char* kCompass[8] = {"北西：", "北：", "北東：", "東：", "南東：", "南：", "南西：", "西："};
  Label27[0] = MakeLabel(this, Indexed("Label27", 0), "最大値 (m)", 140, 20, 150, 18);
  for (int d = 0; d < 8; ++d) {
    const int x = 140 + 80 * (d / 4);
    const int y = 40 + 22 * (d % 4);
    Label27[static_cast<std::size_t>(3 * d + 1)] =
        MakeLabel(this, Indexed("Label27", 3 * d + 1), QString::fromUtf8(kCompass[d]), x, y, 40, 18);
    Label27[static_cast<std::size_t>(3 * d + 2)] =
        MakeLabel(this, Indexed("Label27", 3 * d + 2), "", x + 38, y, 38, 18, Qt::AlignRight | Qt::AlignVCenter);
  }
}

MapViewPanel::MapViewPanel(QWidget* parent) : QObject(parent) {
  Picture2 = new QWidget(parent);
  Picture2->setObjectName("Picture2");
  Picture2->setAutoFillBackground(true);
  QPalette p = Picture2->palette();
  p.setColor(QPalette::Window, QColor(128, 128, 128));
  Picture2->setPalette(p);
  Picture1 = new platform::PictureBox(Picture2);
  Picture1->setObjectName("Picture1");
  HScroll1 = new QScrollBar(Qt::Horizontal, parent);
  HScroll1->setObjectName("HScroll1");
  HScroll1->resize(100, 17);
  VScroll1 = new QScrollBar(Qt::Vertical, parent);
  VScroll1->setObjectName("VScroll1");
  VScroll1->resize(17, 100);
  for (QScrollBar* s : {HScroll1, VScroll1}) {
    s->setSingleStep(20);
    s->setPageStep(200);
    s->setRange(0, 0);
  }
  Picture3 = new platform::PictureBox(Picture2);
  Picture3->setObjectName("Picture3");
  Picture3->SetBorder(true);
  Picture3->hide();
  Shape2 = MakeViewFrame(Picture3, "Shape2");
  Frame10 = new QGroupBox("次へ", Picture2);
  Frame10->setObjectName("Frame10");
  Frame10->resize(300, 110);
  // The countdown lies over the map: opaque, with a border, so the map does not show through.
  Frame10->setAutoFillBackground(true);
  Frame10->setStyleSheet(
      "QGroupBox#Frame10 { background: rgb(240,240,240); border: 1px solid rgb(96,96,96); margin-top: 0px;"
      " padding-top: 16px; }"
      "QGroupBox#Frame10::title { subcontrol-origin: padding; left: 8px; top: 2px; }");
  Label24 = new QLabel(Frame10);
  Label24->setObjectName("Label24");
  Label24->setGeometry(10, 20, 280, 50);
  Label24->setWordWrap(true);
  Command12 = MakeButton(Frame10, "Command12", "リピートを停止", 100, 74, 100, 26);
  Frame10->hide();
}

}  // namespace varmo
