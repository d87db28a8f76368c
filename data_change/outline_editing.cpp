/*
 * Shared outline logic for the building and tree frames, working on an OutlineSelection and the
 * EditPolygons columns. A vertex list holds at most 25 entries, and its selected vertex is the
 * next one to place, so selecting v means v - 1 vertices are down. Vertex 25 is the exception: it
 * stays selected once reached. PlaceVertex writes a vertex and clears the ones after it, and
 * ConfirmedCount, CompareWithLoaded and OutlineLeftOpen then interpret the selected vertex against
 * the stored count.
 */
#include "data_change/outline_editing.h"

#include <algorithm>

namespace data_change::internal {

namespace {

// Needs both coordinates nonzero, while Vertex25Set needs only one of them.
bool Vertex25Placed(const VertexRow& x, const VertexRow& y) { return x[25] != 0 && y[25] != 0; }

bool SameVertices(std::int32_t c, const VertexRow& x, const VertexRow& y, const VertexRow& lx, const VertexRow& ly) {
  for (std::int32_t k = 1; k <= std::min(c, 25); ++k)
    if (x[static_cast<std::size_t>(k)] != lx[static_cast<std::size_t>(k)] ||
        y[static_cast<std::size_t>(k)] != ly[static_cast<std::size_t>(k)])
      return false;
  return true;
}

// The vertex list 1..entries (at most 25) with its last entry selected.
void FillVertexList(OutlineSelection& s, std::int32_t entries) {
  // The entry count is clamped to 1..25. For example, 26 gives 25 and 0 gives 1, and the last
  // entry becomes the selected vertex.
  s.entries = std::clamp(entries, 1, 25);
  s.vertex = s.entries;
}

}  // namespace

bool Vertex25Set(const VertexRow& x, const VertexRow& y) { return x[25] != 0 || y[25] != 0; }

bool OutlineLeftOpen(std::int32_t v, std::int32_t c, const VertexRow& x, const VertexRow& y) {
  if (c < 1 || v < 1) return false;
  // The result is true only when the selection is not at rest just after the count and a confirmed
  // vertex in 1..c lies at (0, 0).
  const bool short25 = v == 25 && !((c == 25 && Vertex25Set(x, y)) || (c == 24 && !Vertex25Set(x, y)));
  if (v != 25 && v - 1 == c) return false;
  if (v == 25 && !short25) return false;
  for (std::size_t k = 1; k <= static_cast<std::size_t>(std::min(c, 25)); ++k)
    if (x[k] == 0 && y[k] == 0) return true;
  return false;
}

bool SelectVertex(OutlineSelection& s, std::int32_t v) {
  if (v < 1 || v > s.entries) return false;
  s.vertex = v;
  return true;
}

std::int32_t ConfirmedCount(std::int32_t v, const VertexRow& x, const VertexRow& y) {
  // For example, v = 7 confirms 6 vertices. At v = 25, the count is 25 if vertex 25 is set, else
  // 24.
  if (v == 25) return Vertex25Set(x, y) ? 25 : 24;
  return v - 1;
}

int OptionOf(const std::string& code, const char* const* classes, int count) {
  for (int k = 0; k < count; ++k)
    if (code == classes[k]) return k;
  return -1;
}

// For example, c = 5 gives a list of 6 with 6 selected, while c = 25 stays at 25.
void FillVertexListAfter(OutlineSelection& s, std::int32_t c) { FillVertexList(s, c < 25 ? c + 1 : c); }

void SelectSlot(OutlineSelection& s, std::int32_t n, int option) {
  s.item = n;
  s.option = option;
  FillVertexList(s, 1);
  s.vertexEnabled = false;
}

void PlaceVertex(OutlineSelection& s, const EditPolygons& t, float x, float y) {
  const auto k = static_cast<std::size_t>(s.item);
  const auto v = static_cast<std::size_t>(s.vertex);
  auto& xs = t.x[k];
  auto& ys = t.y[k];
  // Once vertex 25 is placed, a further click only moves it and leaves the list as it is.
  if (v == 25 && Vertex25Placed(xs, ys)) {
    xs[25] = x;
    ys[25] = y;
    return;
  }
  xs[v] = x;
  ys[v] = y;
  // Placing an earlier vertex again drops every vertex after it.
  for (std::size_t m = v + 1; m <= 25; ++m) xs[m] = ys[m] = 0;
  s.vertexEnabled = true;
  FillVertexList(s, v == 25 ? 25 : s.vertex + 1);
}

void DropUnconfirmed(OutlineSelection& s, const EditPolygons& t) {
  const auto k = static_cast<std::size_t>(s.item);
  const std::int32_t c = t.vertexCount[k];
  if (c < 25)
    for (std::size_t m = static_cast<std::size_t>(std::max(c, 0)) + 1; m <= 25; ++m) t.x[k][m] = t.y[k][m] = 0;
  FillVertexListAfter(s, c);
}

AgainstLoaded CompareWithLoaded(const OutlineSelection& s, const EditPolygons& t, const LoadedPolygons& l,
                                std::int32_t from) {
  const auto k = static_cast<std::size_t>(s.item);
  const auto f = static_cast<std::size_t>(from);
  const std::int32_t v = s.vertex, c = t.vertexCount[k];
  // When the selection sits at rest after the count, the coordinates decide between Same and
  // Moved. Otherwise, fewer than four vertices is Short and four or more is Long.
  if (v - 1 == c || (v == 25 && Vertex25Set(t.x[k], t.y[k]) && c == 25))
    return SameVertices(c, t.x[k], t.y[k], l.x[f], l.y[f]) ? AgainstLoaded::Same : AgainstLoaded::Moved;
  return v < 4 ? AgainstLoaded::Short : AgainstLoaded::Long;
}

}  // namespace data_change::internal
