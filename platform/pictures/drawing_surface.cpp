#include "platform/pictures/drawing_surface.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPen>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "common/vb.h"
#include "platform/pictures/drawing_surface_colour.h"
#include "platform/pictures/shared_pixels.h"
#include "platform/system/memory.h"

namespace platform {

namespace {

common::Rgb ToRgb(QRgb c) {
  return common::Rgb{static_cast<std::uint8_t>(qRed(c)), static_cast<std::uint8_t>(qGreen(c)),
                     static_cast<std::uint8_t>(qBlue(c))};
}

// Pixel coordinate of a fractional position: nearest, halves to even.
int Px(double v) {
  if (!std::isfinite(v)) return 0;
  double r = common::RoundHalfEven(v);
  constexpr double kLimit = 1 << 24;  // far outside any picture, and safe for QPainter
  return static_cast<int>(std::clamp(r, -kLimit, kLimit));
}

// A family that has Japanese glyphs, so labels never come out as boxes.
QString JapaneseFamily() {
  const QStringList families = QFontDatabase::families(QFontDatabase::Japanese);
  for (const QString& f : families) {
    if (f.contains(QLatin1String("Gothic"), Qt::CaseInsensitive)) return f;
  }
  return families.isEmpty() ? QString() : families.first();
}

}  // namespace

DrawingSurface::DrawingSurface() {
  font_.setStyleStrategy(QFont::NoAntialias);
  SetFontSize(9);
}

DrawingSurface::~DrawingSurface() = default;

DrawingSurface::Batch::~Batch() {
  if (--surface_.batches_ != 0) return;
  try {
    surface_.EndPainter();
  } catch (const std::exception&) {
    // Out of memory for the bands' painters: the picture stays as far as it
    // was drawn rather than the program ending here.
  }
}

void DrawingSurface::EndPainter() const {
  painter_.reset();
  painterTarget_ = nullptr;
  PaintKept();
}

void DrawingSurface::PaintKept() const {
  if (kept_.Empty()) return;
  QImage* const target = keptTarget_;
  keptTarget_ = nullptr;
  try {
    PaintRecord(*target, kept_);
  } catch (...) {
    kept_.Clear();
    throw;
  }
  kept_.Clear();
}

void DrawingSurface::Notify() const {
  if (Changed) Changed();
}

const QFont& DrawingSurface::TextFont() const {
  if (!familyResolved_ && QGuiApplication::instance() != nullptr) {
    const QString family = JapaneseFamily();
    if (!family.isEmpty()) font_.setFamilies({family});
    familyResolved_ = true;
  }
  return font_;
}

void DrawingSurface::SetFontSize(double points) {
  if (!std::isfinite(points) || points <= 0) points = 9;
  fontPoints_ = points;
  font_.setPixelSize(std::max(1, static_cast<int>(std::lround(std::min(points, 1000.0) * 96.0 / 72.0))));
}

void DrawingSurface::SetFontBold(bool bold) { font_.setBold(bold); }

void DrawingSurface::SetFontUnderline(bool underline) { font_.setUnderline(underline); }

void DrawingSurface::SetPictureSize(int width, int height) {
  EndPainter();
  width = std::max(width, 0);
  height = std::max(height, 0);
  if (width == image_.width() && height == image_.height() && (width > 0) == !image_.isNull()) {
    // The same size: both layers stay as they are.
    Notify();
    return;
  }
  QImage next;
  if (width > 0 && height > 0) {
    next = QImage(width, height, QImage::Format_RGB32);
    if (next.isNull()) throw std::runtime_error(kPictureTooLarge);
    AskLargePages(next);
    next.fill(ToQColor(backColour_));
    QPainter p(&next);
    p.drawImage(0, 0, image_);
  }
  QImage nextOverlay;
  if (overlayShown_ && !next.isNull()) {
    nextOverlay = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
    if (!nextOverlay.isNull()) {
      nextOverlay.fill(Qt::transparent);
      QPainter p(&nextOverlay);
      p.drawImage(0, 0, overlay_);
    }
  }
  image_ = std::move(next);
  // What was drawn on the overlay stays at its place; the boxes around it still hold.
  overlay_ = std::move(nextOverlay);
  overlayShown_ = !overlay_.isNull();
  if (!overlayShown_) {
    overlayDirty_.clear();
    overlayDirtyArea_ = 0;
  }
  Notify();
}

void DrawingSurface::ResetImage(int width, int height) {
  kept_.Clear();  // the image goes back to its clear state: what a batch kept for it is void
  keptTarget_ = nullptr;
  EndPainter();
  const QSize size(width, height);
  const bool covers = background_.size() == size && background_.format() == QImage::Format_RGB32;
  if (width <= 0 || height <= 0) {
    image_ = QImage();
  } else if (covers && HasSharedPixels(background_)) {
    // The picture's pixels are mapped again, each page of them copied only
    // when something is drawn on it; an image mapped so before gives back
    // the pages drawn on. Where nothing can be mapped, the picture itself
    // is shared until something is drawn.
    if (!RevertDrawnCopy(image_, background_)) {
      image_ = QImage();
      image_ = DrawnCopy(background_);
      if (image_.isNull()) image_ = background_;
    }
  } else if (image_.size() == size && image_.format() == QImage::Format_RGB32 && image_.isDetached()) {
    // The image is this surface's own: cleared where it is. A new image of a
    // large picture costs a fresh mapping of its memory, and touching every
    // page of that costs more than all the drawing that follows.
    // Both in bands on a large picture.
    if (covers) {
      CopyPixels(image_, background_);
    } else {
      FillPixels(image_, ToQColor(backColour_));
      if (!background_.isNull()) {
        QPainter p(&image_);
        p.drawImage(0, 0, background_);
      }
    }
  } else if (covers) {
    // The picture covers the whole surface: it is the clear image, shared
    // until something is drawn on it.
    image_ = background_;
  } else {
    QImage next(width, height, QImage::Format_RGB32);
    if (next.isNull()) throw std::runtime_error(kPictureTooLarge);
    AskLargePages(next);
    next.fill(ToQColor(backColour_));
    if (!background_.isNull()) {
      QPainter p(&next);
      p.drawImage(0, 0, background_);
    }
    image_ = std::move(next);
  }
  ClearOverlay();
  if (overlay_.size() != image_.size()) overlay_ = QImage();
}

void DrawingSurface::SetImage(QImage image) {
  EndPainter();
  if (!image.isNull() && image.format() != QImage::Format_RGB32) {
    image = image.convertToFormat(QImage::Format_RGB32);
    if (image.isNull()) throw std::runtime_error(kPictureTooLarge);
  }
  image_ = std::move(image);
  ClearOverlay();
  if (overlay_.size() != image_.size()) overlay_ = QImage();
  Notify();
}

namespace {

// A transparent layer (ARGB32 premultiplied) of `size`. Transparent is all
// zero bits, and zeroed memory from the system costs nothing until a page of
// it is written: a layer the size of a large picture that is drawn on in a
// few places costs only those places, not a fill of all of it.
QImage TransparentLayer(QSize size) {
  const qsizetype stride = static_cast<qsizetype>(size.width()) * static_cast<qsizetype>(sizeof(QRgb));
  void* const memory = std::calloc(static_cast<std::size_t>(stride) * static_cast<std::size_t>(size.height()), 1);
  if (memory == nullptr) throw std::runtime_error(kPictureTooLarge);
  QImage layer(
      static_cast<uchar*>(memory), size.width(), size.height(), stride, QImage::Format_ARGB32_Premultiplied,
      [](void* p) { std::free(p); }, memory);
  if (layer.isNull()) {
    std::free(memory);
    throw std::runtime_error(kPictureTooLarge);
  }
  return layer;
}

}  // namespace

QImage* DrawingSurface::Layer() {
  if (autoRedraw_) return &image_;
  if (overlay_.size() != image_.size()) {
    overlay_ = QImage();  // never two overlays of a large picture at once
    overlay_ = TransparentLayer(image_.size());
    overlayDirty_.clear();
    overlayDirtyArea_ = 0;
  }
  overlayShown_ = true;
  return &overlay_;
}

void DrawingSurface::MarkOverlay(const QRect& reach) {
  const int width = overlay_.width(), height = overlay_.height();
  const int x1 = std::max(reach.left(), 0), x2 = std::min(reach.right(), width - 1);
  const int y1 = std::max(reach.top(), 0), y2 = std::min(reach.bottom(), height - 1);
  if (x1 > x2 || y1 > y2) return;
  const qint64 whole = static_cast<qint64>(width) * height;
  if (overlayDirtyArea_ >= whole) return;  // the whole layer is marked already
  const qint64 area = static_cast<qint64>(x2 - x1 + 1) * (y2 - y1 + 1);
  if (!overlayDirty_.empty()) {
    // A mark drawn over or beside the last one (a token's number on its
    // circle) widens that box, where this clears no more pixels than two boxes would.
    QRect& last = overlayDirty_.back();
    const QRect both(QPoint(std::min(last.left(), x1), std::min(last.top(), y1)),
                     QPoint(std::max(last.right(), x2), std::max(last.bottom(), y2)));
    const qint64 lastArea = static_cast<qint64>(last.width()) * last.height();
    const qint64 bothArea = static_cast<qint64>(both.width()) * both.height();
    if (bothArea <= lastArea + area) {
      overlayDirtyArea_ += bothArea - lastArea;
      last = both;
      return;
    }
  }
  overlayDirtyArea_ += area;
  if (overlayDirtyArea_ >= whole) {
    overlayDirty_.assign(1, overlay_.rect());
  } else {
    overlayDirty_.emplace_back(QPoint(x1, y1), QPoint(x2, y2));
  }
}

void DrawingSurface::ClearOverlay() {
  EndPainter();
  if (!overlay_.isNull() && !overlayDirty_.empty()) {
    if (!overlay_.isDetached()) {
      overlay_ = QImage();  // a copy of it is held elsewhere: leave that as it is
    } else {
      // Premultiplied transparent is all zero bits.
      uchar* const bits = overlay_.bits();
      const auto stride = static_cast<std::size_t>(overlay_.bytesPerLine());
      for (const QRect& box : overlayDirty_) {
        const auto bytes = static_cast<std::size_t>(box.width()) * sizeof(QRgb);
        uchar* row =
            bits + static_cast<std::size_t>(box.top()) * stride + static_cast<std::size_t>(box.left()) * sizeof(QRgb);
        for (int y = box.top(); y <= box.bottom(); ++y, row += stride) std::memset(row, 0, bytes);
      }
    }
  }
  overlayDirty_.clear();
  overlayDirtyArea_ = 0;
  overlayShown_ = false;
}

const QImage& DrawingSurface::Overlay() const {
  EndPainter();
  static const QImage none;
  return overlayShown_ ? overlay_ : none;
}

// `reach()` gives a box of every pixel the drawing may touch; it is asked for
// only when the drawing goes to the overlay.
template <typename ReachOf, typename Draw>
void DrawingSurface::DrawOnLayer(ReachOf&& reach, Draw&& draw) {
  if (image_.isNull()) return;
  QImage* const target = Layer();
  if (target == &overlay_) MarkOverlay(reach());
  if (batches_ > 0) {
    if (painter_ == nullptr || painterTarget_ != target) {
      EndPainter();
      painter_ = std::make_unique<QPainter>(target);
      painter_->setRenderHint(QPainter::Antialiasing, false);
      painter_->setRenderHint(QPainter::TextAntialiasing, false);
      painterTarget_ = target;
    }
    draw(*painter_);
  } else {
    QPainter p(target);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::TextAntialiasing, false);
    draw(p);
  }
  Notify();
}

// Draws `c` (its vertices, if any, in pixels_; `picture` for an Image) on the
// layer drawn on: kept for painting in bands while a batch draws on a large
// persistent image, else painted at once as DrawOnLayer paints.
void DrawingSurface::Put(DrawCommand c, const QImage& picture) {
  if (image_.isNull()) return;
  if (batches_ > 0 && autoRedraw_ && CanKeep(c) && WorthBands(image_.size())) {
    if (painter_ != nullptr) EndPainter();
    if (c.kind == DrawCommand::Kind::Polygon || c.kind == DrawCommand::Kind::Polyline) {
      c.first = static_cast<int>(kept_.vertices.size());
      kept_.vertices.insert(kept_.vertices.end(), pixels_.begin(), pixels_.end());
    }
    kept_.commands.push_back(std::move(c));
    keptTarget_ = &image_;
    Notify();
    return;
  }
  DrawOnLayer([&] { return c.reach; }, [&](QPainter& p) { PaintCommand(p, c, pixels_.data(), &picture); });
}

namespace {

QPen MakePen(common::Rgb colour, int width, PenStyle style) {
  QPen pen(ToQColor(colour));
  pen.setWidth(width);
  pen.setStyle(style == PenStyle::Dot && width == 1 ? Qt::DotLine : Qt::SolidLine);
  pen.setCapStyle(width > 1 ? Qt::RoundCap : Qt::SquareCap);
  pen.setJoinStyle(Qt::RoundJoin);
  // A pen works out its dash pattern on first use, in its shared data: done
  // here, before painters on several threads read one pen at once.
  (void)pen.dashPattern();
  return pen;
}

// Vertices to whole pixels, rounded as every other coordinate.
void Pixels(const std::vector<QPointF>& points, std::vector<QPoint>& out) {
  out.clear();
  for (const QPointF& p : points) out.emplace_back(Px(p.x()), Px(p.y()));
}

// The pixels a pen of `width` may touch around the box of x1..x2, y1..y2
// (corners in any order), with room to spare for caps and joins.
QRect Reach(int x1, int y1, int x2, int y2, int width) {
  const int m = width + 2;
  return QRect(QPoint(std::min(x1, x2) - m, std::min(y1, y2) - m), QPoint(std::max(x1, x2) + m, std::max(y1, y2) + m));
}

QRect Reach(const std::vector<QPoint>& points, int width) {
  int x1 = points.front().x(), x2 = x1, y1 = points.front().y(), y2 = y1;
  for (const QPoint& p : points) {
    x1 = std::min(x1, p.x()), x2 = std::max(x2, p.x());
    y1 = std::min(y1, p.y()), y2 = std::max(y2, p.y());
  }
  return Reach(x1, y1, x2, y2, width);
}

QBrush MakeBrush(common::Rgb colour, FillStyle style) {
  switch (style) {
    case FillStyle::Solid:
      return QBrush(ToQColor(colour), Qt::SolidPattern);
    case FillStyle::DiagonalCross:
      return QBrush(ToQColor(colour), Qt::DiagCrossPattern);
    case FillStyle::Transparent:
      break;
  }
  return QBrush(Qt::NoBrush);
}

}  // namespace

// The pen and the brush of the last primitive are kept, so a run of
// primitives in the same colours does not build (and set) new ones each time.
const QPen& DrawingSurface::Pen(common::Rgb colour, int width, PenStyle style) {
  if (!penSet_ || colour != penColour_ || width != penWidth_ || style != penStyle_) {
    pen_ = MakePen(colour, width, style);
    penColour_ = colour;
    penWidth_ = width;
    penStyle_ = style;
    penSet_ = true;
  }
  return pen_;
}

const QBrush& DrawingSurface::Brush(common::Rgb colour, FillStyle style) {
  if (!brushSet_ || colour != brushColour_ || style != brushStyle_) {
    brush_ = MakeBrush(colour, style);
    brushColour_ = colour;
    brushStyle_ = style;
    brushSet_ = true;
  }
  return brush_;
}

void DrawingSurface::Polygon(const std::vector<QPointF>& points) {
  if (points.empty()) return;
  Pixels(points, pixels_);
  DrawCommand c;
  c.kind = DrawCommand::Kind::Polygon;
  c.reach = Reach(pixels_, drawWidth_);
  c.pen = Pen(foreColour_, drawWidth_, drawStyle_);
  c.brush = Brush(fillColour_, fillStyle_);
  c.count = static_cast<int>(pixels_.size());
  Put(std::move(c));
}

void DrawingSurface::Polyline(const std::vector<QPointF>& points) {
  if (points.empty()) return;
  Pixels(points, pixels_);
  DrawCommand c;
  c.kind = DrawCommand::Kind::Polyline;
  c.reach = Reach(pixels_, drawWidth_);
  c.pen = Pen(foreColour_, drawWidth_, drawStyle_);
  c.count = static_cast<int>(pixels_.size());
  Put(std::move(c));
}

void DrawingSurface::Line(double x1, double y1, double x2, double y2) { Line(x1, y1, x2, y2, foreColour_); }

void DrawingSurface::Line(double x1, double y1, double x2, double y2, common::Rgb colour) {
  DrawCommand c;
  c.kind = DrawCommand::Kind::Line;
  c.a = QPoint(Px(x1), Px(y1));
  c.b = QPoint(Px(x2), Px(y2));
  c.reach = Reach(c.a.x(), c.a.y(), c.b.x(), c.b.y(), drawWidth_);
  c.pen = Pen(colour, drawWidth_, drawStyle_);
  Put(std::move(c));
}

void DrawingSurface::Box(double x1, double y1, double x2, double y2, common::Rgb colour, bool solid) {
  const int left = std::min(Px(x1), Px(x2));
  const int right = std::max(Px(x1), Px(x2));
  const int top = std::min(Px(y1), Px(y2));
  const int bottom = std::max(Px(y1), Px(y2));
  DrawCommand c;
  c.reach = Reach(left, top, right, bottom, drawWidth_);
  if (solid) {
    c.kind = DrawCommand::Kind::FillRect;
    c.rect = QRect(QPoint(left, top), QPoint(right, bottom));
    c.colour = ToQColor(colour);
  } else {
    c.kind = DrawCommand::Kind::Rect;
    c.pen = Pen(colour, drawWidth_, drawStyle_);
    c.brush = Brush(fillColour_, fillStyle_);
    // A stroked rectangle covers its size plus the pen: both corners included.
    c.rect = QRect(left, top, right - left, bottom - top);
  }
  Put(std::move(c));
}

void DrawingSurface::Circle(double x, double y, double radius, common::Rgb colour) {
  if (!std::isfinite(radius) || radius < 0) return;
  const int r = Px(radius);
  DrawCommand c;
  c.kind = DrawCommand::Kind::Ellipse;
  c.a = QPoint(Px(x), Px(y));
  c.count = r;
  c.reach = Reach(c.a.x() - r, c.a.y() - r, c.a.x() + r, c.a.y() + r, drawWidth_);
  c.pen = Pen(colour, drawWidth_, drawStyle_);
  c.brush = Brush(fillColour_, fillStyle_);
  Put(std::move(c));
}

void DrawingSurface::PSet(double x, double y, common::Rgb colour) {
  DrawCommand c;
  c.kind = DrawCommand::Kind::Point;
  c.a = QPoint(Px(x), Px(y));
  c.reach = Reach(c.a.x(), c.a.y(), c.a.x(), c.a.y(), drawWidth_);
  c.pen = Pen(colour, drawWidth_, PenStyle::Solid);
  Put(std::move(c));
}

void DrawingSurface::StampShapes(const std::vector<ShapeStamp>& stamps) {
  if (image_.isNull() || stamps.empty()) return;
  EndPainter();
  QImage* const target = Layer();
  const bool marking = target == &overlay_;
  // Both layers hold 32-bit pixels in which an opaque colour is 0xffRRGGBB.
  const int width = target->width();
  const int height = target->height();
  const qsizetype stride = target->bytesPerLine() / static_cast<qsizetype>(sizeof(QRgb));
  QRgb* const bits = reinterpret_cast<QRgb*>(target->bits());
  double lastX = std::nan(""), lastY = std::nan("");
  long long px = 0, py = 0;  // the pixel of (lastX, lastY): shapes often share an anchor
  for (const ShapeStamp& s : stamps) {
    if (s.shape == nullptr || s.shape->runs.empty()) continue;
    const PixelShape& shape = *s.shape;
    if (s.x != lastX || s.y != lastY) {
      lastX = s.x, lastY = s.y;
      px = Px(s.x), py = Px(s.y);
    }
    const long long ax = px + s.dx;
    const long long ay = py;
    const QRgb value = qRgb(s.colour.r, s.colour.g, s.colour.b);
    if (marking) {
      MarkOverlay(QRect(QPoint(static_cast<int>(std::clamp<long long>(ax + shape.left, -1, width)),
                               static_cast<int>(std::clamp<long long>(ay + shape.top, -1, height))),
                        QPoint(static_cast<int>(std::clamp<long long>(ax + shape.right, -1, width)),
                               static_cast<int>(std::clamp<long long>(ay + shape.bottom, -1, height)))));
    }
    if (ax + shape.left >= 0 && ax + shape.right < width && ay + shape.top >= 0 && ay + shape.bottom < height) {
      // Wholly inside: no run needs cutting.
      // The anchor's index (it may itself lie outside the picture; the pixels do not).
      const qsizetype origin = static_cast<qsizetype>(ay) * stride + static_cast<qsizetype>(ax);
      const QRgb four[4] = {value, value, value, value};
      for (const PixelRun& run : shape.runs) {
        QRgb* const p = bits + (origin + static_cast<qsizetype>(run.y) * stride + run.x1);
        const int n = run.x2 - run.x1 + 1;
        if (n < 4) {  // one to three pixels, without a branch on which
          p[0] = value;
          p[n >> 1] = value;
          p[n - 1] = value;
          continue;
        }
        // Four pixels a store, the last four ending the run (they may overlap the one before).
        for (int k = 0; k + 4 < n; k += 4) std::memcpy(p + k, four, sizeof four);
        std::memcpy(p + n - 4, four, sizeof four);
      }
      continue;
    }
    for (const PixelRun& run : shape.runs) {
      const long long y = ay + run.y;
      if (y < 0 || y >= height) continue;
      const long long x1 = std::max<long long>(ax + run.x1, 0);
      const long long x2 = std::min<long long>(ax + run.x2, width - 1);
      if (x1 > x2) continue;
      QRgb* row = bits + static_cast<qsizetype>(y) * stride;
      std::fill(row + x1, row + x2 + 1, value);
    }
  }
  Notify();
}

void DrawingSurface::Text(double x, double y, const std::string& text) {
  const QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  const QPoint at(Px(x), Px(y));
  const auto reach = [&] {
    // The ink of the text lies within its bounding box on the baseline, and an
    // overhang or an underline within a line's height around it.
    const QFontMetrics metrics(TextFont());
    const QRect ink = metrics.boundingRect(s).translated(at.x(), at.y() + metrics.ascent());
    const QRect advance(at.x(), at.y(), metrics.horizontalAdvance(s), metrics.height());
    const int m = metrics.height() + 2;
    return ink.united(advance).adjusted(-m, -m, m, m);
  };
  DrawOnLayer(reach, [&](QPainter& p) {
    p.setFont(TextFont());
    p.setPen(ToQColor(foreColour_));
    p.setBrush(Qt::NoBrush);
    p.drawText(QPoint(at.x(), at.y() + p.fontMetrics().ascent()), s);
  });
}

void DrawingSurface::StretchFrom(const QImage& source, const QRect& from, const QRect& to, StretchMode mode) {
  const QRect whole = from.normalized();
  const QRect dest = to.normalized();
  const QRect part = whole.intersected(source.rect());
  if (part.isEmpty() || dest.isEmpty()) return;
  // The part of the target that the part of the source inside the image maps
  // to, at the scale of the whole rectangles; the rest of the target stays.
  const double sx = static_cast<double>(dest.width()) / whole.width();
  const double sy = static_cast<double>(dest.height()) / whole.height();
  const auto edge = [](double origin, double offset, double scale) {
    return static_cast<int>(std::lround(origin + offset * scale));
  };
  const int left = edge(dest.x(), part.x() - whole.x(), sx);
  const int right = edge(dest.x(), part.x() + part.width() - whole.x(), sx);
  const int top = edge(dest.y(), part.y() - whole.y(), sy);
  const int bottom = edge(dest.y(), part.y() + part.height() - whole.y(), sy);
  const QRect target(left, top, right - left, bottom - top);
  if (target.isEmpty() || !target.intersects(image_.rect())) return;
  // The part is read where it lies, without copying it first (a large
  // picture's copy costs more than its scaling): the whole source, or a view
  // of its rows. A source that is one of this surface's own layers, or has
  // pixels of less than a byte, is copied.
  QImage piece;
  const bool own = source.constBits() == image_.constBits() || source.constBits() == overlay_.constBits();
  if (own) PaintKept();  // what a batch kept belongs in the source
  if (part == source.rect()) {
    piece = source;
  } else if (!own && source.depth() % 8 == 0) {
    const qsizetype offset = static_cast<qsizetype>(part.x()) * (source.depth() / 8);
    piece = QImage(source.constScanLine(part.y()) + offset, part.width(), part.height(), source.bytesPerLine(),
                   source.format());
    if (source.format() == QImage::Format_Indexed8) piece.setColorTable(source.colorTable());
  } else {
    piece = source.copy(part);
  }
  if (piece.size() != target.size()) {
    piece = piece.scaled(target.size(), Qt::IgnoreAspectRatio,
                         mode == StretchMode::Halftone ? Qt::SmoothTransformation : Qt::FastTransformation);
  }
  DrawCommand c;
  c.kind = DrawCommand::Kind::Image;
  c.reach = target;
  c.a = target.topLeft();
  Put(std::move(c), piece);
}

void DrawingSurface::Cls() {
  EndPainter();
  if (autoRedraw_) {
    ResetImage(image_.width(), image_.height());
  } else {
    ClearOverlay();
  }
  Notify();
}

void DrawingSurface::DropOverlay() {
  ClearOverlay();
  Notify();
}

std::optional<common::Rgb> DrawingSurface::Point(double x, double y) const {
  PaintKept();
  const int px = Px(x);
  const int py = Px(y);
  if (image_.isNull() || !image_.rect().contains(px, py)) return std::nullopt;
  const QRgb under = image_.pixel(px, py);
  if (!overlayShown_) return ToRgb(under);
  const QRgb over = overlay_.pixel(px, py);  // unpremultiplied by pixel()
  const int a = qAlpha(over);
  if (a == 255) return ToRgb(over);
  if (a == 0) return ToRgb(under);
  auto mix = [a](int o, int u) { return static_cast<std::uint8_t>((o * a + u * (255 - a) + 127) / 255); };
  return common::Rgb{mix(qRed(over), qRed(under)), mix(qGreen(over), qGreen(under)), mix(qBlue(over), qBlue(under))};
}

QImage DrawingSurface::ComposedImage() const {
  EndPainter();
  QImage out = image_.copy();
  if (overlayShown_ && !out.isNull()) {
    QPainter p(&out);
    p.drawImage(0, 0, overlay_);
  }
  return out;
}

}  // namespace platform