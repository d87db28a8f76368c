#include "simulator/view/token_stamp.h"

#include <QFont>
#include <QFontMetrics>
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

#include "simulator/view/surface_canvas.h"

namespace simulator {

namespace {

constexpr double kLargest = 1000;  // pixels; a stamp larger than this is not kept
constexpr common::Rgb kInk{0, 0, 0};

// The covered pixels of a layer that holds one drawing, relative to `anchor`.
platform::PixelShape ShapeOf(const QImage& layer, QPoint anchor) {
  platform::PixelShape shape;
  if (layer.isNull()) return shape;
  const int width = layer.width();
  for (int y = 0; y < layer.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(layer.constScanLine(y));
    for (int x = 0; x < width; ++x) {
      if (qAlpha(row[x]) == 0) continue;
      const int start = x;
      while (x + 1 < width && qAlpha(row[x + 1]) != 0) ++x;
      shape.Add(y - anchor.y(), start - anchor.x(), x - anchor.x());
    }
  }
  return shape;
}

// The numbers in one font. A number is stamped digit by digit, each digit's
// shape at the sum of the advances of the digits before it, once it has been
// checked that this gives the pixels of the number drawn whole; a number for
// which it does not keeps a shape of its own.
struct NumberShapes {
  std::array<platform::PixelShape, 10> digits;
  std::array<int, 10> advances{};
  std::vector<char> checked;  // by number: 0 not yet, 1 digit by digit, 2 a shape of its own
  std::unordered_map<std::int32_t, platform::PixelShape> own;
  int margin = 0;  // of the pictures the numbers are drawn on to be taken
};

// The shapes taken so far, for every surface: the circles by radius, the
// numbers by font (its key).
struct Shapes {
  std::mutex lock;
  std::vector<std::pair<double, platform::PixelShape>> circles;
  std::unordered_map<std::string, std::unique_ptr<NumberShapes>> numbers;
  std::vector<platform::ShapeStamp> stamps;  // kept for its room
  std::vector<TokenMark> kept;               // the tokens stamped, when not all are; kept for its room
};

Shapes& TheShapes() {
  static Shapes shapes;
  return shapes;
}

// Kinds kept at most; the overview window's scale follows its size, so a
// session may see many radii, of which only the latest matter.
constexpr std::size_t kKeptKinds = 16;

const platform::PixelShape& CircleShape(Shapes& shapes, double radius) {
  for (const auto& [r, shape] : shapes.circles)
    if (r == radius) return shape;
  if (shapes.circles.size() >= kKeptKinds) shapes.circles.clear();
  // Drawn on a layer of its own around a whole pixel, as SurfaceCanvas draws a token.
  const int margin = static_cast<int>(std::ceil(radius)) + 4;
  platform::DrawingSurface scratch;
  scratch.SetPictureSize(2 * margin + 1, 2 * margin + 1);
  scratch.SetAutoRedraw(false);
  SurfaceCanvas(scratch).Circle(margin, margin, radius, kInk, kInk);
  shapes.circles.emplace_back(radius, ShapeOf(scratch.Overlay(), QPoint(margin, margin)));
  return shapes.circles.back().second;
}

std::unique_ptr<platform::DrawingSurface> Scratch(const QFont& font, int margin) {
  auto s = std::make_unique<platform::DrawingSurface>();
  s->SetFontBold(font.bold());
  s->SetFontUnderline(font.underline());
  s->SetPictureSize(14 * margin, 3 * margin);  // room for ten digits and their overhangs
  s->SetAutoRedraw(false);
  return s;
}

std::unique_ptr<NumberShapes> TakeDigits(const QFont& font, double points) {
  auto n = std::make_unique<NumberShapes>();
  n->margin = std::max(font.pixelSize(), 1) * 2;
  const auto whole = Scratch(font, n->margin);
  const QFontMetrics metrics(font);
  for (int d = 0; d < 10; ++d) {
    const std::string digit(1, static_cast<char>('0' + d));
    SurfaceCanvas(*whole).Text(n->margin, n->margin, digit, kInk, points);
    n->digits[static_cast<std::size_t>(d)] = ShapeOf(whole->Overlay(), QPoint(n->margin, n->margin));
    whole->DropOverlay();
    n->advances[static_cast<std::size_t>(d)] = metrics.horizontalAdvance(QString::fromStdString(digit));
  }
  return n;
}

// Adds the stamps of the digits of `number` anchored at (x, y).
void StampDigits(const NumberShapes& n, std::int32_t number, double x, double y, common::Rgb colour,
                 std::vector<platform::ShapeStamp>& stamps) {
  char text[12];
  int length = 0;
  for (std::int32_t v = number; v > 0; v /= 10) text[length++] = static_cast<char>(v % 10);
  int dx = 0;
  for (int k = length - 1; k >= 0; --k) {
    const auto d = static_cast<std::size_t>(text[k]);
    stamps.push_back({&n.digits[d], x, y, colour, dx});
    dx += n.advances[d];
  }
}

// Checks the numbers not yet checked in the font. The pictures it draws on
// live only for the check (nothing of Qt's fonts is kept past the program's
// application object).
void CheckNumbers(NumberShapes& n, const std::vector<TokenMark>& tokens, const QFont& font, double points) {
  std::unique_ptr<platform::DrawingSurface> whole;     // the number drawn whole
  std::unique_ptr<platform::DrawingSurface> composed;  // the same stamped digit by digit
  std::vector<platform::ShapeStamp> digits;
  for (const TokenMark& t : tokens) {
    if (t.number <= 0) continue;
    const auto k = static_cast<std::size_t>(t.number);
    if (k >= n.checked.size()) n.checked.resize(k + 1, 0);
    if (n.checked[k] != 0) continue;
    if (!whole) {
      whole = Scratch(font, n.margin);
      composed = Scratch(font, n.margin);
    }
    SurfaceCanvas(*whole).Text(n.margin, n.margin, std::to_string(t.number), kInk, points);
    digits.clear();
    StampDigits(n, t.number, n.margin, n.margin, kInk, digits);
    composed->StampShapes(digits);
    if (whole->Overlay() == composed->Overlay()) {
      n.checked[k] = 1;
    } else {
      n.checked[k] = 2;
      n.own[t.number] = ShapeOf(whole->Overlay(), QPoint(n.margin, n.margin));
    }
    whole->DropOverlay();
    composed->DropOverlay();
  }
}

// Whether a token may put a pixel into `area`: its circle's box, or the box
// of its number, digit by digit or of its own shape; a number not yet
// checked lies within the pictures the shapes are taken from.
class Reach {
 public:
  Reach(const QRect& area, const platform::PixelShape& circle, const NumberShapes* numbers)
      : area_(area), numbers_(numbers) {
    circle_ = BoxOf(circle);
    if (!numbers) return;
    const int m = numbers->margin;
    unchecked_ = QRect(QPoint(-m, -m), QPoint(13 * m, 2 * m));
    for (std::size_t d = 0; d < 10; ++d) {
      widest_ = std::max(widest_, numbers->advances[d]);
      const platform::PixelShape& digit = numbers->digits[d];
      if (digit.right < digit.left) continue;
      digits_ = digits_.isNull() ? BoxOf(digit) : digits_.united(BoxOf(digit));
    }
  }
  bool Meets(const TokenMark& t) const {
    if (Meets(circle_, t.x, t.y, 0)) return true;
    if (t.number <= 0 || !numbers_) return false;
    const auto k = static_cast<std::size_t>(t.number);
    const char checked = k < numbers_->checked.size() ? numbers_->checked[k] : 0;
    if (checked == 2) return Meets(BoxOf(numbers_->own.at(t.number)), t.numberX, t.numberY, 0);
    if (checked == 0) return Meets(unchecked_, t.numberX, t.numberY, 0);
    int digits = 0;
    for (std::int32_t v = t.number; v > 0; v /= 10) ++digits;
    return !digits_.isNull() && Meets(digits_, t.numberX, t.numberY, (digits - 1) * widest_);
  }

 private:
  static QRect BoxOf(const platform::PixelShape& shape) {
    return QRect(QPoint(shape.left, shape.top), QPoint(shape.right, shape.bottom));
  }
  // The box put at the pixel of (x, y), `wider` to the right; a pixel more
  // on every side covers the rounding of the anchor.
  bool Meets(const QRect& box, double x, double y, int wider) const {
    if (!(std::isfinite(x) && std::isfinite(y))) return true;  // left to the stamping as it is
    if (box.right() < box.left()) return false;                // no pixels
    const double left = std::floor(x) + box.left() - 1, right = std::ceil(x) + box.right() + wider + 1;
    const double top = std::floor(y) + box.top() - 1, bottom = std::ceil(y) + box.bottom() + 1;
    return right >= area_.left() && left <= area_.right() && bottom >= area_.top() && top <= area_.bottom();
  }

  QRect area_;
  const NumberShapes* numbers_;
  QRect circle_, unchecked_, digits_;
  int widest_ = 0;
};

}  // namespace

bool StampTokens(platform::DrawingSurface& surface, const std::vector<TokenMark>& tokens, double radius,
                 common::Rgb numberColour, double points, const QRect* within) {
  if (!(radius >= 0 && radius <= kLargest)) return false;
  if (tokens.empty()) return true;
  bool numbered = false;
  for (const TokenMark& t : tokens) numbered = numbered || t.number > 0;
  if (numbered) {
    surface.SetFontSize(points);  // as Text() leaves it
    if (surface.TextFont().pixelSize() > kLargest) return false;
  }

  Shapes& shapes = TheShapes();
  const std::lock_guard<std::mutex> hold(shapes.lock);
  const platform::PixelShape& circle = CircleShape(shapes, radius);
  NumberShapes* numbers = nullptr;
  if (numbered) {
    const std::string font = surface.TextFont().key().toStdString();
    if (shapes.numbers.size() >= kKeptKinds && shapes.numbers.count(font) == 0) shapes.numbers.clear();
    std::unique_ptr<NumberShapes>& n = shapes.numbers[font];
    if (!n) n = TakeDigits(surface.TextFont(), points);
    numbers = n.get();
  }
  // The tokens out of reach of `within` are left out.
  std::vector<TokenMark>& kept = shapes.kept;
  const std::vector<TokenMark>* drawn = &tokens;
  if (within) {
    const Reach reach(*within, circle, numbers);
    kept.clear();
    for (const TokenMark& t : tokens)
      if (reach.Meets(t)) kept.push_back(t);
    drawn = &kept;
  }
  if (numbers) CheckNumbers(*numbers, *drawn, surface.TextFont(), points);

  std::vector<platform::ShapeStamp>& stamps = shapes.stamps;
  stamps.clear();
  for (const TokenMark& t : *drawn) {
    stamps.push_back({&circle, t.x, t.y, t.colour});
    if (t.number <= 0) continue;
    if (numbers->checked[static_cast<std::size_t>(t.number)] == 1)
      StampDigits(*numbers, t.number, t.numberX, t.numberY, numberColour, stamps);
    else
      stamps.push_back({&numbers->own.at(t.number), t.numberX, t.numberY, numberColour});
  }
  surface.StampShapes(stamps);
  return true;
}

}  // namespace simulator
