#include "data_change/change_editor.h"

#include <algorithm>
#include <cmath>

#include "common/codes.h"
#include "common/geometry.h"
#include "common/number.h"
#include "common/vb.h"
#include "mesh_properties/estimation.h"
#include "store/data_files.h"
#include "store/table_files.h"
#include "trees/tree_entry.h"

namespace data_change {

namespace {

using common::VertexRow;

// Vertex 25 counts as set for the stage rules when its X or its Y is non-zero;
// the vertex entry moves it alone only when both are.
bool Vertex25Set(const VertexRow& x, const VertexRow& y) { return x[25] != 0 || y[25] != 0; }
bool Vertex25Placed(const VertexRow& x, const VertexRow& y) { return x[25] != 0 && y[25] != 0; }

// An outline whose vertex entry was started again and not finished: the
// vertex list points before the end of its confirmed count and a confirmed
// vertex has been cleared by the entry. Leaving it so would keep a damaged
// outline in the table.
bool OutlineLeftOpen(std::int32_t v, std::int32_t c, const VertexRow& x, const VertexRow& y) {
  if (c < 1 || v < 1) return false;
  const bool short25 = v == 25 && !((c == 25 && Vertex25Set(x, y)) || (c == 24 && !Vertex25Set(x, y)));
  if (v != 25 && v - 1 == c) return false;
  if (v == 25 && !short25) return false;
  for (std::size_t k = 1; k <= static_cast<std::size_t>(std::min(c, 25)); ++k)
    if (x[k] == 0 && y[k] == 0) return true;
  return false;
}

std::int32_t ConfirmedCount(std::int32_t v, const VertexRow& x, const VertexRow& y) {
  if (v == 25) return Vertex25Set(x, y) ? 25 : 24;
  return v - 1;
}

bool SameVertices(std::int32_t c, const VertexRow& x, const VertexRow& y, const VertexRow& lx, const VertexRow& ly) {
  for (std::int32_t k = 1; k <= std::min(c, 25); ++k)
    if (x[static_cast<std::size_t>(k)] != lx[static_cast<std::size_t>(k)] ||
        y[static_cast<std::size_t>(k)] != ly[static_cast<std::size_t>(k)])
      return false;
  return true;
}

std::int32_t WholeNumber(double v) { return static_cast<std::int32_t>(common::RoundHalfEven(v)); }

int OptionOf(const std::string& code, const char* const* classes, int count) {
  for (int k = 0; k < count; ++k)
    if (code == classes[k]) return k;
  return -1;
}
template <std::size_t N>
int OptionOf(const std::string& code, const std::array<const char*, N>& classes) {
  return OptionOf(code, classes.data(), static_cast<int>(N));
}

// The vertex list 1..entries (at most 25) with its last entry selected.
void FillVertexList(OutlineSelection& s, std::int32_t entries) {
  s.entries = std::clamp(entries, 1, 25);
  s.vertex = s.entries;
}
// The vertex list of an outline of c confirmed vertices: 1..c, plus c + 1 below 25.
void FillVertexListAfter(OutlineSelection& s, std::int32_t c) { FillVertexList(s, c < 25 ? c + 1 : c); }

// The new slot selected: only vertex 1, the class options locked on `option`.
void SelectSlot(OutlineSelection& s, std::int32_t n, int option) {
  s.item = n;
  s.option = option;
  FillVertexList(s, 1);
  s.vertexEnabled = false;
}
// Entry n selected: its class option and its vertex list.
template <std::size_t N>
void SelectEntry(OutlineSelection& s, const EditPolygons& t, std::int32_t n,
                 const std::array<const char*, N>& classes) {
  const auto k = static_cast<std::size_t>(n);
  s.item = n;
  s.vertexEnabled = true;
  s.option = OptionOf(t.cls[k], classes);
  FillVertexListAfter(s, t.vertexCount[k]);
}

// The double-click vertex entry on the selected entry: with vertex number 25
// and vertex 25 placed only that vertex moves; otherwise vertex v takes the
// point, the vertices after it are dropped and the list runs to v + 1.
void PlaceVertex(OutlineSelection& s, const EditPolygons& t, float x, float y) {
  const auto k = static_cast<std::size_t>(s.item);
  const auto v = static_cast<std::size_t>(s.vertex);
  auto& xs = t.x[k];
  auto& ys = t.y[k];
  if (v == 25 && Vertex25Placed(xs, ys)) {
    xs[25] = x;
    ys[25] = y;
    return;
  }
  xs[v] = x;
  ys[v] = y;
  for (std::size_t m = v + 1; m <= 25; ++m) xs[m] = ys[m] = 0;
  s.vertexEnabled = true;
  FillVertexList(s, v == 25 ? 25 : s.vertex + 1);
}

// 元に戻す on a loaded entry: its loaded class, count and vertices (the rest 0).
template <std::size_t N>
void RestoreLoaded(OutlineSelection& s, const EditPolygons& t, const LoadedPolygons& l,
                   const std::array<const char*, N>& classes) {
  const auto k = static_cast<std::size_t>(s.item);
  const std::int32_t c = l.vertexCount[k];
  s.option = OptionOf(l.cls[k], classes);
  t.cls[k] = l.cls[k];
  t.vertexCount[k] = c;
  t.x[k] = l.x[k];
  t.y[k] = l.y[k];
  for (std::size_t m = static_cast<std::size_t>(std::max(c, 0)) + 1; m <= 25; ++m) t.x[k][m] = t.y[k][m] = 0;
  FillVertexListAfter(s, c);
}

// 元に戻す on an added entry or the new slot: vertices entered after its
// confirmed count are dropped.
void DropUnconfirmed(OutlineSelection& s, const EditPolygons& t) {
  const auto k = static_cast<std::size_t>(s.item);
  const std::int32_t c = t.vertexCount[k];
  if (c < 25)
    for (std::size_t m = static_cast<std::size_t>(std::max(c, 0)) + 1; m <= 25; ++m) t.x[k][m] = t.y[k][m] = 0;
  FillVertexListAfter(s, c);
}

// How the outline of a loaded entry under entry stands against the loaded one.
enum class AgainstLoaded {
  Same,   // the vertex list is at its end and no vertex moved
  Moved,  // at its end, some vertex moved
  Short,  // entered again, fewer than three vertices so far
  Long,   // entered again, three or more
};
AgainstLoaded CompareWithLoaded(const OutlineSelection& s, const EditPolygons& t, const LoadedPolygons& l) {
  const auto k = static_cast<std::size_t>(s.item);
  const std::int32_t v = s.vertex, c = t.vertexCount[k];
  if (v - 1 == c || (v == 25 && Vertex25Set(t.x[k], t.y[k]) && c == 25))
    return SameVertices(c, t.x[k], t.y[k], l.x[k], l.y[k]) ? AgainstLoaded::Same : AgainstLoaded::Moved;
  return v < 4 ? AgainstLoaded::Short : AgainstLoaded::Long;
}

}  // namespace

bool ParseCellText(const std::string& text, std::int32_t& k, std::int32_t& l) {
  const auto comma = text.find(',');
  if (comma == std::string::npos) return false;
  try {
    k = std::stoi(text.substr(0, comma));
    l = std::stoi(text.substr(comma + 1));
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

std::string RefusalText(Refusal refusal) {
  const char* head = refusal == Refusal::BuildingsChanging ? "建物データ変更中です！" : "植樹データ変更中です！";
  return std::string(head) + "\r\n\r\n元に戻す または 決定 ボタンを押して下さい。";
}

// ------------------------------------------------------ provisional cells ----

ProvisionalCells CountMeshClasses(const QImage& source, std::int32_t columns, std::int32_t rows, std::int32_t meshWidth,
                                  std::int16_t pixelsPerMetre) {
  ProvisionalCells p;
  p.Class.Resize(columns, rows, "N");
  p.Coverage.Resize(columns, rows);
  p.RateA.Resize(columns, rows);
  p.RateB.Resize(columns, rows);
  p.RateC.Resize(columns, rows);
  const float s = static_cast<float>(meshWidth) * static_cast<float>(pixelsPerMetre);
  if (s <= 0) return p;
  const QImage picture = source.convertToFormat(QImage::Format_RGB32);
  const auto rgb = [](common::Rgb c) { return qRgb(c.r, c.g, c.b); };
  const QRgb ca = rgb(common::ClassColour::A), cb = rgb(common::ClassColour::B), cl = rgb(common::ClassColour::L),
             cm = rgb(common::ClassColour::M);
  const int w = picture.width(), h = picture.height();
  for (int i = 1; i <= columns; ++i) {
    const int x0 = std::max(0, static_cast<int>(common::RoundHalfEven(s * static_cast<float>(i - 1))));
    const int x1 = std::min(w - 1, static_cast<int>(common::RoundHalfEven(s * static_cast<float>(i))));
    for (int j = 1; j <= rows; ++j) {
      const int y0 = std::max(0, static_cast<int>(common::RoundHalfEven(s * static_cast<float>(j - 1))));
      const int y1 = std::min(h - 1, static_cast<int>(common::RoundHalfEven(s * static_cast<float>(j))));
      double a = 0, b = 0, l = 0, m = 0;
      for (int y = y0; y <= y1; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        for (int x = x0; x <= x1; ++x) {
          const QRgb c = line[x] | 0xff000000u;
          if (c == ca)
            ++a;
          else if (c == cb)
            ++b;
          else if (c == cl)
            ++l;
          else if (c == cm)
            ++m;
        }
      }
      const double t = a + b + l + m;
      const double coverage = common::RoundHalfEven(t / (static_cast<double>(s) * s) * 1000) / 1000;
      p.Coverage(i, j) = coverage;
      int kinds = (a > 0) + (b > 0) + (l > 0) + (m > 0);
      if (coverage < 0.1 || kinds == 0) continue;  // "N", rates 0
      if (kinds == 1) {
        const char* code = a > 0 ? "A" : b > 0 ? "B" : l > 0 ? "L" : "M";
        const std::array<double, 3> r = a > 0   ? std::array<double, 3>{0.9, 0.1, 0}
                                        : b > 0 ? std::array<double, 3>{0, 0.2, 0.8}
                                        : l > 0 ? std::array<double, 3>{0.1, 0.8, 0.1}
                                                : std::array<double, 3>{0, 0.35, 0.65};
        p.Class(i, j) = code;
        p.RateA(i, j) = r[0];
        p.RateB(i, j) = r[1];
        p.RateC(i, j) = r[2];
      } else {
        p.Class(i, j) = "E";
        p.RateA(i, j) = common::RoundVia000((0.9 * a + 0.1 * l) / t);
        p.RateB(i, j) = common::RoundVia000((0.1 * a + 0.2 * b + 0.8 * l + 0.35 * m) / t);
        p.RateC(i, j) = common::RoundVia000((0.8 * b + 0.1 * l + 0.65 * m) / t);
      }
    }
  }
  return p;
}

bool PictureCoversMesh(int width, int height, const simulator::Model& model) {
  if (model.MeshColumns <= 0 || model.MeshRows <= 0) return true;  // no mesh to cover
  if (width <= 0 || height <= 0 || model.PixelsPerMetre <= 0 || model.MeshWidth <= 0) return false;
  try {
    const mesh_properties::MeshGridSize grid =
        mesh_properties::MeshLayoutForImage(width, height, model.PixelsPerMetre, model.MeshWidth);
    return grid.columns >= model.MeshColumns && grid.rows >= model.MeshRows;
  } catch (const mesh_properties::EstimationError&) {
    return false;
  }
}

ProvisionalCells LoadedMeshClasses(const simulator::Model& m) {
  ProvisionalCells p;
  p.Class = m.MeshClass;
  p.Coverage = m.MeshCoverage;
  p.RateA = m.MeshRateA;
  p.RateB = m.MeshRateB;
  p.RateC = m.MeshRateC;
  return p;
}

// ----------------------------------------------------------------- opening ----

ChangeEditor::ChangeEditor(const simulator::Model& loaded) : loaded_(loaded), t_(OpenEditTables(loaded)) {
  SelectTree(t_.EditTreeCount);
  SelectBuilding(t_.EditBuildingCount);
  DetectDataChanges();
}

void ChangeEditor::SetTarget(EditTarget target) {
  target_ = target;
  SelectBuilding(t_.EditBuildingCount);
  SelectTree(t_.EditTreeCount);
}

bool ChangeEditor::TargetButtonsEnabled() const {
  if (detail_ != DetailFrame::None) return false;
  if (target_ == EditTarget::Buildings) return bStage_ != BuildingStage::Changing && !BuildingOutlineOpen();
  if (TreeOutlineOpen()) return false;
  // The empty new-tree slot with no vertex entered locks nothing: otherwise a
  // state without trees could never go back to the buildings.
  if (tStage_ == TreeStage::Starting && tSel_.vertex <= 1) return true;
  return tStage_ == TreeStage::Idle;
}

// --------------------------------------------------------------- buildings ----

Refusal ChangeEditor::SelectBuilding(std::int32_t n) {
  if (n < 1 || n > t_.EditBuildingCount) return Refusal::None;
  // The list is locked while an outline or class change waits; the window's own
  // selections stop here too, so the pending edit stays as it is.
  if ((bStage_ == BuildingStage::Changing && bSel_.item != 0) || (n != bSel_.item && BuildingOutlineOpen()))
    return Refusal::BuildingsChanging;
  if (IsNewBuildingSlot(n)) {
    bOptionEnabled_.fill(false);
    SelectSlot(bSel_, n, 2);  // "L：防火木造"
  } else {
    bOptionEnabled_.fill(true);
    SelectEntry(bSel_, EditBuildings(t_), n, kBuildingClasses);
  }
  ShowBuildingEditState();
  return Refusal::None;
}

void ChangeEditor::SelectBuildingVertex(std::int32_t v) {
  if (v < 1 || v > bSel_.entries) return;
  bSel_.vertex = v;
  ShowBuildingEditState();
}

void ChangeEditor::ChooseBuildingClass(int option) {
  if (option < 0 || option > 4 || !bOptionEnabled_[static_cast<std::size_t>(option)]) return;
  bSel_.option = option;
  ShowBuildingEditState();
}

void ChangeEditor::AddBuildingVertex(float x, float y) {
  if (bSel_.item < 1 || bSel_.item > t_.EditBuildingCount || bSel_.vertex < 1 || bSel_.vertex > 25) return;
  PlaceVertex(bSel_, EditBuildings(t_), x, y);
  if (bSel_.vertex >= 4) {
    bOptionEnabled_.fill(true);
    if (bSel_.vertex == 4) bSel_.option = 2;
  }
  ShowBuildingEditState();
}

void ChangeEditor::ShowBuildingEditState() {
  const std::int32_t n = bSel_.item, v = bSel_.vertex;
  if (n < 1 || n > t_.EditBuildingCount || v < 1) return;
  const auto k = static_cast<std::size_t>(n);
  const std::int32_t c = t_.EditBuildingVertexCount[k];
  const bool set25 = Vertex25Set(t_.EditBuildingX[k], t_.EditBuildingY[k]);
  const std::string& cls = t_.EditBuildingClass[k];
  const int clsOption = OptionOf(cls, kBuildingClasses);
  BuildingStage stage;
  if (clsOption >= 0 && clsOption != bSel_.option) {
    stage = BuildingStage::Changing;
  } else if (IsLoadedBuilding(n) && cls != loaded_.BuildingClass[k]) {
    stage = BuildingStage::Changing;
  } else if (IsLoadedBuilding(n)) {
    const AgainstLoaded a = CompareWithLoaded(bSel_, EditBuildings(t_), LoadedBuildings(loaded_));
    stage = a == AgainstLoaded::Same    ? BuildingStage::Idle
            : a == AgainstLoaded::Short ? BuildingStage::Incomplete
                                        : BuildingStage::Changing;
  } else if (IsNewBuildingSlot(n)) {
    stage = v == 1 ? BuildingStage::Idle : v < 4 ? BuildingStage::Incomplete : BuildingStage::Changing;
  } else {
    if (v == 1)
      stage = BuildingStage::IdleAdded;
    else if (v < 4)
      stage = BuildingStage::Incomplete;
    else if (v == 25)
      stage = (c == 25 && set25) || (c == 24 && !set25) ? BuildingStage::IdleAdded : BuildingStage::Changing;
    else
      stage = c == v - 1 ? BuildingStage::IdleAdded : BuildingStage::Changing;
  }
  bStage_ = stage;
  DetectDataChanges();
}

void ChangeEditor::ConfirmBuilding() {
  const std::int32_t n = bSel_.item, v = bSel_.vertex;
  if (n < 1 || n > t_.EditBuildingCount || v < 1 || bStage_ != BuildingStage::Changing) return;
  const auto k = static_cast<std::size_t>(n);
  if (bSel_.option >= 0) t_.EditBuildingClass[k] = kBuildingClasses[static_cast<std::size_t>(bSel_.option)];
  t_.EditBuildingVertexCount[k] = ConfirmedCount(v, t_.EditBuildingX[k], t_.EditBuildingY[k]);
  if (IsNewBuildingSlot(n)) EditBuildings(t_).AppendSlot();
  bStage_ = BuildingStage::Idle;
  SelectBuilding(t_.EditBuildingCount);
}

void ChangeEditor::UndoOrDeleteBuilding() {
  const std::int32_t n = bSel_.item;
  if (n < 1 || n > t_.EditBuildingCount) return;
  if (BuildingButtonDeletes() || (IsNewBuildingSlot(n) && bStage_ == BuildingStage::Idle)) {
    if (IsNewBuildingSlot(n))
      EditBuildings(t_).Empty(n);
    else
      EditBuildings(t_).Erase(n);
    bStage_ = BuildingStage::Idle;
    bSel_.item = 0;
    SelectBuilding(t_.EditBuildingCount);
    return;
  }
  if (IsLoadedBuilding(n)) {
    RestoreLoaded(bSel_, EditBuildings(t_), LoadedBuildings(loaded_), kBuildingClasses);
  } else {
    bSel_.option = OptionOf(t_.EditBuildingClass[static_cast<std::size_t>(n)], kBuildingClasses);
    DropUnconfirmed(bSel_, EditBuildings(t_));
  }
  bStage_ = BuildingStage::Idle;
  ShowBuildingEditState();
}

// ------------------------------------------------------------------- trees ----

Refusal ChangeEditor::SelectTree(std::int32_t n) {
  if (n < 1 || n > t_.EditTreeCount) return Refusal::None;
  if ((tStage_ == TreeStage::Changing && tSel_.item != 0) || (n != tSel_.item && TreeOutlineOpen()))
    return Refusal::TreesChanging;
  if (detail_ != DetailFrame::None) return Refusal::None;
  if (IsNewTreeSlot(n)) {
    tOptionEnabled_.fill(false);
    SelectSlot(tSel_, n, 0);  // "Z1：防火樹木"
  } else {
    tOptionEnabled_ = {true, true, IsLoadedTree(n)};
    SelectEntry(tSel_, EditTrees(t_), n, kTreeClasses);
  }
  ShowTreeEditState();
  return Refusal::None;
}

void ChangeEditor::SelectTreeVertex(std::int32_t v) {
  if (v < 1 || v > tSel_.entries) return;
  tSel_.vertex = v;
  ShowTreeEditState();
}

void ChangeEditor::ChooseTreeClass(int option) {
  if (option < 0 || option > 2 || !tOptionEnabled_[static_cast<std::size_t>(option)]) return;
  tSel_.option = option;
  ShowTreeEditState();
}

void ChangeEditor::AddTreeVertex(float x, float y) {
  if (tSel_.item < 1 || tSel_.item > t_.EditTreeCount || tSel_.vertex < 1 || tSel_.vertex > 25) return;
  PlaceVertex(tSel_, EditTrees(t_), x, y);
  if (tSel_.vertex >= 4) {
    tOptionEnabled_[0] = tOptionEnabled_[1] = true;
    // "N：使用しない" only for a loaded tree: a new one is simply not confirmed.
    tOptionEnabled_[2] = IsLoadedTree(tSel_.item);
    if (tSel_.vertex == 4) tSel_.option = 0;
  }
  ShowTreeEditState();
}

void ChangeEditor::ShowTreeEditState() {
  const std::int32_t n = tSel_.item, v = tSel_.vertex;
  if (n < 1 || n > t_.EditTreeCount || v < 1) return;
  const auto k = static_cast<std::size_t>(n);
  const std::string& cls = t_.EditTreeClass[k];
  TreeStage stage;
  if ((cls == "Z1" && tSel_.option != 0) || (cls == "Z2" && tSel_.option != 1)) {
    stage = TreeStage::Changing;
  } else if (IsLoadedTree(n)) {
    const AgainstLoaded a = CompareWithLoaded(tSel_, EditTrees(t_), LoadedTrees(loaded_));
    stage = a == AgainstLoaded::Same    ? TreeStage::Idle
            : a == AgainstLoaded::Short ? TreeStage::UndoOnly
                                        : TreeStage::Changing;
    if (cls != loaded_.TreeClass[k]) stage = TreeStage::UndoOnly;
  } else if (IsNewTreeSlot(n)) {
    stage = v < 4 ? TreeStage::Starting : TreeStage::Changing;
  } else {
    stage = v < 4 ? TreeStage::UndoOnly : TreeStage::Idle;
  }
  tStage_ = stage;
  DetectDataChanges();
}

std::int32_t ChangeEditor::FirstRowOf(std::int32_t tree, std::int32_t k, std::int32_t l) const {
  for (std::int32_t r = 1; r <= t_.EditTreePosCount; ++r) {
    const auto m = static_cast<std::size_t>(r);
    if (t_.EditTreePosTreeNo[m] == tree && t_.EditTreePosK[m] == k && t_.EditTreePosL[m] == l) return r;
  }
  return 0;
}

void ChangeEditor::DefaultBoxes() {
  boxWidth_ = loaded_.MeshWidth;
  boxHeight_ = 6;
  boxDistance_ = 1;
  boxRate_ = 100;
  boxDensity_ = 100;
}

void ChangeEditor::ShowRow(std::int32_t row) {
  if (row < 1 || row > t_.EditTreePosCount) return;
  const auto m = static_cast<std::size_t>(row);
  currentRow_ = row;
  if (detail_ == DetailFrame::GreenArea) {
    boxDensity_ = t_.EditTreePosShieldRate[m];
  } else {
    boxWidth_ = t_.EditTreePosWidth[m];
    boxHeight_ = t_.EditTreePosHeight[m];
    boxDistance_ = t_.EditTreePosDistance[m];
    boxRate_ = t_.EditTreePosShieldRate[m];
  }
}

// The cell list from the rows of the tree being edited, in row order (an entry
// equal to the one before it not repeated); shows the first with its row.
void ChangeEditor::FillCellListFromRows() {
  cells_.clear();
  cellShown_ = -1;
  std::int32_t first = 0;
  for (std::int32_t r = 1; r <= t_.EditTreePosCount; ++r) {
    const auto m = static_cast<std::size_t>(r);
    if (t_.EditTreePosTreeNo[m] != tSel_.item) continue;
    if (first == 0) first = r;
    const std::string text = trees::CellText({t_.EditTreePosK[m], t_.EditTreePosL[m]});
    if (cells_.empty() || cells_.back() != text) cells_.push_back(text);
  }
  if (first != 0) {
    cellShown_ = 0;
    ShowRow(first);
  } else {
    currentRow_ = t_.EditTreePosCount + 1;
    DefaultBoxes();
  }
}

void ChangeEditor::ConfirmTree() {
  const std::int32_t n = tSel_.item, v = tSel_.vertex;
  if (n < 1 || n > t_.EditTreeCount || v < 1 || detail_ != DetailFrame::None) return;
  if (tStage_ != TreeStage::Idle && tStage_ != TreeStage::Changing) return;
  const auto k = static_cast<std::size_t>(n);
  if (tSel_.option >= 0) t_.EditTreeClass[k] = kTreeClasses[static_cast<std::size_t>(tSel_.option)];
  t_.EditTreeVertexCount[k] = ConfirmedCount(v, t_.EditTreeX[k], t_.EditTreeY[k]);
  tStage_ = TreeStage::Starting;
  if (t_.EditTreeClass[k] == "N") {
    SelectTree(t_.EditTreeCount);
    return;
  }
  detail_ = t_.EditTreeClass[k] == "Z1" ? DetailFrame::TreeBelt : DetailFrame::GreenArea;
  // The rows of the other trees first, then this tree's, each in their order.
  std::vector<TreePosRow> rows = TreePosRows(t_);
  std::stable_partition(rows.begin(), rows.end(), [n](const TreePosRow& r) { return r.TreeNo != n; });
  SetTreePosRows(t_, rows);
  FillCellListFromRows();
  backup_ = rows;
  ShowTreeEditState();
  ShowDetailFrames();
}

void ChangeEditor::RemoveTreePositionRows(const std::function<bool(std::int32_t)>& drop) {
  std::vector<TreePosRow> kept;
  const std::vector<TreePosRow> rows = TreePosRows(t_);
  for (std::size_t r = 0; r < rows.size(); ++r)
    if (!drop(static_cast<std::int32_t>(r + 1))) kept.push_back(rows[r]);
  SetTreePosRows(t_, kept);
}

void ChangeEditor::UndoOrDeleteTree() {
  const std::int32_t n = tSel_.item;
  if (n < 1 || n > t_.EditTreeCount || detail_ != DetailFrame::None) return;
  if (TreeButtonDeletes()) {
    EditTrees(t_).Erase(n);
    // The deleted tree's rows go with it, and the rows of the trees after it
    // follow their trees' new numbers.
    std::vector<TreePosRow> rows;
    for (TreePosRow r : TreePosRows(t_)) {
      if (r.TreeNo == n) continue;
      if (r.TreeNo > n) --r.TreeNo;
      rows.push_back(r);
    }
    SetTreePosRows(t_, rows);
    tStage_ = TreeStage::UndoOnly;
    tSel_.item = 0;
    SelectTree(t_.EditTreeCount);
    return;
  }
  if (IsLoadedTree(n)) {
    RestoreLoaded(tSel_, EditTrees(t_), LoadedTrees(loaded_), kTreeClasses);
  } else {
    const int option = OptionOf(t_.EditTreeClass[static_cast<std::size_t>(n)], kTreeClasses);
    tSel_.option = option >= 0 ? option : 0;
    DropUnconfirmed(tSel_, EditTrees(t_));
  }
  tStage_ = TreeStage::Idle;
  ShowTreeEditState();
}

// ----------------------------------------------------------- detail frames ----

void ChangeEditor::ToggleCellAt(float x, float y) {
  if (detail_ == DetailFrame::None) return;
  const float s = static_cast<float>(loaded_.MeshWidth) * static_cast<float>(loaded_.PixelsPerMetre);
  std::int32_t hitK = 0, hitL = 0;
  for (std::int32_t k = 1; k <= loaded_.MeshColumns && hitK == 0; ++k)
    if (s * static_cast<float>(k - 1) < x && x < s * static_cast<float>(k)) hitK = k;
  for (std::int32_t l = 1; l <= loaded_.MeshRows && hitL == 0; ++l)
    if (s * static_cast<float>(l - 1) < y && y < s * static_cast<float>(l)) hitL = l;
  if (hitK == 0 || hitL == 0) return;
  const std::string text = trees::CellText({hitK, hitL});
  const auto listed = std::find(cells_.begin(), cells_.end(), text);
  const std::int32_t t = tSel_.item;
  if (listed != cells_.end()) {
    const std::vector<TreePosRow> rows = TreePosRows(t_);
    RemoveTreePositionRows([&](std::int32_t r) {
      const TreePosRow& row = rows[static_cast<std::size_t>(r - 1)];
      return row.TreeNo == t && row.K == hitK && row.L == hitL;
    });
    cells_.erase(listed);
    if (cells_.empty()) {
      // No row is current any more: a box change must not reach another tree's row.
      cellShown_ = -1;
      currentRow_ = 0;
    } else {
      ChooseCellEntry(static_cast<int>(cells_.size()) - 1);
      return;
    }
  } else {
    cells_.push_back(text);
    cellShown_ = static_cast<int>(cells_.size()) - 1;
    TreePosRow row;
    row.TreeNo = t;
    row.K = hitK;
    row.L = hitL;
    if (detail_ == DetailFrame::TreeBelt) {
      row.Height = WholeNumber(boxHeight_);
      row.Width = WholeNumber(boxWidth_);
      row.Distance = WholeNumber(boxDistance_);
      row.ShieldRate = static_cast<std::int16_t>(WholeNumber(boxRate_));
    } else {
      row.Height = 6;
      row.Width = loaded_.MeshWidth;
      row.Distance = 1;
      row.ShieldRate = static_cast<std::int16_t>(WholeNumber(boxDensity_));
    }
    std::vector<TreePosRow> rows = TreePosRows(t_);
    rows.push_back(row);
    SetTreePosRows(t_, rows);
    currentRow_ = t_.EditTreePosCount;
  }
  ShowDetailFrames();
}

void ChangeEditor::ChooseCellEntry(int index) {
  if (detail_ == DetailFrame::None || index < 0 || index >= static_cast<int>(cells_.size())) return;
  cellShown_ = index;
  std::int32_t k = 0, l = 0;
  if (ParseCellText(cells_[static_cast<std::size_t>(index)], k, l))
    if (const std::int32_t row = FirstRowOf(tSel_.item, k, l); row != 0) ShowRow(row);
  ShowDetailFrames();
}

bool ChangeEditor::SetBox(Box box, double value) {
  if (!std::isfinite(value)) return false;
  const double whole = common::RoundHalfEven(value);
  // Percentages run to 100; lengths stay within what the tree files hold.
  const double most = box == Box::Rate || box == Box::Density ? 100 : 10000;
  if (whole < 1 || whole > most) return false;
  switch (box) {
    case Box::Width:
      boxWidth_ = whole;
      break;
    case Box::Height:
      boxHeight_ = whole;
      break;
    case Box::Distance:
      boxDistance_ = whole;
      break;
    case Box::Rate:
      boxRate_ = whole;
      break;
    case Box::Density:
      boxDensity_ = whole;
      break;
  }
  if (detail_ == DetailFrame::None) return true;
  if (currentRow_ >= 1 && currentRow_ <= t_.EditTreePosCount) {
    const auto m = static_cast<std::size_t>(currentRow_);
    switch (box) {
      case Box::Width:
        t_.EditTreePosWidth[m] = whole;
        break;
      case Box::Height:
        t_.EditTreePosHeight[m] = whole;
        break;
      case Box::Distance:
        t_.EditTreePosDistance[m] = whole;
        break;
      case Box::Rate:
      case Box::Density:
        t_.EditTreePosShieldRate[m] = static_cast<std::int16_t>(whole);
        break;
    }
  }
  ShowDetailFrames();
  return true;
}

void ChangeEditor::ShowDetailFrames() {
  if (detail_ == DetailFrame::None) return;
  const std::int32_t count = t_.EditTreePosCount;
  const auto backup = static_cast<std::int32_t>(backup_.size());
  DetailStage stage;
  if (count == 0) {
    stage = backup > 0 ? DetailStage::UndoOnly : DetailStage::NothingToConfirm;
  } else if (count == backup) {
    if (cellShown_ < 0) {
      stage = DetailStage::NothingToConfirm;
    } else {
      const auto rows = TreePosRows(t_);
      const bool same = std::all_of(rows.begin(), rows.end(), [&](const TreePosRow& r) {
        return std::any_of(backup_.begin(), backup_.end(), [&](const TreePosRow& b) {
          return b.TreeNo == r.TreeNo && b.K == r.K && b.L == r.L && b.Height == r.Height && b.Width == r.Width &&
                 b.Distance == r.Distance && b.ShieldRate == r.ShieldRate;
        });
      });
      stage = same ? DetailStage::Unchanged : DetailStage::Changed;
    }
  } else {
    stage = currentRow_ != 0 ? DetailStage::Changed : DetailStage::UndoOnly;
  }
  dStage_ = stage;
  DetectDataChanges();
}

void ChangeEditor::ConfirmDetails() {
  if (detail_ == DetailFrame::None || t_.EditTreePosCount == 0) return;
  if (dStage_ != DetailStage::Unchanged && dStage_ != DetailStage::Changed) return;
  if (IsNewTreeSlot(tSel_.item)) EditTrees(t_).AppendSlot();
  detail_ = DetailFrame::None;
  cells_.clear();
  cellShown_ = -1;
  currentRow_ = 0;
  tStage_ = TreeStage::Idle;
  SelectTree(t_.EditTreeCount);
}

void ChangeEditor::UndoDetails() {
  if (detail_ == DetailFrame::None) return;
  SetTreePosRows(t_, backup_);
  FillCellListFromRows();
  ShowDetailFrames();
}

// ------------------------------------------------- map, detection, apply ----

bool ChangeEditor::PointInEditedBuilding(std::int32_t n, float x, float y) const {
  if (n < 1 || n > t_.EditBuildingCount) return false;
  const auto k = static_cast<std::size_t>(n);
  const int c = std::min(std::abs(t_.EditBuildingVertexCount[k]), 25);
  return common::PolygonHitTest(c, t_.EditBuildingX[k], t_.EditBuildingY[k], x, y);
}

bool ChangeEditor::PointInEditedTree(std::int32_t n, float x, float y) const {
  if (n < 1 || n > t_.EditTreeCount) return false;
  const auto k = static_cast<std::size_t>(n);
  const int c = std::clamp(t_.EditTreeVertexCount[k], 0, 25);
  return common::PolygonHitTest(c, t_.EditTreeX[k], t_.EditTreeY[k], x, y);
}

std::int32_t ChangeEditor::PickObjectAtCursor(float x, float y) const {
  if (TreeFrameShown()) {
    for (std::int32_t i = 1; i <= t_.EditTreeCount - 1; ++i)
      if (i != tSel_.item && PointInEditedTree(i, x, y)) return i;
  } else if (BuildingFrameShown()) {
    for (std::int32_t i = 1; i <= t_.EditBuildingCount - 1; ++i)
      if (i != bSel_.item && PointInEditedBuilding(i, x, y)) return -i;
  }
  return 0;
}

Refusal ChangeEditor::RouteMapClick(float x, float y) {
  if (detail_ != DetailFrame::None) {
    ToggleCellAt(x, y);
    return Refusal::None;
  }
  if (BuildingFrameShown() && (bStage_ == BuildingStage::Changing || BuildingOutlineOpen()))
    return Refusal::BuildingsChanging;
  if (TreeFrameShown() && (tStage_ == TreeStage::Changing || TreeOutlineOpen())) return Refusal::TreesChanging;
  const std::int32_t hit = PickObjectAtCursor(x, y);
  if (hit < 0) return SelectBuilding(-hit);
  if (hit > 0) return SelectTree(hit);
  return target_ == EditTarget::Buildings ? SelectBuilding(t_.EditBuildingCount) : SelectTree(t_.EditTreeCount);
}

void ChangeEditor::MapDoubleClick(float x, float y) {
  // In a detail view the outline is confirmed already: a double click there
  // would put a vertex past its count that the tree files cannot hold.
  if (detail_ != DetailFrame::None) return;
  if (target_ == EditTarget::Buildings)
    AddBuildingVertex(x, y);
  else
    AddTreeVertex(x, y);
}

void ChangeEditor::DetectDataChanges() {
  const simulator::Model& m = loaded_;
  const auto differs = [](std::int32_t count, const auto& ec, const auto& cls, const auto& xs, const auto& ys,
                          const auto& lc, const auto& lcls, const auto& lxs, const auto& lys) {
    for (std::int32_t n = 1; n <= count; ++n) {
      const auto k = static_cast<std::size_t>(n);
      if (ec[k] != lc[k] || cls[k] != lcls[k] || xs[k] != lxs[k] || ys[k] != lys[k]) return true;
    }
    return false;
  };
  ChangeTag tag = ChangeTag::None;
  if (t_.EditBuildingCount != m.BuildingCount + 1 ||
      differs(m.BuildingCount, t_.EditBuildingVertexCount, t_.EditBuildingClass, t_.EditBuildingX, t_.EditBuildingY,
              m.BuildingVertexCount, m.BuildingClass, m.BuildingX, m.BuildingY)) {
    tag = ChangeTag::Buildings;
  } else if (t_.EditTreeCount != m.TreeCount + 1 ||
             differs(m.TreeCount, t_.EditTreeVertexCount, t_.EditTreeClass, t_.EditTreeX, t_.EditTreeY,
                     m.TreeVertexCount, m.TreeClass, m.TreeX, m.TreeY) ||
             t_.EditTreePosCount != m.TreePositionCount) {
    tag = ChangeTag::Trees;
  } else {
    const std::vector<TreePosRow> loadedRows = TreePosRows(static_cast<const common::DistrictTables&>(m));
    for (const TreePosRow& r : TreePosRows(t_))
      if (std::find(loadedRows.begin(), loadedRows.end(), r) == loadedRows.end()) {
        tag = ChangeTag::Trees;
        break;
      }
  }
  // A chosen picture keeps the window marked until it is applied or reset, so
  // a later comparison cannot drop it unnoticed.
  if (tag == ChangeTag::None && pictureChosen_) tag = ChangeTag::Trees;
  tag_ = tag;
}

void ChangeEditor::SetBackground(const std::filesystem::path& path) {
  t_.EditBackgroundPath = path;
  pictureChosen_ = true;
  DetectDataChanges();
}

void ChangeEditor::SetAerialPhoto(const std::filesystem::path& path) {
  t_.EditAerialPhotoPath = path;
  if (!path.empty()) pictureChosen_ = true;
  DetectDataChanges();
}

bool ChangeEditor::BuildingOutlineOpen() const {
  if (bSel_.item < 1 || bSel_.item > t_.EditBuildingCount) return false;
  const auto k = static_cast<std::size_t>(bSel_.item);
  return OutlineLeftOpen(bSel_.vertex, t_.EditBuildingVertexCount[k], t_.EditBuildingX[k], t_.EditBuildingY[k]);
}

bool ChangeEditor::TreeOutlineOpen() const {
  if (tSel_.item < 1 || tSel_.item > t_.EditTreeCount) return false;
  const auto k = static_cast<std::size_t>(tSel_.item);
  return OutlineLeftOpen(tSel_.vertex, t_.EditTreeVertexCount[k], t_.EditTreeX[k], t_.EditTreeY[k]);
}

Refusal ChangeEditor::ApplyRefusal() const {
  // Vertices entered but not confirmed are already in the tables; applying
  // them would write an outline half replaced. (A new outline not yet
  // confirmed lies in the empty slot, which is never written.)
  if (bStage_ == BuildingStage::Changing || BuildingOutlineOpen()) return Refusal::BuildingsChanging;
  if (detail_ != DetailFrame::None || tStage_ == TreeStage::Changing || TreeOutlineOpen())
    return Refusal::TreesChanging;
  return Refusal::None;
}

// ------------------------------------------------------------------- reset ----

void ChangeEditor::ResetFrom(const std::filesystem::path& folder, const std::filesystem::path& background,
                             const std::string& imageType) {
  const store::FormatOptions options = store::FormatOptions::Simulator();
  common::DistrictTables read;
  read.MeshColumns = loaded_.MeshColumns;
  read.MeshRows = loaded_.MeshRows;
  store::LoadTableFile(folder, common::DataFileCode::File_Buildings, read, options);
  std::error_code ec;
  const bool trees = std::filesystem::is_regular_file(
                         folder / std::string(common::DataFileName(common::DataFileCode::File_TreePolygons)), ec) &&
                     std::filesystem::is_regular_file(
                         folder / std::string(common::DataFileName(common::DataFileCode::File_TreePositions)), ec);
  if (trees) {
    store::LoadTableFile(folder, common::DataFileCode::File_TreePolygons, read, options);
    store::LoadTableFile(folder, common::DataFileCode::File_TreePositions, read, options);
  }
  EditTables e = t_;
  TakePolygons(EditBuildings(e), LoadedBuildings(read), read.BuildingCount);
  TakePolygons(EditTrees(e), LoadedTrees(read), trees ? read.TreeCount : 0);
  SetTreePosRows(e, trees ? TreePosRows(read) : std::vector<TreePosRow>{});
  e.EditBackgroundPath = background;
  const std::filesystem::path aerial = folder / ("航空写真" + imageType);
  e.EditAerialPhotoPath = std::filesystem::is_regular_file(aerial, ec) ? aerial : std::filesystem::path();
  t_ = std::move(e);
  pictureChosen_ = false;
  detail_ = DetailFrame::None;
  cells_.clear();
  cellShown_ = -1;
  currentRow_ = 0;
  backup_.clear();
  bSel_.item = tSel_.item = 0;
  target_ = EditTarget::Buildings;
  bStage_ = BuildingStage::Idle;
  tStage_ = TreeStage::Idle;
  SelectTree(t_.EditTreeCount);
  SelectBuilding(t_.EditBuildingCount);
}

}  // namespace data_change
