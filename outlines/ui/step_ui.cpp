// Construction shared by the data program's map step windows.
#include "outlines/ui/step_ui.h"

#include <QAction>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>

#include "platform/widgets/picture_box.h"

namespace varmodata::step_ui {

// Writes a style sheet holding only the background colour, so any style sheet set on the widget
// earlier is replaced, not merged.
void Colour(QWidget* w, common::Rgb c) {
  w->setStyleSheet(QString("background-color: rgb(%1,%2,%3);").arg(c.r).arg(c.g).arg(c.b));
}

// The button is parented to `parent`, so Qt deletes it with that widget. Used both for
// window-level step buttons and for buttons inside the zoom group box.
QPushButton* Button(QWidget* parent, const char* name, std::string_view caption, QRect geometry, common::Rgb colour) {
  auto* b = new QPushButton(Q(caption), parent);
  b->setObjectName(name);
  b->setGeometry(geometry);
  Colour(b, colour);
  return b;
}

// A null `name` leaves the label's object name unset.
QLabel* Text(QWidget* parent, const char* name, std::string_view text, QRect geometry) {
  auto* l = new QLabel(Q(text), parent);
  if (name != nullptr) l->setObjectName(name);
  l->setGeometry(geometry);
  return l;
}

MapFrame BuildMapFrame(QWidget* window) {
  MapFrame map;
  // The holder and both scroll bars share the origin x 8, y kTop + 6, so the horizontal bar sits
  // right under the view and the vertical bar right of it.
  map.holder = new QFrame(window);
  map.holder->setObjectName("Picture1");
  map.holder->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  map.holder->setLineWidth(platform::PictureBox::kBorderWidth);
  map.holder->setGeometry(8, kTop + 6, kViewWidth, kViewHeight);
  // The picture sits inside the holder shifted by the border width, while its surface is sized to
  // the whole view, so its right and bottom edges run under the holder's border.
  map.picture = new platform::PictureBox(map.holder);
  map.picture->setObjectName("Picture2");
  map.picture->move(platform::PictureBox::kBorderWidth, platform::PictureBox::kBorderWidth);
  map.picture->Surface().SetPictureSize(kViewWidth, kViewHeight);
  map.picture->lower();  // the frame's border stays visible over the surface
  // A second picture box, parented to the window and hidden.
  map.work = new platform::PictureBox(window);
  map.work->setObjectName("Picture3");
  map.work->SetBorder(true);  // W_img, H_img: the picture plus the holder's frame
  map.work->hide();
  map.horizontal = new QScrollBar(Qt::Horizontal, window);
  map.horizontal->setObjectName("HScroll1");
  map.horizontal->setGeometry(8, kTop + 6 + kViewHeight, kViewWidth, 17);
  map.vertical = new QScrollBar(Qt::Vertical, window);
  map.vertical->setObjectName("VScroll1");
  map.vertical->setGeometry(8 + kViewWidth, kTop + 6, 17, kViewHeight);
  // Repaint when the thumb is released, not while it is dragged.
  for (QScrollBar* s : {map.horizontal, map.vertical}) s->setTracking(false);
  return map;
}

StepButtons BuildStepButtons(QWidget* window, const char* backName, const char* nextName, const char* exitName,
                             const char* helpName) {
  // Row top is the map bottom plus the 17-pixel horizontal bar plus a 9-pixel gap. The buttons run
  // left to right 8 pixels apart: back at 8 (width 100, ends 108), next at 116 (width 130, ends
  // 246), exit at 254 (width 80, ends 334), help at 342.
  const int by = kTop + 6 + kViewHeight + 26;
  StepButtons buttons;
  buttons.back = Button(window, backName, "前へ戻る", QRect(8, by, 100, 40), kBackColour);
  buttons.next = Button(window, nextName, "　保存して　次へ", QRect(116, by, 130, 40), kActionColour);
  buttons.exit = Button(window, exitName, "終了", QRect(254, by, 80, 40), kEndColour);
  buttons.help = Button(window, helpName, "プログラム概要の表示", QRect(342, by, 132, 40), kHelpColour);
  return buttons;
}

ZoomFrame BuildZoomFrame(QWidget* window, const char* frameName, const ZoomLayout& layout) {
  ZoomFrame zoom;
  zoom.frame = new QGroupBox(Q("画像拡大・縮小"), window);
  zoom.frame->setObjectName(frameName);
  zoom.frame->setGeometry(layout.frame);
  // The zoom buttons always get the names Command4 and Command5, whatever frame name the window
  // passes; only their top and height come from the layout.
  zoom.zoomIn =
      Button(zoom.frame, "Command4", "拡大", QRect(8, layout.buttonTop, 60, layout.buttonHeight), kZoomColour);
  zoom.zoomOut =
      Button(zoom.frame, "Command5", "縮小", QRect(74, layout.buttonTop, 60, layout.buttonHeight), kZoomColour);
  // The label starts at the original size, factor 1.
  zoom.label = Text(zoom.frame, "Label40", "元サイズ ×1", layout.label);
  return zoom;
}

QMenuBar* BuildMenuBar(QWidget* window) {
  auto* bar = new QMenuBar(window);
  // Fixed geometry across the top of the window, 24 pixels high.
  bar->setGeometry(0, 0, 1010, 24);
  return bar;
}

MenuTail AddMenuTail(QMenuBar* bar) {
  MenuTail tail;
  // Disabled blank actions serve as gaps; only the back, next and help actions are returned for
  // the caller to wire up.
  bar->addAction(Q(" "))->setEnabled(false);
  tail.back = bar->addAction(Q("前へ戻る"));
  tail.next = bar->addAction(Q("次へ進む"));
  bar->addAction(Q(" "))->setEnabled(false);
  tail.help = bar->addAction(Q("ヘルプ"));
  return tail;
}

}  // namespace varmodata::step_ui
