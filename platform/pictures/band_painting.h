// Painting a large picture in horizontal bands on several threads. A batch of
// primitives on a large picture is kept as a list of commands; painting the
// list gives each band its own painter, clipped to the band's rows, over the
// whole picture's memory, and each painter goes through the whole list in
// order, passing over the commands that cannot reach its rows. Every pixel
// gets the same drawing, in the same order, as one painter over the whole
// picture would give it: the bands only share out the rows.
#pragma once

#include <QBrush>
#include <QColor>
#include <QImage>
#include <QPen>
#include <QPoint>
#include <QRect>
#include <cstdint>
#include <functional>
#include <vector>

class QPainter;

namespace platform {

// One primitive of the drawing surface, kept for painting later.
struct DrawCommand {
  enum class Kind : std::uint8_t { Polygon, Polyline, Line, FillRect, Rect, Ellipse, Point, Image };
  Kind kind = Kind::Polygon;
  QRect reach;  // every pixel it may touch
  QPen pen;
  QBrush brush;
  int first = 0;  // Polygon, Polyline: its vertices (`count` of them) in the list's vertices
  int count = 0;
  QPoint a, b;    // Line: from a to b; Ellipse: centre a, radius `count`; Point: a; Image: its top left a
  QRect rect;     // FillRect, Rect
  QColor colour;  // FillRect
};

// Paints `c` with `p`; `vertices` are those of the polygons and lines, and
// `picture` the picture of an Image.
void PaintCommand(QPainter& p, const DrawCommand& c, const QPoint* vertices, const QImage* picture = nullptr);

// Whether a command can be kept for painting in bands: a picture may be a
// view of memory that is not the command's own, and a patterned brush draws
// from a cache Qt fills on first use, without a lock; both are painted at once.
bool CanKeep(const DrawCommand& c);

// A list of commands with their vertices.
struct DrawingRecord {
  std::vector<DrawCommand> commands;
  std::vector<QPoint> vertices;
  bool Empty() const { return commands.empty(); }
  // Empties the list, keeping its memory for the next batch.
  void Clear() {
    commands.clear();
    vertices.clear();
  }
};

// Whether a picture of `size` is worth painting and clearing in bands.
bool WorthBands(QSize size);

// Paints the record on `target` (RGB32 or ARGB32, its own memory is made
// its own first) as one painter without antialiasing would, in bands when the
// record and the picture are large enough, else with one painter.
void PaintRecord(QImage& target, const DrawingRecord& record);

// Calls `work(top, bottom)` (rows top..bottom-1) for bands that cover rows
// 0..height-1, on the caller's thread and the work threads
// (platform/system/parallel.h), and returns when all are done. Bands no thread
// takes are done by the caller. When a band's work throws, the other bands
// are still done and the exception of the topmost band that threw is
// rethrown once all are.
void ForEachBand(int height, const std::function<void(int top, int bottom)>& work);

// Copies the pixels of `from` into `to`, both 32-bit and of one size, and
// fills `image` (32-bit) with `colour` as QImage::fill does: in bands when
// the picture is large.
void CopyPixels(QImage& to, const QImage& from);
void FillPixels(QImage& image, const QColor& colour);

// Gives `image` memory of its own, copied in bands, when it shares it (with
// its background picture); the copy keeps everything of the image besides
// its pixels (resolution, offset, texts, colour space).
void DetachInBands(QImage& image);

}  // namespace platform
