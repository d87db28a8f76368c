#include "platform/pictures/band_painting.h"

#include <QColorSpace>
#include <QPainter>
#include <algorithm>
#include <cstring>

#include "platform/pictures/shared_pixels.h"
#include "platform/system/memory.h"
#include "platform/system/parallel.h"

namespace platform {

namespace {

// Pictures of fewer pixels are painted by one painter: threads do not pay
// below about a 1600 x 1300 picture.
constexpr qint64 kBandMinPixels = 2'000'000;
// Nor for a record of a few commands.
constexpr std::size_t kBandMinCommands = 256;
// Bands a thread takes on average: more bands than threads even out districts
// that are dense in some rows and empty in others.
constexpr int kBandsPerThread = 3;

void BeginLike(QPainter& p) {
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setRenderHint(QPainter::TextAntialiasing, false);
}

}  // namespace

void PaintCommand(QPainter& p, const DrawCommand& c, const QPoint* vertices, const QImage* picture) {
  switch (c.kind) {
    case DrawCommand::Kind::Polygon:
      p.setPen(c.pen);
      p.setBrush(c.brush);
      p.drawPolygon(vertices + c.first, c.count);
      break;
    case DrawCommand::Kind::Polyline:
      p.setPen(c.pen);
      p.drawPolyline(vertices + c.first, c.count);
      break;
    case DrawCommand::Kind::Line:
      p.setPen(c.pen);
      p.drawLine(c.a, c.b);
      break;
    case DrawCommand::Kind::FillRect:
      p.fillRect(c.rect, c.colour);
      break;
    case DrawCommand::Kind::Rect:
      p.setPen(c.pen);
      p.setBrush(c.brush);
      p.drawRect(c.rect);
      break;
    case DrawCommand::Kind::Ellipse:
      p.setPen(c.pen);
      p.setBrush(c.brush);
      p.drawEllipse(c.a, c.count, c.count);
      break;
    case DrawCommand::Kind::Point:
      p.setPen(c.pen);
      p.drawPoint(c.a);
      break;
    case DrawCommand::Kind::Image:
      if (picture != nullptr) p.drawImage(c.a, *picture);
      break;
  }
}

bool CanKeep(const DrawCommand& c) {
  const Qt::BrushStyle brush = c.brush.style();
  return c.kind != DrawCommand::Kind::Image && (brush == Qt::NoBrush || brush == Qt::SolidPattern);
}

bool WorthBands(QSize size) {
  return WorkThreads() > 1 && static_cast<qint64>(size.width()) * size.height() >= kBandMinPixels;
}

void ForEachBand(int height, const std::function<void(int top, int bottom)>& work) {
  const int threads = WorkThreads();
  const int bands = std::min(height, threads * kBandsPerThread);
  if (threads < 2 || bands < 2) {
    if (height > 0) work(0, height);
    return;
  }
  RunTogether(static_cast<std::size_t>(bands), [&](std::size_t k) {
    const int top = static_cast<int>(static_cast<qint64>(height) * static_cast<qint64>(k) / bands);
    const int bottom = static_cast<int>(static_cast<qint64>(height) * static_cast<qint64>(k + 1) / bands);
    work(top, bottom);
  });
}

void DetachInBands(QImage& image) {
  if (image.isNull() || image.isDetached()) return;
  if (image.depth() != 32 || !WorthBands(image.size())) {
    image.detach();
    return;
  }
  QImage own(image.size(), image.format());
  if (own.isNull()) {
    image.detach();  // fails as the painter's own copy would
    return;
  }
  AskLargePages(own);
  CopyImageSettings(image, own);
  CopyPixels(own, image);
  image = std::move(own);
}

void CopyPixels(QImage& to, const QImage& from) {
  // The pointers are taken here, once: the threads only copy rows.
  uchar* const toBits = to.bits();
  const uchar* const fromBits = from.constBits();
  const qsizetype toStride = to.bytesPerLine();
  const qsizetype fromStride = from.bytesPerLine();
  const auto rowBytes = static_cast<std::size_t>(from.width()) * 4;
  const auto copy = [&](int top, int bottom) {
    for (int y = top; y < bottom; ++y) std::memcpy(toBits + y * toStride, fromBits + y * fromStride, rowBytes);
  };
  if (WorthBands(from.size()))
    ForEachBand(from.height(), copy);
  else
    copy(0, from.height());
}

void FillPixels(QImage& image, const QColor& colour) {
  if (!WorthBands(image.size())) {
    image.fill(colour);
    return;
  }
  // The pixel value QImage::fill writes for the colour in this format.
  QImage one(1, 1, image.format());
  one.fill(colour);
  const quint32 value = *reinterpret_cast<const quint32*>(one.constBits());
  uchar* const bits = image.bits();
  const qsizetype stride = image.bytesPerLine();
  const int width = image.width();
  ForEachBand(image.height(), [&](int top, int bottom) {
    for (int y = top; y < bottom; ++y) std::fill_n(reinterpret_cast<quint32*>(bits + y * stride), width, value);
  });
}

void PaintRecord(QImage& target, const DrawingRecord& record) {
  if (record.Empty() || target.isNull()) return;
  const QPoint* const vertices = record.vertices.data();
  if (record.commands.size() < kBandMinCommands || target.depth() != 32 || !WorthBands(target.size())) {
    QPainter p(&target);
    BeginLike(p);
    for (const DrawCommand& c : record.commands) PaintCommand(p, c, vertices);
    return;
  }
  DetachInBands(target);
  // Every band paints through a view of the whole picture, so each shape is
  // laid out on the same picture as with one painter; the clip keeps the
  // band's painter, reads and writes alike, to its own rows.
  uchar* const bits = target.bits();
  const int width = target.width();
  const int height = target.height();
  const qsizetype stride = target.bytesPerLine();
  const QImage::Format format = target.format();
  ForEachBand(height, [&](int top, int bottom) {
    QImage view(bits, width, height, stride, format);
    QPainter p(&view);
    BeginLike(p);
    p.setClipRect(QRect(0, top, width, bottom - top));
    for (const DrawCommand& c : record.commands) {
      if (c.reach.bottom() < top || c.reach.top() >= bottom) continue;
      PaintCommand(p, c, vertices);
    }
  });
}

}  // namespace platform
