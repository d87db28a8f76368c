// Step 8 of the data program: the drawing of the map (the background, the
// border band, the buildings, the network, the Petri net) and of the
// selection over it.
#include "road_network/ui/network_step.h"

#include <QPointF>
#include <cmath>
#include <utility>
#include <vector>

#include "common/vb.h"
#include "map/district_painter.h"
#include "map/map_transform.h"
#include "road_network/network_view.h"

namespace varmodata {

namespace {

constexpr common::Rgb kBlack{0, 0, 0};
constexpr common::Rgb kWhite{255, 255, 255};
constexpr common::Rgb kBandColour{250, 150, 0};
constexpr common::Rgb kArcColour{255, 0, 0};
// Width of the border band in background coordinates; its corners go through ToView like any other
// background point.
constexpr double kBand = 10;

}  // namespace

void Form8::DrawBackground() { step_ui::RepaintBackground(*Picture2, viewport_, *Picture3, backgroundLoaded_, true); }

void Form8::RedrawNetwork() {
  if (!backgroundLoaded_) return;
  auto& surface = Picture2->Surface();
  {
    // The layers are drawn in this order within one batch, each later one over the earlier:
    // background, band, buildings, network, then the Petri net on top.
    platform::DrawingSurface::Batch batch(surface);
    DrawBackground();
    // The flags are refreshed for the extended window before any layer reads InView or
    // BuildingInView, so a zoom or scroll affects this same pass.
    road_network::UpdateViewFlags(store_, viewport_.ExtendedViewWindow());
    DrawBorderBand();
    DrawBuildings();
    DrawNetwork();
    DrawPetriNet();
  }
  surface.SetAutoRedraw(false);
  Picture2->Refresh();  // the overlay: the selection (Paint)
}

void Form8::DrawBorderBand() {
  auto& surface = Picture2->Surface();
  // The band runs along the four edges of the whole picture, in the order top, right, bottom,
  // left, each kBand wide. With a picture 800 wide, the right band spans x 790 to 800.
  const double w = Picture3->PictureWidth(), h = Picture3->PictureHeight();
  const struct {
    double x1, y1, x2, y2;
  } bands[] = {{0, 0, w, kBand}, {w - kBand, 0, w, h}, {0, h - kBand, w, h}, {0, 0, kBand, h}};
  surface.SetDrawWidth(1);
  surface.SetForeColor(kBandColour);
  surface.SetFillColor(kBandColour);
  surface.SetFillStyle(platform::FillStyle::DiagonalCross);
  for (const auto& b : bands) {
    std::vector<QPointF> corners;
    for (auto [x, y] : {std::pair{b.x1, b.y1}, std::pair{b.x2, b.y1}, std::pair{b.x2, b.y2}, std::pair{b.x1, b.y2}}) {
      const step_frame::PointD v = viewport_.ToView(x, y);
      // Each corner is converted to the view and rounded half to even before the polygon is filled
      // with the diagonal cross.
      corners.emplace_back(common::RoundHalfEven(v.x), common::RoundHalfEven(v.y));
    }
    surface.Polygon(corners);
  }
  // The fill style goes back to solid so the diagonal cross does not carry over to later shapes.
  surface.SetFillStyle(platform::FillStyle::Solid);
}

void Form8::DrawBuildings() {
  // The building layer item must be both enabled and ticked, and at least one building must exist.
  if (store_.BuildingCount <= 0 || !Menu_View_S->isEnabled() || !Menu_View_S->isChecked()) return;
  const map::MapTransform transform{viewport_.Zoom(), viewport_.ScrollX(), viewport_.ScrollY()};
  map::DistrictPainter painter(Picture2->Surface(), transform);
  // The predicate is true for a building flagged outside the extended window or lying beyond the
  // flag vector.
  painter.Buildings(store_, [this](int b) {
    return b >= static_cast<int>(store_.BuildingInView.size()) || store_.BuildingInView[b] == store::kFalse;
  });
}

void Form8::DrawNetwork() {
  // Nothing is drawn when there are neither intersections nor evacuee points, even if roads are
  // counted.
  if (store_.IntersectionCount == 0 && store_.EvacueePointCount == 0) return;
  auto& surface = Picture2->Surface();
  const double z = viewport_.Zoom();
  const double f = figureScale_;
  // Road and link ends are intersection numbers counted from 1. Any number outside
  // 1..IntersectionCount gives null, and that road or link is skipped.
  auto node = [&](std::int32_t n) -> const store::EditorIntersection* {
    return n >= 1 && n <= store_.IntersectionCount ? &store_.Intersections[n] : nullptr;
  };
  auto line = [&](double x1, double y1, double x2, double y2, common::Rgb colour) {
    const step_frame::PointD a = viewport_.ToView(x1, y1), b = viewport_.ToView(x2, y2);
    surface.Line(a.x, a.y, b.x, b.y, colour);
  };
  auto circle = [&](double x, double y, double radius, common::Rgb fill) {
    const step_frame::PointD c = viewport_.ToView(x, y);
    surface.SetFillStyle(platform::FillStyle::Solid);
    surface.SetFillColor(fill);
    surface.Circle(c.x, c.y, radius, kBlack);
  };
  const bool roads = Menu_View_R->isChecked();
  const bool evacuees = Menu_View_SZ->isChecked();
  if (roads && store_.RoadCount > 0) {
    surface.SetDrawWidth(3);
    for (std::int32_t r = 1; r <= store_.RoadCount; ++r) {
      const auto* a = node(store_.Roads[r].StartNode);
      const auto* b = node(store_.Roads[r].EndNode);
      // A road is drawn when either end lies in the extended window, so a road crossing the view
      // edge still shows.
      if (a == nullptr || b == nullptr || (a->InView == 0 && b->InView == 0)) continue;
      // Roads touching the selected intersection, and the selected road itself, are left to
      // DrawSelection, which draws them in the selection colour.
      if (sel_.SelectedKind == road_network::kNode &&
          (sel_.SelectedIndex == store_.Roads[r].StartNode || sel_.SelectedIndex == store_.Roads[r].EndNode))
        continue;
      if (sel_.SelectedKind == road_network::kLink && sel_.SelectedIndex == r) continue;
      line(a->X, a->Y, b->X, b->Y, road_network::kRoadColour);
    }
  }
  if (evacuees && store_.EvacueeLinkCount() > 0) {
    surface.SetDrawWidth(3);
    for (std::int32_t k = 1; k <= store_.EvacueeLinkCount(); ++k) {
      // An evacuee link runs from an evacuee point number (StartNode) to an intersection number
      // (EndNode).
      const std::int32_t p = store_.EvacueeLinks[k].StartNode;
      const std::int32_t n = store_.EvacueeLinks[k].EndNode;
      if (p < 1 || p > store_.EvacueePointCount || node(n) == nullptr) continue;
      const auto& e = store_.EvacueePoints[p];
      // A point with ConnectedRoad 0 gets no link drawn. Neither does one where both the point and
      // its intersection are out of view.
      if (e.ConnectedRoad == 0 || (e.InView == 0 && node(n)->InView == 0)) continue;
      if ((sel_.SelectedKind == road_network::kNode && sel_.SelectedIndex == n) ||
          (sel_.SelectedKind == road_network::kAxes && sel_.SelectedIndex == p))
        continue;
      line(e.X, e.Y, node(n)->X, node(n)->Y, road_network::kHiddenNodeColour);
    }
  }
  surface.SetDrawWidth(1);
  surface.SetForeColor(kBlack);
  if (evacuees && store_.EvacueePointCount > 0) {
    for (std::int32_t k = 1; k <= store_.EvacueePointCount; ++k) {
      const auto& e = store_.EvacueePoints[k];
      if (e.InView == 0 || (sel_.SelectedKind == road_network::kAxes && sel_.SelectedIndex == k)) continue;
      // The base radii (7 for evacuee points, 8 for intersections, 2 for hidden nodes) are
      // multiplied by zoom and figure scale. At zoom 2 and figure scale 1/2 an intersection's
      // radius stays 8.
      circle(e.X, e.Y, 7 * z * f, road_network::kEvacueeColour);
    }
  }
  if (roads || evacuees) {
    std::int32_t hiddenOfSelected = 0;
    if (sel_.SelectedKind == road_network::kAxes && sel_.SelectedIndex >= 1 &&
        sel_.SelectedIndex <= store_.EvacueePointCount)
      hiddenOfSelected = store_.EvacueePoints[sel_.SelectedIndex].ConnectionNode;
    for (std::int32_t n = 1; n <= store_.IntersectionCount; ++n) {
      const auto& i = store_.Intersections[n];
      const bool hidden = i.EvacueeConnection != 0;
      // Intersections with an evacuee connection are drawn only when roads are unticked and
      // evacuees ticked. Plain intersections are drawn only when roads are ticked.
      if (hidden == roads || i.InView == 0) continue;
      if (hidden && n == hiddenOfSelected) continue;
      if (sel_.SelectedKind == road_network::kNode && sel_.SelectedIndex == n) continue;
      if (hidden) {
        circle(i.X, i.Y, 2 * z * f, road_network::kHiddenNodeColour);
      } else {
        circle(i.X, i.Y, 8 * z * f, road_network::kIntersectionColour);
      }
    }
  }
}

void Form8::DrawPetriNet() {
  // The net is drawn only when places, transitions and arcs all exist and its layer is ticked;
  // state 7 offers that layer unticked.
  if (store_.PlaceCount <= 0 || store_.TransitionCount <= 0 || store_.ArcCount <= 0 || !Menu_View_P->isChecked())
    return;
  auto& surface = Picture2->Surface();
  const double z = viewport_.Zoom();
  // Any kind other than the place kind is taken as a transition. A number out of range counts as
  // not visible.
  auto visible = [&](const std::string& kind, std::int32_t no) {
    if (kind == store::kPlaceKind) return no >= 1 && no <= store_.PlaceCount && store_.Places[no].Visible != 0;
    return no >= 1 && no <= store_.TransitionCount && store_.Transitions[no].Visible != 0;
  };
  surface.SetDrawWidth(1);
  // Arcs go first, so the places drawn next with a solid white fill cover their ends.
  for (std::int32_t a = 1; a <= store_.ArcCount; ++a) {
    const auto& arc = store_.Arcs[a];
    if (!visible(arc.SrcKind, arc.SrcNo) || !visible(arc.DstKind, arc.DstNo)) continue;
    const step_frame::PointD s = viewport_.ToView(arc.SrcX, arc.SrcY), d = viewport_.ToView(arc.DstX, arc.DstY);
    surface.Line(s.x, s.y, d.x, d.y, kArcColour);
  }
  surface.SetFillStyle(platform::FillStyle::Solid);
  surface.SetFillColor(kWhite);
  for (std::int32_t p = 1; p <= store_.PlaceCount; ++p) {
    const auto& place = store_.Places[p];
    // A place or transition needs both Visible and Active to be drawn, while an arc needs only its
    // two ends Visible.
    if (place.Visible == 0 || place.Active == 0) continue;
    const step_frame::PointD c = viewport_.ToView(place.X, place.Y);
    surface.Circle(c.x, c.y, place.Radius * z * figureScale_, kBlack);
  }
  surface.SetDrawWidth(2);
  for (std::int32_t t = 1; t <= store_.TransitionCount; ++t) {
    const auto& tr = store_.Transitions[t];
    if (tr.Visible == 0 || tr.Active == 0) continue;
    // The bar ends are the ones RescaleTransitionBars set for the figure scale, converted to the
    // view.
    const step_frame::PointD e1 = viewport_.ToView(tr.End1X, tr.End1Y), e2 = viewport_.ToView(tr.End2X, tr.End2Y);
    if (tr.Kind == 1) {
      // two thin parallel bars, half a background pixel either side of the bar
      const double a = (tr.AngleDeg - 90) * 3.14159265358979 / 180;
      // The offset direction is 90° less than the bar's angle. At zoom 4 the two lines lie 2 view
      // units on either side of the bar's line.
      const double dx = 0.5 * std::cos(a) * z, dy = 0.5 * std::sin(a) * z;
      surface.Line(e1.x + dx, e1.y + dy, e2.x + dx, e2.y + dy, kBlack);
      surface.Line(e1.x - dx, e1.y - dy, e2.x - dx, e2.y - dy, kBlack);
    } else if (tr.Kind == 2) {
      // Kind 2 is drawn at width 4, and the width goes back to 2 for the next transition.
      surface.SetDrawWidth(4);
      surface.Line(e1.x, e1.y, e2.x, e2.y, kBlack);
      surface.SetDrawWidth(2);
    } else {
      surface.Line(e1.x, e1.y, e2.x, e2.y, kBlack);
    }
  }
  surface.SetDrawWidth(1);
}

void Form8::DrawHandle(double x, double y) {
  auto& surface = Picture2->Surface();
  // The handle is a square of half-side 2 × zoom with corners rounded half to even. Its colours
  // are whatever the caller set last.
  const double r = 2 * static_cast<double>(viewport_.Zoom());
  std::vector<QPointF> corners;
  for (auto [dx, dy] : {std::pair{-r, -r}, std::pair{r, -r}, std::pair{r, r}, std::pair{-r, r}})
    corners.emplace_back(common::RoundHalfEven(x + dx), common::RoundHalfEven(y + dy));
  surface.Polygon(corners);
}

void Form8::DrawSelection() {
  // Runs on each paint of the overlay; with no selection kind or no background it draws nothing.
  if (sel_.SelectedKind.empty() || !backgroundLoaded_) return;
  auto& surface = Picture2->Surface();
  const double z = viewport_.Zoom();
  const double f = figureScale_;
  const std::int32_t k = sel_.SelectedIndex;
  auto fill = [&](common::Rgb colour) {
    surface.SetFillStyle(platform::FillStyle::Solid);
    surface.SetFillColor(colour);
  };
  std::vector<step_frame::PointD> handles;
  double a = 0;
  // The kAxes kind selects an evacuee point, so its index is checked against EvacueePointCount.
  if (sel_.SelectedKind == road_network::kAxes) {
    if (k < 1 || k > store_.EvacueePointCount) return;
    const auto& e = store_.EvacueePoints[k];
    if (e.InView == 0) return;
    const step_frame::PointD p = viewport_.ToView(e.X, e.Y);
    fill(road_network::kSelectionColour);
    // The link to the point's connection node, and that node's small circle, are drawn only when
    // the node number is in range, and before the point's own circle.
    const std::int32_t n = e.ConnectionNode;
    if (n >= 1 && n <= store_.IntersectionCount) {
      const step_frame::PointD q = viewport_.ToView(store_.Intersections[n].X, store_.Intersections[n].Y);
      surface.SetDrawWidth(3);
      surface.Line(p.x, p.y, q.x, q.y, road_network::kSelectionColour);
      surface.SetDrawWidth(1);
      surface.Circle(q.x, q.y, 2 * z * f, surface.ForeColor());
    }
    surface.Circle(p.x, p.y, 7 * z * f, surface.ForeColor());
    // a is the point's radius; the four handles go at the corners of the square that bounds the
    // circle.
    a = 7 * z * f;
    handles.push_back(p);
  } else if (sel_.SelectedKind == road_network::kNode) {
    if (k < 1 || k > store_.IntersectionCount) return;
    const auto& i = store_.Intersections[k];
    if (i.InView == 0) return;
    const step_frame::PointD p = viewport_.ToView(i.X, i.Y);
    if (store_.RoadCount > 0) {
      surface.SetDrawWidth(3);
      for (std::int32_t r = 1; r <= store_.RoadCount; ++r) {
        const auto& road = store_.Roads[r];
        // Every road with this intersection at either end is drawn in the selection colour out to
        // its other end.
        if (road.StartNode != k && road.EndNode != k) continue;
        const std::int32_t other = road.StartNode == k ? road.EndNode : road.StartNode;
        if (other < 1 || other > store_.IntersectionCount) continue;
        const step_frame::PointD q = viewport_.ToView(store_.Intersections[other].X, store_.Intersections[other].Y);
        surface.Line(p.x, p.y, q.x, q.y, road_network::kSelectionColour);
      }
      surface.SetDrawWidth(1);
    }
    fill(road_network::kSelectionColour);
    surface.Circle(p.x, p.y, 8 * z * f, kBlack);
    a = 8 * z * f;
    handles.push_back(p);
  } else if (sel_.SelectedKind == road_network::kLink) {
    if (k < 1 || k > store_.RoadCount) return;
    const std::int32_t s = store_.Roads[k].StartNode, e = store_.Roads[k].EndNode;
    if (s < 1 || s > store_.IntersectionCount || e < 1 || e > store_.IntersectionCount) return;
    const auto& from = store_.Intersections[s];
    const auto& to = store_.Intersections[e];
    const step_frame::PointD p = viewport_.ToView(from.X, from.Y), q = viewport_.ToView(to.X, to.Y);
    // The road line needs an end in view, but the two end handles are drawn in any case.
    if (from.InView != 0 || to.InView != 0) {
      surface.SetDrawWidth(3);
      surface.Line(p.x, p.y, q.x, q.y, road_network::kSelectionColour);
      surface.SetDrawWidth(1);
    }
    fill(kBlack);
    surface.SetForeColor(kBlack);
    DrawHandle(p.x, p.y);
    DrawHandle(q.x, q.y);
    // A road has no circle, so it returns here instead of reaching the corner handles below.
    return;
  } else {
    // An unknown selection kind draws nothing.
    return;
  }
  fill(kBlack);
  surface.SetForeColor(kBlack);
  // Each branch that reaches this point pushes exactly one centre into handles.
  const step_frame::PointD c = handles.front();
  for (auto [dx, dy] : {std::pair{-a, -a}, std::pair{a, -a}, std::pair{a, a}, std::pair{-a, a}})
    DrawHandle(c.x + dx, c.y + dy);
}

}  // namespace varmodata
