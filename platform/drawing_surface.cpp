/*
 * Keeps a picture surface built from three images. image_ is the persistent drawing, overlay_ is a
 * transparent layer drawn on while autoRedraw_ is off, and background_ is the picture that
 * clearing restores. Drawing calls round their fractional coordinates with Px and go through
 * DrawOnLayer, which picks the layer. It then reuses the painter held open while a Batch is alive,
 * or opens a short-lived one. Any call that replaces, resizes or reads an image whole first calls
 * EndPainter, so no painter stays open on it. Every visible change ends in Notify, which calls the
 * optional Changed callback.
 */
#include "platform/drawing_surface.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QPen>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "common/vb.h"
#include "platform/files.h"

namespace platform {

namespace {

// Largest decoded picture LoadPicture accepts, in megabytes: about 16000 x
// 16000 pixels, well above any district map, yet no file can make the box ask
// for more memory than that.
constexpr int kPictureLimitMb = 1024;

QColor ToQColor(common::Rgb c) { return QColor(c.r, c.g, c.b); }

common::Rgb ToRgb(QRgb c) {
  // Drops the alpha channel: only red, green and blue reach the surface's colour type.
  return common::Rgb{static_cast<std::uint8_t>(qRed(c)), static_cast<std::uint8_t>(qGreen(c)),
                     static_cast<std::uint8_t>(qBlue(c))};
}

// Pixel coordinate of a fractional position: nearest, halves to even.
int Px(double v) {
  // NaN and infinities land on pixel 0 instead of reaching the integer cast, whose result would be
  // undefined.
  if (!std::isfinite(v)) return 0;
  double r = common::RoundHalfEven(v);
  constexpr double kLimit = 1 << 24;  // far outside any picture, and safe for QPainter
  // The clamp to ±16777216 keeps the cast in range: a coordinate of 1e30 becomes 16777216.
  return static_cast<int>(std::clamp(r, -kLimit, kLimit));
}

// A family that has Japanese glyphs, so labels never come out as boxes.
QString JapaneseFamily() {
  const QStringList families = QFontDatabase::families(QFontDatabase::Japanese);
  for (const QString& f : families) {
    // The first family whose name contains "Gothic", in any case, is preferred. Otherwise the
    // first Japanese family is used, and an empty string means none was found.
    if (f.contains(QLatin1String("Gothic"), Qt::CaseInsensitive)) return f;
  }
  return families.isEmpty() ? QString() : families.first();
}

}  // namespace

DrawingSurface::DrawingSurface() {
  // Text is drawn without antialiasing, like the shapes (see the render hints in DrawOnLayer).
  font_.setStyleStrategy(QFont::NoAntialias);
  // 9 points become 12 pixels (9 × 96 / 72).
  SetFontSize(9);
}

DrawingSurface::~DrawingSurface() = default;

DrawingSurface::Batch::~Batch() {
  // batches_ counts nested batches, so only the outermost one ending closes the shared painter.
  if (--surface_.batches_ == 0) surface_.EndPainter();
}

void DrawingSurface::EndPainter() const {
  // Destroying the painter ends its painting. Clearing the target makes the next batched draw open
  // a fresh painter.
  painter_.reset();
  painterTarget_ = nullptr;
}

void DrawingSurface::Notify() const {
  if (Changed) Changed();
}

const QFont& DrawingSurface::TextFont() const {
  // The family is resolved lazily, once a Qt application exists. Before that, font_ is used as it
  // stands and the next call tries again.
  if (!familyResolved_ && QGuiApplication::instance() != nullptr) {
    const QString family = JapaneseFamily();
    if (!family.isEmpty()) font_.setFamilies({family});
    familyResolved_ = true;
  }
  return font_;
}

void DrawingSurface::SetFontSize(double points) {
  // A non-finite or non-positive size falls back to 9. The pixel size is capped at 1000 points
  // (1333 px) and is at least 1: 12 points give 16 px. fontPoints_ keeps the uncapped value.
  if (!std::isfinite(points) || points <= 0) points = 9;
  fontPoints_ = points;
  font_.setPixelSize(std::max(1, static_cast<int>(std::lround(std::min(points, 1000.0) * 96.0 / 72.0))));
}

void DrawingSurface::SetFontBold(bool bold) { font_.setBold(bold); }

void DrawingSurface::SetFontUnderline(bool underline) { font_.setUnderline(underline); }

// Keeps the drawing at the top left and fills new area with backColour_; shrinking crops it.
// Negative sizes count as 0, and any zero side leaves a null image.
void DrawingSurface::SetPictureSize(int width, int height) {
  EndPainter();
  width = std::max(width, 0);
  height = std::max(height, 0);
  QImage next;
  if (width > 0 && height > 0) {
    next = QImage(width, height, QImage::Format_RGB32);
    // A null image here means the allocation failed. Throwing before the assignments leaves image_
    // and overlay_ as they were.
    if (next.isNull()) throw std::runtime_error("picture too large");
    next.fill(ToQColor(backColour_));
    QPainter p(&next);
    p.drawImage(0, 0, image_);
  }
  QImage nextOverlay;
  // The overlay is resized only if one exists. If it cannot be allocated, it is dropped rather
  // than failing the resize.
  if (!overlay_.isNull() && !next.isNull()) {
    nextOverlay = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
    if (!nextOverlay.isNull()) {
      nextOverlay.fill(Qt::transparent);
      QPainter p(&nextOverlay);
      p.drawImage(0, 0, overlay_);
    }
  }
  image_ = std::move(next);
  overlay_ = std::move(nextOverlay);
  Notify();
}

// Does not notify, because its callers do. Any overlay is discarded.
void DrawingSurface::ResetImage(int width, int height) {
  EndPainter();
  QImage next;
  if (width > 0 && height > 0) {
    if (background_.size() == QSize(width, height) && background_.format() == QImage::Format_RGB32) {
      // The picture covers the whole surface: one copy of it is the clear image.
      next = background_.copy();
      if (next.isNull()) throw std::runtime_error("picture too large");
    } else {
      // A background of another size lies at the top left, with backColour_ around it.
      next = QImage(width, height, QImage::Format_RGB32);
      if (next.isNull()) throw std::runtime_error("picture too large");
      next.fill(ToQColor(backColour_));
      if (!background_.isNull()) {
        QPainter p(&next);
        p.drawImage(0, 0, background_);
      }
    }
  }
  image_ = std::move(next);
  overlay_ = QImage();
}

// Succeeds only for a decodable regular file; each failure throws FileError with a message for the
// user.
void DrawingSurface::LoadPicture(const std::filesystem::path& path) {
  // The reader takes only what it needs from the file, so a huge file that is
  // no picture fails at its first bytes. Opening without blocking and asking
  // for a regular file keeps a named pipe or a device from stalling the window.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    const int err = errno;
    throw FileError("画像ファイル「" + PathText(path) + "」を読み込めません: " + ErrorText(err));
  }
  struct stat st {};
  // The descriptor is closed by hand on this path because no QFile owns it yet.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw FileError("画像ファイル「" + PathText(path) + "」を読み込めません: 通常のファイルではありません");
  }
  QFile file;
  // Once open succeeds, AutoCloseHandle makes the QFile close the descriptor when it goes out of
  // scope.
  if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    throw FileError("画像ファイル「" + PathText(path) + "」を読み込めません（" + file.errorString().toStdString() +
                    "）");
  }
  QImageReader reader(&file);
  // The format comes from the file's bytes, not its extension.
  reader.setDecideFormatFromContent(true);
  // A picture whose decoded size would exceed the limit fails to read, and so ends in the
  // FileError below.
  reader.setAllocationLimit(kPictureLimitMb);
  QImage picture = reader.read();
  if (picture.isNull()) {
    throw FileError("画像ファイル「" + PathText(path) + "」を読み込めません: 画像として読めません（" +
                    reader.errorString().toStdString() + "）");
  }
  SetPicture(picture);
}

// A non-null picture sets the surface to its size. A null picture clears the background but keeps
// the current size.
void DrawingSurface::SetPicture(const QImage& picture) {
  EndPainter();
  QImage next;
  if (!picture.isNull()) {
    // Transparent parts (gif, png) show the background colour.
    next = QImage(picture.size(), QImage::Format_RGB32);
    if (next.isNull()) throw std::runtime_error("picture too large");
    next.fill(ToQColor(backColour_));
    QPainter p(&next);
    p.drawImage(0, 0, picture);
  }
  // For example, an 800×600 picture makes the surface 800×600. A null one leaves the previous
  // width and height.
  const int width = next.isNull() ? image_.width() : next.width();
  const int height = next.isNull() ? image_.height() : next.height();
  background_ = std::move(next);
  ResetImage(width, height);
  Notify();
}

// Takes the image as the persistent layer and drops the overlay. Conversion to RGB32 keeps the
// 32-bit pixel layout that StampShapes writes into directly.
void DrawingSurface::SetImage(QImage image) {
  EndPainter();
  if (!image.isNull() && image.format() != QImage::Format_RGB32) {
    image = image.convertToFormat(QImage::Format_RGB32);
    if (image.isNull()) throw std::runtime_error("picture too large");
  }
  image_ = std::move(image);
  overlay_ = QImage();
  Notify();
}

template <typename Draw>
void DrawingSurface::DrawOnLayer(Draw&& draw) {
  // Without an image, nothing is drawn and nobody is notified.
  if (image_.isNull()) return;
  QImage* target = &image_;
  // With autoRedraw_ off, drawing goes to an overlay of the image's size, created transparent on
  // first use.
  if (!autoRedraw_) {
    if (overlay_.isNull()) {
      overlay_ = QImage(image_.size(), QImage::Format_ARGB32_Premultiplied);
      if (overlay_.isNull()) throw std::runtime_error("picture too large");
      overlay_.fill(Qt::transparent);
    }
    target = &overlay_;
  }
  if (batches_ > 0) {
    // The held painter is kept only while the layer stays the same. Switching layers mid-batch
    // ends it and opens one on the new layer.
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

namespace {

QPen MakePen(common::Rgb colour, int width, PenStyle style) {
  QPen pen(ToQColor(colour));
  pen.setWidth(width);
  // Dotted only at width 1; a wider dotted pen draws solid.
  pen.setStyle(style == PenStyle::Dot && width == 1 ? Qt::DotLine : Qt::SolidLine);
  // Wide lines get round ends; one-pixel lines get square ones.
  pen.setCapStyle(width > 1 ? Qt::RoundCap : Qt::SquareCap);
  pen.setJoinStyle(Qt::RoundJoin);
  return pen;
}

// Vertices to whole pixels, rounded as every other coordinate.
void Pixels(const std::vector<QPointF>& points, std::vector<QPoint>& out) {
  // Refills a reused buffer (pixels_), so repeated polygons do not allocate each time.
  out.clear();
  for (const QPointF& p : points) out.emplace_back(Px(p.x()), Px(p.y()));
}

QBrush MakeBrush(common::Rgb colour, FillStyle style) {
  switch (style) {
    case FillStyle::Solid:
      return QBrush(ToQColor(colour), Qt::SolidPattern);
    case FillStyle::DiagonalCross:
      return QBrush(ToQColor(colour), Qt::DiagCrossPattern);
    // Transparent maps to NoBrush, so shapes are outlined only.
    case FillStyle::Transparent:
      break;
  }
  return QBrush(Qt::NoBrush);
}

}  // namespace

// The pen and the brush of the last primitive are kept, so a run of
// primitives in the same colours does not build (and set) new ones each time.
const QPen& DrawingSurface::Pen(common::Rgb colour, int width, PenStyle style) {
  // penSet_ forces a build on the first call, before the cached fields mean anything.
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
  // Vertices are rounded before the painter sees them, so edges land where Px puts every other
  // coordinate.
  Pixels(points, pixels_);
  DrawOnLayer([&](QPainter& p) {
    p.setPen(Pen(foreColour_, drawWidth_, drawStyle_));
    p.setBrush(Brush(fillColour_, fillStyle_));
    p.drawPolygon(pixels_.data(), static_cast<int>(pixels_.size()));
  });
}

void DrawingSurface::Polyline(const std::vector<QPointF>& points) {
  if (points.empty()) return;
  Pixels(points, pixels_);
  DrawOnLayer([&](QPainter& p) {
    p.setPen(Pen(foreColour_, drawWidth_, drawStyle_));
    p.drawPolyline(pixels_.data(), static_cast<int>(pixels_.size()));
  });
}

void DrawingSurface::Line(double x1, double y1, double x2, double y2) { Line(x1, y1, x2, y2, foreColour_); }

void DrawingSurface::Line(double x1, double y1, double x2, double y2, common::Rgb colour) {
  DrawOnLayer([&](QPainter& p) {
    p.setPen(Pen(colour, drawWidth_, drawStyle_));
    p.drawLine(Px(x1), Px(y1), Px(x2), Px(y2));
  });
}

void DrawingSurface::Box(double x1, double y1, double x2, double y2, common::Rgb colour, bool solid) {
  // The corners are sorted, so they may be given in any order.
  const int left = std::min(Px(x1), Px(x2));
  const int right = std::max(Px(x1), Px(x2));
  const int top = std::min(Px(y1), Px(y2));
  const int bottom = std::max(Px(y1), Px(y2));
  DrawOnLayer([&](QPainter& p) {
    if (solid) {
      // The two-point QRect includes both corners: (2,3)-(5,7) fills 4×5 pixels. A solid box
      // ignores pen, fill colour and fill style.
      p.fillRect(QRect(QPoint(left, top), QPoint(right, bottom)), ToQColor(colour));
      return;
    }
    p.setPen(Pen(colour, drawWidth_, drawStyle_));
    p.setBrush(Brush(fillColour_, fillStyle_));
    // A stroked rectangle covers its size plus the pen: both corners included.
    p.drawRect(QRect(left, top, right - left, bottom - top));
  });
}

void DrawingSurface::Circle(double x, double y, double radius, common::Rgb colour) {
  // A negative or non-finite radius draws nothing.
  if (!std::isfinite(radius) || radius < 0) return;
  const int r = Px(radius);
  DrawOnLayer([&](QPainter& p) {
    p.setPen(Pen(colour, drawWidth_, drawStyle_));
    p.setBrush(Brush(fillColour_, fillStyle_));
    p.drawEllipse(QPoint(Px(x), Px(y)), r, r);
  });
}

void DrawingSurface::PSet(double x, double y, common::Rgb colour) {
  DrawOnLayer([&](QPainter& p) {
    // Always solid, even under a dotted drawStyle_. The point is drawWidth_ pixels wide.
    p.setPen(Pen(colour, drawWidth_, PenStyle::Solid));
    p.drawPoint(Px(x), Px(y));
  });
}

void DrawingSurface::StampShapes(const std::vector<ShapeStamp>& stamps) {
  if (image_.isNull() || stamps.empty()) return;
  // Pixels are written straight into the image memory, bypassing QPainter, so the held painter is
  // closed first.
  EndPainter();
  QImage* target = &image_;
  if (!autoRedraw_) {
    if (overlay_.isNull()) {
      overlay_ = QImage(image_.size(), QImage::Format_ARGB32_Premultiplied);
      if (overlay_.isNull()) throw std::runtime_error("picture too large");
      overlay_.fill(Qt::transparent);
    }
    target = &overlay_;
  }
  // Both layers hold 32-bit pixels in which an opaque colour is 0xffRRGGBB.
  const int width = target->width();
  const int height = target->height();
  // The stride is in pixels: a 1000-pixel-wide RGB32 row of 4000 bytes gives 1000.
  const qsizetype stride = target->bytesPerLine() / static_cast<qsizetype>(sizeof(QRgb));
  QRgb* const bits = reinterpret_cast<QRgb*>(target->bits());
  // NaN compares unequal to everything, so the first stamp always computes its pixel.
  double lastX = std::nan(""), lastY = std::nan("");
  long long px = 0, py = 0;  // the pixel of (lastX, lastY): shapes often share an anchor
  for (const ShapeStamp& s : stamps) {
    if (s.shape == nullptr || s.shape->runs.empty()) continue;
    const PixelShape& shape = *s.shape;
    if (s.x != lastX || s.y != lastY) {
      lastX = s.x, lastY = s.y;
      px = Px(s.x), py = Px(s.y);
    }
    // dx shifts the anchor horizontally only.
    const long long ax = px + s.dx;
    const long long ay = py;
    const QRgb value = qRgb(s.colour.r, s.colour.g, s.colour.b);
    // The fast path needs the shape's bounding box, placed at the anchor, to lie wholly inside the
    // picture.
    if (ax + shape.left >= 0 && ax + shape.right < width && ay + shape.top >= 0 && ay + shape.bottom < height) {
      // Wholly inside: no run needs cutting.
      // The anchor's index (it may itself lie outside the picture; the pixels do not).
      const qsizetype origin = static_cast<qsizetype>(ay) * stride + static_cast<qsizetype>(ax);
      const QRgb four[4] = {value, value, value, value};
      for (const PixelRun& run : shape.runs) {
        QRgb* const p = bits + (origin + static_cast<qsizetype>(run.y) * stride + run.x1);
        const int n = run.x2 - run.x1 + 1;
        // n=1 writes index 0 three times; n=2 writes 0, 1, 1; n=3 writes 0, 1, 2.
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
    // The clipped path drops rows outside the picture and trims each run to the columns
    // 0..width-1. long long arithmetic keeps far-off anchors from overflowing.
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
  // The text is taken as UTF-8.
  const QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  DrawOnLayer([&](QPainter& p) {
    p.setFont(TextFont());
    p.setPen(ToQColor(foreColour_));
    p.setBrush(Qt::NoBrush);
    // y is the top of the text. Adding the ascent gives the baseline that drawText expects.
    p.drawText(QPoint(Px(x), Px(y) + p.fontMetrics().ascent()), s);
  });
}

// For example, from (0,0,100,100) to (0,0,200,200) with a 50×100 source gives part (0,0,50,100)
// and scales of 2. The piece is then drawn into (0,0,100,200). Halftone scales smoothly; any other
// mode picks nearest pixels.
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
  // If the mapped area misses the surface, nothing is copied or drawn.
  if (target.isEmpty() || !target.intersects(image_.rect())) return;
  QImage piece = source.copy(part);
  if (piece.size() != target.size()) {
    piece = piece.scaled(target.size(), Qt::IgnoreAspectRatio,
                         mode == StretchMode::Halftone ? Qt::SmoothTransformation : Qt::FastTransformation);
  }
  DrawOnLayer([&](QPainter& p) { p.drawImage(target.topLeft(), piece); });
}

void DrawingSurface::Cls() {
  EndPainter();
  // With autoRedraw_ on, the persistent image returns to the background. Otherwise only the
  // overlay is cleared, and the persistent drawing stays.
  if (autoRedraw_) {
    ResetImage(image_.width(), image_.height());
  } else {
    overlay_ = QImage();
  }
  Notify();
}

void DrawingSurface::DropOverlay() {
  EndPainter();
  overlay_ = QImage();
  Notify();
}

// Returns the colour as shown: the overlay blended over the image. Points off the surface or with
// no image give nullopt.
std::optional<common::Rgb> DrawingSurface::Point(double x, double y) const {
  const int px = Px(x);
  const int py = Px(y);
  if (image_.isNull() || !image_.rect().contains(px, py)) return std::nullopt;
  const QRgb under = image_.pixel(px, py);
  if (overlay_.isNull()) return ToRgb(under);
  const QRgb over = overlay_.pixel(px, py);  // unpremultiplied by pixel()
  const int a = qAlpha(over);
  if (a == 255) return ToRgb(over);
  if (a == 0) return ToRgb(under);
  // The +127 rounds to nearest. For alpha 128, overlay red 255 and image red 0: (32640 + 127) /
  // 255 = 128.
  auto mix = [a](int o, int u) { return static_cast<std::uint8_t>((o * a + u * (255 - a) + 127) / 255); };
  return common::Rgb{mix(qRed(over), qRed(under)), mix(qGreen(over), qGreen(under)), mix(qBlue(over), qBlue(under))};
}

QImage DrawingSurface::ComposedImage() const {
  EndPainter();
  // image_ itself is left unchanged: the overlay is painted onto a copy.
  QImage out = image_.copy();
  if (!overlay_.isNull() && !out.isNull()) {
    QPainter p(&out);
    p.drawImage(0, 0, overlay_);
  }
  return out;
}

// Saves the persistent image only, never the overlay. The image is encoded into memory first, so a
// failed encode throws before AtomicWriteFile is reached. A negative quality leaves the writer's
// default.
void DrawingSurface::SaveAs(const std::filesystem::path& path, const char* format, int quality) const {
  EndPainter();
  if (image_.isNull()) throw FileError("画像ファイル「" + PathText(path) + "」を保存できません: 画像がありません");
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  if (quality >= 0) writer.setQuality(quality);
  if (!writer.write(image_)) {
    throw FileError("画像ファイル「" + PathText(path) + "」を保存できません（" + writer.errorString().toStdString() +
                    "）");
  }
  buffer.close();
  AtomicWriteFile(path, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

void DrawingSurface::SaveJpeg(const std::filesystem::path& path, int quality) const {
  // The quality is clamped to 1..100: 0 saves at 1, and 150 at 100.
  SaveAs(path, "jpeg", std::clamp(quality, 1, 100));
}

void DrawingSurface::SaveBmp(const std::filesystem::path& path) const { SaveAs(path, "bmp", -1); }

}  // namespace platform
