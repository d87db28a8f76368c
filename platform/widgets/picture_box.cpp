#include "platform/widgets/picture_box.h"

#include <qdrawutil.h>
#include <QMouseEvent>
#include <QPainter>

#include "platform/pictures/drawing_surface_colour.h"

namespace platform {

namespace {

int ButtonBit(Qt::MouseButton button) {
  switch (button) {
    case Qt::LeftButton:
      return MouseButton::Left;
    case Qt::RightButton:
      return MouseButton::Right;
    case Qt::MiddleButton:
      return MouseButton::Middle;
    default:
      return 0;
  }
}

int ButtonBits(Qt::MouseButtons buttons) {
  int bits = 0;
  if (buttons & Qt::LeftButton) bits |= MouseButton::Left;
  if (buttons & Qt::RightButton) bits |= MouseButton::Right;
  if (buttons & Qt::MiddleButton) bits |= MouseButton::Middle;
  return bits;
}

int ShiftBits(Qt::KeyboardModifiers modifiers) {
  int bits = 0;
  if (modifiers & Qt::ShiftModifier) bits |= ShiftKey::Shift;
  if (modifiers & Qt::ControlModifier) bits |= ShiftKey::Ctrl;
  if (modifiers & Qt::AltModifier) bits |= ShiftKey::Alt;
  return bits;
}

}  // namespace

PictureBox::PictureBox(QWidget* parent) : QWidget(parent) {
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Follow the surface: its size (with the frame) and every change of its picture.
  surface_.Changed = [this] {
    if (width() != OuterWidth() || height() != OuterHeight()) resize(OuterWidth(), OuterHeight());
    update();
  };
  FitWidget();
}

MouseArgs PictureBox::Args(int button, const QMouseEvent* event) const {
  const QPointF p = event->position() - QPointF(BorderWidth(), BorderWidth());
  return MouseArgs{button, ShiftBits(event->modifiers()), static_cast<float>(p.x()), static_cast<float>(p.y())};
}

void PictureBox::FitWidget() {
  resize(OuterWidth(), OuterHeight());
  update();
}

void PictureBox::SetBorder(bool on) {
  border_ = on;
  FitWidget();
}

void PictureBox::Refresh() {
  if (inPaint_) return;  // a refresh from inside the Paint handler would wipe what it drew
  surface_.DropOverlay();
  if (!surface_.AutoRedraw() && Paint) {
    struct Guard {
      bool& flag;
      explicit Guard(bool& f) : flag(f) { flag = true; }
      ~Guard() { flag = false; }
    } guard(inPaint_);
    Paint();
  }
  update();
}

void PictureBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), ToQColor(surface_.BackColor()));
  if (border_) qDrawWinPanel(&p, rect(), palette(), true);
  const int b = BorderWidth();
  if (!surface_.Image().isNull()) p.drawImage(b, b, surface_.Image());
  if (!surface_.Overlay().isNull()) p.drawImage(b, b, surface_.Overlay());
}

bool PictureBox::OnPicture(const QMouseEvent* event) const {
  return QRect(BorderWidth(), BorderWidth(), PictureWidth(), PictureHeight()).contains(event->position().toPoint());
}

// The frame is not part of the picture: a press on it, its release and moves
// over it without a button bring no events. A press on the picture keeps the
// mouse until its release, wherever that happens.
void PictureBox::mousePressEvent(QMouseEvent* event) {
  afterDoubleClick_ = false;
  if (border_ && !OnPicture(event)) {
    pressOnFrame_ = true;
    return;
  }
  pressOnFrame_ = false;
  if (MouseDown) MouseDown(Args(ButtonBit(event->button()), event));
}

void PictureBox::mouseMoveEvent(QMouseEvent* event) {
  if (border_ && event->buttons() == Qt::NoButton && !OnPicture(event)) return;
  if (pressOnFrame_) return;
  if (MouseMove) MouseMove(Args(ButtonBits(event->buttons()), event));
}

void PictureBox::mouseReleaseEvent(QMouseEvent* event) {
  if (pressOnFrame_) {
    pressOnFrame_ = event->buttons() != Qt::NoButton;
    return;
  }
  const int button = ButtonBit(event->button());
  // The release that ends a double click brings MouseUp only.
  const bool click =
      !afterDoubleClick_ && (button == MouseButton::Left || button == MouseButton::Right) && OnPicture(event);
  afterDoubleClick_ = false;
  if (MouseUp) MouseUp(Args(button, event));
  if (click && Click) Click();
}

void PictureBox::mouseDoubleClickEvent(QMouseEvent* event) {
  const int button = ButtonBit(event->button());
  if (border_ && !OnPicture(event)) {
    pressOnFrame_ = true;
    return;
  }
  if (button == MouseButton::Left || button == MouseButton::Right) {
    afterDoubleClick_ = true;
    if (DblClick) DblClick();
  } else {
    mousePressEvent(event);
  }
}

}  // namespace platform
