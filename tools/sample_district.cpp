/*
 * Draws a synthetic district picture from a seeded generator and writes it out as a finished data
 * set in the initial state. DrawDistrict lays streets on a jittered grid and fills each block with
 * lots. It gives each lot one building outline, records the outlines in the district tables and
 * builds a grid of crossings and roads. Then it paints the roofs through the map painter.
 * MakeSampleDistrict writes the picture and buildings into a "<name>.new" folder and runs mesh
 * class estimation, mesh division and block links on the same tables. It then writes the optional
 * network and the status file, and only after all that does the new folder replace the target.
 */
#include "tools/sample_district.h"

#include <QImageWriter>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <random>
#include <stdexcept>
#include <vector>

#include "common/codes.h"
#include "cores/block_links.h"
#include "map/district_painter.h"
#include "map/map_transform.h"
#include "mesh_division/finish.h"
#include "mesh_properties/estimation.h"
#include "platform/pictures/drawing_surface.h"
#include "store/data_files.h"
#include "store/network_files.h"
#include "store/table_files.h"

namespace tools {

namespace {

namespace fs = std::filesystem;

// Colours of the picture. None of them is a building key colour, and the
// picture is drawn without antialiasing, so no blend can become one.
const QColor kGround(226, 222, 210);
const QColor kStreet(252, 252, 248);
const QColor kStreetEdge(200, 196, 186);
const QColor kPark(176, 208, 160);
const QColor kRoof(214, 206, 196);
const QColor kRoofEdge(72, 60, 50);

// A small deterministic generator: the same numbers on every platform.
class Rng {
 public:
  explicit Rng(std::uint32_t seed) : engine_(seed) {}
  int Int(int lo, int hi) {  // lo..hi inclusive
    // An empty range returns `lo` without drawing, so the engine does not advance. Later numbers
    // therefore depend on the sizes passed in. Otherwise Int(40, 65) returns 40 plus the draw
    // modulo 26.
    if (hi <= lo) return lo;
    return lo + static_cast<int>(engine_() % static_cast<std::uint32_t>(hi - lo + 1));
  }
  bool Chance(int percent) { return Int(0, 99) < percent; }

 private:
  std::mt19937 engine_;
};

using Outline = std::vector<QPoint>;

// Outline shapes inside the lot rectangle r, all clockwise on screen.
Outline Rectangle(const QRect& r) { return {r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft()}; }

Outline LShape(const QRect& r, Rng& rng) {
  // Corner points are fractions of the lot. For a lot 40 wide at left 10, a draw of 50 gives cx =
  // 10 + 40 * 50 / 100 = 30.
  const int cx = r.left() + r.width() * rng.Int(40, 65) / 100;
  const int cy = r.top() + r.height() * rng.Int(40, 65) / 100;
  // The top-right quarter is cut away.
  return {r.topLeft(), {cx, r.top()}, {cx, cy}, {r.right(), cy}, r.bottomRight(), r.bottomLeft()};
}

Outline UShape(const QRect& r, Rng& rng) {
  const int w = r.width();
  // `a` lies in 28–38 % of the width and `b` in 62–72 %, so the courtyard never closes up.
  const int a = r.left() + w * rng.Int(28, 38) / 100;
  const int b = r.left() + w * rng.Int(62, 72) / 100;
  const int d = r.top() + r.height() * rng.Int(35, 55) / 100;
  // A courtyard open to the top.
  return {r.topLeft(), {a, r.top()}, {a, d}, {b, d}, {b, r.top()}, r.topRight(), r.bottomRight(), r.bottomLeft()};
}

Outline Stepped(const QRect& r, Rng& rng) {
  // A roof line of steps along the top: up to 25 vertices in all.
  const int steps = rng.Int(3, 10);
  Outline o{r.bottomLeft()};
  const int span = r.width();
  for (int k = 0; k < steps; ++k) {
    const int x0 = r.left() + span * k / steps;
    const int x1 = r.left() + span * (k + 1) / steps;
    // The step height lies within the top third of the lot. max(1, …) keeps the range non-empty
    // when height / 3 is 0.
    const int y = r.top() + rng.Int(0, std::max(1, r.height() / 3));
    // The step is skipped when the lot is narrower than the number of steps and the step gets no
    // pixel column.
    if (x1 <= x0) continue;
    o.push_back({x0, y});
    o.push_back({x1, y});
  }
  o.push_back(r.bottomRight());
  // Drop repeated points where neighbouring steps share a height.
  Outline clean;
  for (const QPoint& p : o)
    if (clean.empty() || clean.back() != p) clean.push_back(p);
  return clean;
}

Outline Irregular(const QRect& r, Rng& rng) {
  // A convex pentagon or a triangle.
  if (rng.Chance(30)) return {{r.left() + rng.Int(0, r.width() / 3), r.top()}, r.bottomRight(), {r.left(), r.bottom()}};
  return {{r.left() + r.width() / 2, r.top()},
          {r.right(), r.top() + rng.Int(r.height() / 4, r.height() / 2)},
          {r.right() - rng.Int(0, r.width() / 4), r.bottom()},
          {r.left() + rng.Int(0, r.width() / 4), r.bottom()},
          {r.left(), r.top() + rng.Int(r.height() / 4, r.height() / 2)}};
}

std::string PickClass(Rng& rng) {
  // The classes split the draws 46 : 34 : 12 : 8 among A, L, B and M.
  const int v = rng.Int(0, 99);
  if (v < 46) return std::string(common::ClassCode::A);
  if (v < 80) return std::string(common::ClassCode::L);
  if (v < 92) return std::string(common::ClassCode::B);
  return std::string(common::ClassCode::M);
}

void AddBuilding(common::DistrictTables& t, const Outline& o, const std::string& cls) {
  // Longer outlines are cut to the first kMaxVertices points.
  const int n = std::min(static_cast<int>(o.size()), common::kMaxVertices);
  ++t.BuildingCount;
  t.BuildingVertexCount.push_back(n);
  // Vertices are stored from index 1. Index 0 of each row stays zero.
  common::VertexRow xs{}, ys{};
  for (int v = 0; v < n; ++v) {
    xs[v + 1] = o[v].x();
    ys[v + 1] = o[v].y();
  }
  t.BuildingX.push_back(xs);
  t.BuildingY.push_back(ys);
  t.BuildingClass.push_back(cls);
}

// Positions of the streets along one side: centre lines spaced by about
// `spacing`, jittered.
std::vector<int> StreetLines(int length, int spacing, Rng& rng) {
  // The first and last lines are the picture's edges, and each gap in between is spacing ±
  // spacing/6.
  std::vector<int> lines{0};
  int pos = 0;
  while (true) {
    pos += spacing + rng.Int(-spacing / 6, spacing / 6);
    // The loop stops once the next line would fall within spacing/2 of the far edge, so the last
    // block is never a sliver.
    if (pos > length - spacing / 2) break;
    lines.push_back(pos);
  }
  lines.push_back(length);
  return lines;
}

}  // namespace

SampleDistrict DrawDistrict(const SampleOptions& o) {
  // All checks run before anything is drawn.
  if (o.width < 100 || o.height < 100 || o.buildings < 0)
    throw std::invalid_argument("sample district: picture must be at least 100 x 100 pixels");
  Rng rng(o.seed);
  SampleDistrict d;
  common::DistrictTables& t = d.tables;
  t.SizeBuildings(0);

  // Lots sized so that the district holds somewhat more lots than buildings.
  const double area = static_cast<double>(o.width) * o.height;
  // Example: 320 × 240 with 24 buildings gives sqrt(76800 * 0.52 / 24) ≈ 40.8, so lot = 40 and
  // street = 13.
  const int lot = std::clamp(static_cast<int>(std::sqrt(area * 0.52 / std::max(o.buildings, 1))), 14, 120);
  const int street = std::max(8, lot / 3);
  // Blocks are about four lots wide and three tall plus one street. With lot 40 the spacing is 173
  // ± 28, so a width of 320 gives lines {0, ~173, 320}.
  const std::vector<int> xs = StreetLines(o.width, 4 * lot + street, rng);
  const std::vector<int> ys = StreetLines(o.height, 3 * lot + street, rng);

  d.picture = QImage(o.width, o.height, QImage::Format_RGB32);
  d.picture.fill(kGround);
  QPainter p(&d.picture);
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setPen(Qt::NoPen);
  p.setBrush(kStreet);
  // Streets are centred on their lines, so the ones at 0 and at the full length are half outside
  // the picture.
  for (int x : xs) p.drawRect(x - street / 2, 0, street, o.height);
  for (int y : ys) p.drawRect(0, y - street / 2, o.width, street);
  p.setPen(QPen(kStreetEdge, 1));
  for (int x : xs) {
    p.drawLine(x - street / 2, 0, x - street / 2, o.height);
    p.drawLine(x + street / 2, 0, x + street / 2, o.height);
  }
  for (int y : ys) {
    p.drawLine(0, y - street / 2, o.width, y - street / 2);
    p.drawLine(0, y + street / 2, o.width, y + street / 2);
  }

  // The street network: a crossing at every pair of street lines (those on the
  // border moved just inside the picture), numbered column by column, and a
  // road between each crossing and its neighbours to the right and below.
  d.intersections.resize(1);
  // Row 0 of both tables is a placeholder, which is why crossing numbers start at 1.
  d.roads.resize(1);
  // With 3 horizontal lines, crossing (1, 0) is number 1 * 3 + 0 + 1 = 4.
  const auto node = [&](std::size_t i, std::size_t j) { return static_cast<std::int32_t>(i * ys.size() + j + 1); };
  for (std::size_t i = 0; i < xs.size(); ++i) {
    for (std::size_t j = 0; j < ys.size(); ++j) {
      common::IntersectionRow n;
      // A line at the full width or height is moved to the last pixel, because the crossing must
      // lie inside the picture.
      n.X = std::clamp(xs[i], 0, o.width - 1);
      n.Y = std::clamp(ys[j], 0, o.height - 1);
      const bool border = i == 0 || j == 0 || i + 1 == xs.size() || j + 1 == ys.size();
      n.OutsideConnection = border ? common::kTrue : common::kFalse;
      d.intersections.push_back(n);
      // Each crossing links back to its left and upper neighbours, so each grid edge is made once.
      // A 3 × 3 grid of crossings gives 12 roads.
      if (i > 0) d.roads.push_back(common::RoadRow{node(i - 1, j), node(i, j)});
      if (j > 0) d.roads.push_back(common::RoadRow{node(i, j - 1), node(i, j)});
    }
  }

  for (std::size_t bx = 0; bx + 1 < xs.size(); ++bx) {
    for (std::size_t by = 0; by + 1 < ys.size(); ++by) {
      // The block sits 2 pixels inside the drawn street edges on every side.
      const QRect block(QPoint(xs[bx] + street / 2 + 2, ys[by] + street / 2 + 2),
                        QPoint(xs[bx + 1] - street / 2 - 2, ys[by + 1] - street / 2 - 2));
      if (block.width() < 12 || block.height() < 12) continue;
      // This draw happens before the lots are laid out. 8 of 100 blocks become open ground with no
      // buildings.
      if (rng.Chance(8)) {  // open ground
        p.setPen(Qt::NoPen);
        p.setBrush(kPark);
        p.drawRect(block);
        continue;
      }
      // A block 145 wide with lot 40 holds 3 columns. A block narrower than one lot still gets 1.
      const int cols = std::max(1, block.width() / lot);
      const int rows = std::max(1, block.height() / lot);
      for (int c = 0; c < cols; ++c) {
        for (int r = 0; r < rows; ++r) {
          // Once the requested count is reached, no more draws are made. Lots may also run out
          // first, so fewer buildings than asked for can result.
          if (t.BuildingCount >= o.buildings || rng.Chance(7)) continue;
          // Integer division makes the lots tile the block exactly. The -1 keeps neighbouring lots
          // from sharing an edge column.
          const int lx0 = block.left() + block.width() * c / cols;
          const int lx1 = block.left() + block.width() * (c + 1) / cols - 1;
          const int ly0 = block.top() + block.height() * r / rows;
          const int ly1 = block.top() + block.height() * (r + 1) / rows - 1;
          // With lot 40 the inset is 2–5 pixels.
          const int margin = rng.Int(2, std::max(2, lot / 8));
          const QRect inner(QPoint(lx0 + margin, ly0 + margin), QPoint(lx1 - margin, ly1 - margin));
          if (inner.width() < 6 || inner.height() < 6) continue;
          // The shapes split the draws 40 : 20 : 10 : 12 : 18 among rectangle, L, U, stepped and
          // irregular.
          const int kind = rng.Int(0, 99);
          Outline outline;
          if (kind < 40)
            outline = Rectangle(inner);
          else if (kind < 60)
            outline = LShape(inner, rng);
          else if (kind < 70)
            outline = UShape(inner, rng);
          else if (kind < 82)
            outline = Stepped(inner, rng);
          else
            outline = Irregular(inner, rng);
          // A shape that came out with fewer than three points is replaced by the plain rectangle.
          if (outline.size() < 3) outline = Rectangle(inner);
          AddBuilding(t, outline, PickClass(rng));
        }
      }
    }
  }
  // The painter must end before the image is moved into the drawing surface.
  p.end();

  // The roofs, drawn by the map painter as the map views draw buildings (in
  // the picture's own colours). Lots never overlap streets or open ground, so
  // drawing them after those is the same as drawing them in between.
  platform::DrawingSurface surface;
  surface.SetImage(std::move(d.picture));
  map::DistrictPainter painter(surface, map::MapTransform{});
  const map::Pen roofEdge{common::Rgb{static_cast<std::uint8_t>(kRoofEdge.red()),
                                      static_cast<std::uint8_t>(kRoofEdge.green()),
                                      static_cast<std::uint8_t>(kRoofEdge.blue())}};
  const common::Rgb roof{static_cast<std::uint8_t>(kRoof.red()), static_cast<std::uint8_t>(kRoof.green()),
                         static_cast<std::uint8_t>(kRoof.blue())};
  {
    // The batch closes at the end of this block, before the image is read back from the surface.
    platform::DrawingSurface::Batch batch(surface);
    // Buildings are numbered from 1 up to BuildingCount.
    for (std::int32_t k = 1; k <= t.BuildingCount; ++k) painter.Building(t, k, roof, roofEdge);
  }
  d.picture = surface.Image();
  return d;
}

SampleReport MakeSampleDistrict(const fs::path& baseFolder, const SampleOptions& o) {
  // All option checks run before any folder is touched.
  if (!store::IsSafeFolderName(o.dataName)) throw std::invalid_argument("sample district: bad data name");
  if (o.imageType != ".png" && o.imageType != ".jpg")
    throw std::invalid_argument("sample district: image type must be .png or .jpg");
  if (o.palette && o.imageType != ".png") throw std::invalid_argument("sample district: a palette picture is a .png");
  SampleDistrict d = DrawDistrict(o);
  common::DistrictTables& t = d.tables;

  SampleReport report;
  const std::string state(common::StateKind::Initial);
  const fs::path target = store::DataNameFolderPath(baseFolder, o.dataName);
  const fs::path fresh = store::DataNameFolderPath(baseFolder, o.dataName + ".new");
  // Clears anything left in the ".new" folder so that old files cannot mix into this set.
  fs::remove_all(fresh);
  const fs::path folder = store::StateFolderPath(baseFolder, o.dataName + ".new", state);
  fs::create_directories(folder);

  // The image type is added straight onto the background stem to form the file name.
  const fs::path picture = fs::path(folder.string() + "/" + std::string(store::kBackgroundStem) + o.imageType);
  {
    QImageWriter writer(QString::fromStdString(picture.string()));
    if (o.imageType == ".jpg") writer.setQuality(92);
    const QImage written = o.palette ? d.picture.convertToFormat(QImage::Format_Indexed8) : d.picture;
    if (!writer.write(written))
      throw std::runtime_error("sample district: cannot write " + picture.string() + ": " +
                               writer.errorString().toStdString());
  }
  const auto options = store::FormatOptions::DataProgram();
  store::WriteTableFile(folder, common::DataFileCode::File_Buildings, t, options);

  // The estimate reads the picture in memory, not the written file, so JPEG compression does not
  // change its result.
  mesh_properties::EstimateMeshClassesByPixels(t, d.picture, o.pixelsPerMetre, o.meshWidth);
  mesh_properties::WriteMeshPropertyFiles(folder, t);

  const mesh_division::DivisionRunReport division = mesh_division::DivideAllBuildings(t, o.pixelsPerMetre, folder);

  cores::BlockLinkOptions links;
  links.autoCreation = true;
  cores::BuildBlockLinks(t, links);
  cores::WriteBlockLinkFile(folder, t);

  if (o.roadNetwork) {
    // The placeholder row is subtracted from each count. A 3 × 3 grid gives 9 crossings and 12
    // roads.
    const auto nodes = static_cast<std::int32_t>(d.intersections.size()) - 1;
    const auto roads = static_cast<std::int32_t>(d.roads.size()) - 1;
    store::WriteIntersectionFile(folder, d.intersections, nodes);
    store::WriteRoadFile(folder, d.roads, roads);
    // An empty evacuee table with a count of 0 is written to go with the network.
    store::WriteEvacueeFile(folder, common::Table<common::EvacueePoint>(1), 0);
    report.intersections = nodes;
    report.roads = roads;
  }

  common::DataStatus status;
  status.DataName = o.dataName;
  status.StateName = state;
  status.ImageType = o.imageType;
  // The set is recorded as having reached step 7, both currently and at its furthest.
  status.CurrentStep = 7;
  status.FurthestStep = 7;
  status.PixelsPerMetre = static_cast<std::int16_t>(o.pixelsPerMetre);
  store::WriteStatusFile(store::DataFilePath(folder, common::DataFileCode::File_Status), status);

  // The fresh data set takes the place of the old one only now that it is
  // complete. Its status file names the final data name.
  fs::remove_all(target);
  fs::rename(fresh, target);

  // The reported path is under the final data name, not under the ".new" name.
  report.stateFolder = store::StateFolderPath(baseFolder, o.dataName, state);
  report.buildings = t.BuildingCount;
  report.blocks = t.BlockCount;
  report.divisionFaults = static_cast<std::int32_t>(division.buildingFaults.size());
  report.overflowedCells = static_cast<std::int32_t>(division.registration.overflowedCells.size());
  return report;
}

}  // namespace tools
