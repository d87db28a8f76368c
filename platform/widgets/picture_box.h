// A picture box in the manner of the old VB control: shows a drawing surface
// and delivers the mouse events over it. Every map window uses one.
#pragma once

#include <QWidget>
#include <functional>

#include "platform/pictures/drawing_surface.h"

namespace platform {

// Mouse buttons, as bits: 1 left, 2 right, 4 middle.
namespace MouseButton {
inline constexpr int Left = 1;
inline constexpr int Right = 2;
inline constexpr int Middle = 4;
}  // namespace MouseButton

// Keys held during a mouse event, as bits: 1 shift, 2 ctrl, 4 alt.
namespace ShiftKey {
inline constexpr int Shift = 1;
inline constexpr int Ctrl = 2;
inline constexpr int Alt = 4;
}  // namespace ShiftKey

// Arguments of MouseDown, MouseMove and MouseUp. For MouseDown and MouseUp
// `button` is the one button pressed or released; for MouseMove it holds every
// button that is down. x and y are picture pixels.
struct MouseArgs {
  int button = 0;
  int shift = 0;
  float x = 0;
  float y = 0;
};

// The picture box.
//
// It owns a DrawingSurface (`Surface()`), shows its composed picture and takes
// its size (plus the frame, when there is one). Drawing goes to the surface;
// the box repaints whenever the surface changes.
//
// Events are delivered through the std::function members below (empty ones
// are skipped), in the order of the old control:
// - click: MouseDown, MouseUp, Click;
// - double click: MouseDown, MouseUp, Click, DblClick, MouseUp;
// - MouseMove whenever the mouse moves over the box (mouse tracking is on).
// Click and DblClick come for the left and the right button, not the middle one.
class PictureBox : public QWidget {
  Q_OBJECT

 public:
  explicit PictureBox(QWidget* parent = nullptr);

  // --- events ---------------------------------------------------------------
  std::function<void(const MouseArgs&)> MouseDown;
  std::function<void(const MouseArgs&)> MouseMove;
  std::function<void(const MouseArgs&)> MouseUp;
  std::function<void()> Click;
  std::function<void()> DblClick;
  // Called by Refresh() while AutoRedraw is off, after the overlay was dropped;
  // what it draws goes to the fresh overlay.
  std::function<void()> Paint;

  // --- the picture ----------------------------------------------------------------
  DrawingSurface& Surface() { return surface_; }
  const DrawingSurface& Surface() const { return surface_; }
  int PictureWidth() const { return surface_.PictureWidth(); }
  int PictureHeight() const { return surface_.PictureHeight(); }
  // Drops the overlay and shows the persistent image; while AutoRedraw is off
  // the Paint callback then draws the new overlay. A Refresh() from inside the
  // Paint callback is ignored, so it cannot wipe what the callback drew.
  void Refresh();

  // --- frame ------------------------------------------------------------------
  // A sunken 3-D frame of kBorderWidth pixels around the picture, off at first.
  // The picture keeps its size; the widget grows by the frame on every side,
  // and mouse positions stay in picture pixels.
  static constexpr int kBorderWidth = 2;
  void SetBorder(bool on);
  bool Border() const { return border_; }
  int BorderWidth() const { return border_ ? kBorderWidth : 0; }
  // The size with the frame, which the map windows measure their views by.
  int OuterWidth() const { return PictureWidth() + 2 * BorderWidth(); }
  int OuterHeight() const { return PictureHeight() + 2 * BorderWidth(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  MouseArgs Args(int button, const QMouseEvent* event) const;
  bool OnPicture(const QMouseEvent* event) const;
  void FitWidget();

  DrawingSurface surface_;
  bool inPaint_ = false;
  bool border_ = false;
  bool pressOnFrame_ = false;  // a press on the frame, until its buttons are released
  bool afterDoubleClick_ = false;
};

}  // namespace platform
