// The drawing side of the old VB picture box, without a widget: a persistent
// image, a transient overlay and the drawing primitives in pixel scale. The map
// views show one through a PictureBox; the counting render, the snapshots and
// the sample generator draw on one directly.
#pragma once

#include <QBrush>
#include <QFont>
#include <QImage>
#include <QPen>
#include <QPointF>
#include <QRect>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/codes.h"
#include "platform/pictures/band_painting.h"

class QPainter;

namespace platform {

// A small shape of whole pixels: runs of a row, both ends included, relative
// to the shape's anchor pixel, and the box around them.
struct PixelRun {
  int y = 0;
  int x1 = 0;
  int x2 = 0;
};
struct PixelShape {
  std::vector<PixelRun> runs;
  int left = 0, top = 0, right = -1, bottom = -1;  // the box; empty while right < left
  void Add(int y, int x1, int x2) {
    if (x2 < x1) return;
    if (runs.empty()) {
      left = x1, right = x2, top = bottom = y;
    } else {
      left = std::min(left, x1), right = std::max(right, x2);
      top = std::min(top, y), bottom = std::max(bottom, y);
    }
    runs.push_back({y, x1, x2});
  }
};
// One shape put on the picture: its anchor on the pixel nearest (x, y), then
// `dx` whole pixels to the right, every pixel of it in `colour`.
struct ShapeStamp {
  const PixelShape* shape = nullptr;
  double x = 0;
  double y = 0;
  common::Rgb colour;
  int dx = 0;
};

// What a std::runtime_error says when a picture of the size asked for cannot
// be held in memory; it reaches the user in the message of the failed action.
inline constexpr const char* kPictureTooLarge = "画像が大きすぎてメモリに収まりません";

enum class PenStyle { Solid, Dot };
enum class FillStyle { Solid, Transparent, DiagonalCross };
// How StretchFrom() resizes: Halftone averages the source pixels that fall on a
// target pixel (the overview pictures); Plain takes the nearest source pixel, so
// every pixel keeps a colour of the source (the zoomed map views).
enum class StretchMode { Halftone, Plain };

// Starts decoding the picture file at `path` on a worker thread, so that a
// LoadPicture() of the same path that follows (on any surface, GUI thread)
// takes the decoded picture instead of decoding the file again, while the
// caller reads its other files. A LoadPicture() finds out for itself what is
// wrong with a file whose decoding failed, and reads a file again that
// changed since; its results and errors are those of a load without a
// prefetch. One picture is held at a time: a prefetch of another path
// replaces it. Call from the GUI thread.
void PrefetchPicture(const std::filesystem::path& path);
// Drops the picture a PrefetchPicture() holds (after a failed opening).
void DropPrefetchedPicture();

// The picture of a file's bytes read whole, as LoadPicture() decodes the file
// at `path`: the same image, and the same refusals (too large, cut short,
// damaged, no picture) in a FileError naming `path`, its Reason() the reason.
QImage DecodePictureBytes(std::string_view bytes, const std::filesystem::path& path);

// The drawing surface.
//
// Two layers make up the picture:
// - the persistent image (`Image()`), kept across refreshes; drawing goes here
//   while AutoRedraw is on;
// - the overlay, drawn while AutoRedraw is off and dropped by DropOverlay()
//   (or Cls() with AutoRedraw off).
// `Point` reads the composed picture: the overlay where it has been drawn,
// else the persistent image.
//
// Every primitive draws without antialiasing, so a fill in a class colour
// leaves exactly that colour in every pixel it covers. Only StretchFrom() in
// halftone mode mixes colours, as the stretch of the overview pictures did.
//
// Needs a QGuiApplication for text (fonts); everything else works on images.
class DrawingSurface {
 public:
  DrawingSurface();
  ~DrawingSurface();
  DrawingSurface(const DrawingSurface&) = delete;
  DrawingSurface& operator=(const DrawingSurface&) = delete;

  // While a Batch lives, the primitives share one painter on the layer they
  // draw on instead of setting one up each, which counts on runs of thousands
  // of polygons. On a large persistent image the primitives are kept instead
  // and painted together in bands on several threads, with the same pixels.
  // Nothing else changes: reading or replacing the picture ends the shared
  // painter and paints what is kept, and the next primitive starts another.
  // Batches nest.
  class Batch {
   public:
    explicit Batch(DrawingSurface& surface) : surface_(surface) { ++surface_.batches_; }
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

   private:
    DrawingSurface& surface_;
  };

  // Called after every change of the picture (drawing, clearing, resizing), so
  // a widget showing the surface can repaint and follow its size.
  std::function<void()> Changed;

  // --- size and background ----------------------------------------------------
  int PictureWidth() const { return image_.width(); }
  int PictureHeight() const { return image_.height(); }
  // Resizes the surface. What was drawn stays at the top left; new area shows
  // the background colour.
  void SetPictureSize(int width, int height);

  // Loads a bmp, jpg/jpeg, gif or png file (recognised by its content) as the
  // background picture. The surface takes the picture's size and the persistent
  // image becomes the picture; the overlay is cleared. Throws FileError when
  // the file cannot be read, is not a regular file, is not a picture, or is a
  // picture too large to hold (more than 1 GB decoded); the surface is then unchanged.
  // Returns the picture as the file decoded, in its own format (palette,
  // alpha, ...), which a caller that writes the picture out again keeps so as
  // not to decode the file twice; when the file decoded to opaque RGB32 it is
  // Picture() itself, sharing its pixels.
  QImage LoadPicture(const std::filesystem::path& path);
  // The same from an image in memory (a null image removes the background).
  void SetPicture(const QImage& picture);
  const QImage& Picture() const { return background_; }
  // Takes `image` (converted to RGB32 when it is not) as the persistent image
  // and its size, keeping the background picture; the overlay is dropped. For
  // drawing over a picture made elsewhere without copying it.
  void SetImage(QImage image);

  // --- drawing state ----------------------------------------------------------
  void SetAutoRedraw(bool on) { autoRedraw_ = on; }
  bool AutoRedraw() const { return autoRedraw_; }
  void SetBackColor(common::Rgb colour) { backColour_ = colour; }
  common::Rgb BackColor() const { return backColour_; }
  void SetForeColor(common::Rgb colour) { foreColour_ = colour; }
  common::Rgb ForeColor() const { return foreColour_; }
  void SetDrawWidth(int width) { drawWidth_ = width < 1 ? 1 : width; }
  int DrawWidth() const { return drawWidth_; }
  // A dotted pen is dotted only while DrawWidth is 1; a wider pen draws solid
  // lines whatever the style, as the old control did.
  void SetDrawStyle(PenStyle style) { drawStyle_ = style; }
  PenStyle DrawStyle() const { return drawStyle_; }
  void SetFillColor(common::Rgb colour) { fillColour_ = colour; }
  common::Rgb FillColor() const { return fillColour_; }
  void SetFillStyle(FillStyle style) { fillStyle_ = style; }
  FillStyle GetFillStyle() const { return fillStyle_; }
  // Font of Text(): size in points (at 96 dots per inch), bold, underline.
  void SetFontSize(double points);
  // The size last set, in points (9 at first). Map labels are placed by it.
  double FontSize() const { return fontPoints_; }
  void SetFontBold(bool bold);
  void SetFontUnderline(bool underline);
  // The font Text() draws with: a family with Japanese glyphs where one is
  // installed (looked up once a QGuiApplication exists).
  const QFont& TextFont() const;

  // --- drawing ------------------------------------------------------------------
  // Coordinates are picture pixels. Fractional coordinates are rounded to the
  // nearest pixel (halves to even). Lines and outlines use the current pen
  // (ForeColor, DrawWidth, DrawStyle) unless a colour is given; fills use
  // FillColor and FillStyle.

  // Filled polygon through the points (closed), outlined with the pen.
  void Polygon(const std::vector<QPointF>& points);
  // Open line through the points.
  void Polyline(const std::vector<QPointF>& points);
  void Line(double x1, double y1, double x2, double y2);
  void Line(double x1, double y1, double x2, double y2, common::Rgb colour);
  // Rectangle with both corners included. `solid` fills it in `colour` (the
  // old "BF"); otherwise it is outlined in `colour` and filled with the fill
  // style (the old "B").
  void Box(double x1, double y1, double x2, double y2, common::Rgb colour, bool solid);
  // Circle of `radius` pixels, outlined in `colour` and filled with the fill style.
  void Circle(double x, double y, double radius, common::Rgb colour);
  void PSet(double x, double y, common::Rgb colour);
  // Puts the shapes on the layer drawn on, in order, each pixel set to the
  // shape's colour (opaque); what falls outside the picture is left out. The
  // anchors are rounded as every other coordinate. For thousands of small
  // marks of a few shapes: the pixels are written directly, with one notice
  // of the change for all of them.
  void StampShapes(const std::vector<ShapeStamp>& stamps);
  // Text (UTF-8) with its top-left corner at (x, y), in ForeColor and the
  // current font, on a transparent background.
  void Text(double x, double y, const std::string& text);
  // Stretches the rectangle `from` of `source` over the rectangle `to` of this
  // picture. Where `from` reaches past the source image, the matching part of
  // `to` is left as it was (the scale stays that of `from` to `to`).
  void StretchFrom(const QImage& source, const QRect& from, const QRect& to, StretchMode mode);
  // Clears: with AutoRedraw on, the persistent image goes back to the
  // background picture (or the background colour) and the overlay is dropped;
  // with AutoRedraw off, only the overlay is dropped.
  void Cls();
  // Drops the overlay, whatever AutoRedraw is.
  void DropOverlay();

  // --- reading ----------------------------------------------------------------
  // Colour of the composed picture at the pixel (rounded); empty outside the picture.
  std::optional<common::Rgb> Point(double x, double y) const;
  // The persistent image (RGB32), without the overlay.
  const QImage& Image() const {
    EndPainter();
    return image_;
  }
  // The overlay (ARGB32 premultiplied); null when nothing is drawn on it.
  const QImage& Overlay() const;
  // The composed picture: persistent image with the overlay on top.
  QImage ComposedImage() const;

  // --- saving -----------------------------------------------------------------
  // Saves the persistent image atomically. Quality is clamped to 1..100.
  // Throw FileError on failure; a previous file of the name is then left whole.
  void SaveJpeg(const std::filesystem::path& path, int quality) const;
  void SaveBmp(const std::filesystem::path& path) const;

 private:
  template <typename ReachOf, typename Draw>
  void DrawOnLayer(ReachOf&& reach, Draw&& draw);
  void Put(DrawCommand c, const QImage& picture = QImage());
  QImage* Layer();
  void MarkOverlay(const QRect& reach);
  void ClearOverlay();
  void ResetImage(int width, int height);
  void TakePicture(QImage& picture, bool own);
  void SaveAs(const std::filesystem::path& path, const char* format, int quality) const;
  void Notify() const;
  void EndPainter() const;
  void PaintKept() const;
  const QPen& Pen(common::Rgb colour, int width, PenStyle style);
  const QBrush& Brush(common::Rgb colour, FillStyle style);

  // The loaded picture (RGB32), or null. A large one lies in a memory file
  // (platform/pictures/shared_pixels.h) that the persistent image maps again
  // while it covers the surface: a page of it is copied only where something
  // is drawn, so the picture is held once.
  QImage background_;
  QImage image_;  // persistent image (RGB32)
  // The transient layer (ARGB32 premultiplied). Its memory is kept when it is
  // dropped: a run redraws a few thousand small marks on it many times a
  // second, and making and clearing a layer the size of a large picture each
  // time cost far more than the marks. `overlayShown_` tells whether anything
  // was drawn on it since it was last dropped; `overlayDirty_` holds boxes
  // around everything drawn since then, the only pixels that are not
  // transparent, which the next drop clears.
  QImage overlay_;
  bool overlayShown_ = false;
  std::vector<QRect> overlayDirty_;
  qint64 overlayDirtyArea_ = 0;
  bool autoRedraw_ = true;
  common::Rgb backColour_{255, 255, 255};
  common::Rgb foreColour_{0, 0, 0};
  common::Rgb fillColour_{0, 0, 0};
  int drawWidth_ = 1;
  PenStyle drawStyle_ = PenStyle::Solid;
  FillStyle fillStyle_ = FillStyle::Transparent;
  double fontPoints_ = 9;
  mutable QFont font_;
  mutable bool familyResolved_ = false;
  int batches_ = 0;
  mutable std::unique_ptr<QPainter> painter_;  // the painter shared by a batch, or null
  mutable const QImage* painterTarget_ = nullptr;
  // The primitives a batch keeps for painting in bands, and the image they go to.
  mutable DrawingRecord kept_;
  mutable QImage* keptTarget_ = nullptr;
  std::vector<QPoint> pixels_;  // vertices of the polygon being drawn, kept to save allocations
  QPen pen_;
  bool penSet_ = false;
  common::Rgb penColour_;
  int penWidth_ = 0;
  PenStyle penStyle_ = PenStyle::Solid;
  QBrush brush_;
  bool brushSet_ = false;
  common::Rgb brushColour_;
  FillStyle brushStyle_ = FillStyle::Solid;
};

}  // namespace platform
