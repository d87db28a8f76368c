// The outline entry the building editor and the tree editor share: selecting
// an entry or the new slot, its vertex and its class, the double-click vertex
// entry, "元に戻す" back to the loaded or the confirmed outline, and how an
// outline under entry stands against the loaded one. Not part of the module's
// interface.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/grid.h"
#include "data_change/edit_tables.h"

namespace data_change::internal {

using common::VertexRow;

// Vertex 25 counts as set for the stage rules when its X or its Y is non-zero;
// the vertex entry moves it alone only when both are.
bool Vertex25Set(const VertexRow& x, const VertexRow& y);

// An outline whose vertex entry was started again and not finished: the
// vertex list points before the end of its confirmed count and a confirmed
// vertex has been cleared by the entry. Leaving it so would keep a damaged
// outline in the table.
bool OutlineLeftOpen(std::int32_t v, std::int32_t c, const VertexRow& x, const VertexRow& y);

// The vertex count "決定" confirms with vertex number v selected.
std::int32_t ConfirmedCount(std::int32_t v, const VertexRow& x, const VertexRow& y);

// The option index of a class code, -1 for none of `classes`.
int OptionOf(const std::string& code, const char* const* classes, int count);
template <std::size_t N>
int OptionOf(const std::string& code, const std::array<const char*, N>& classes) {
  return OptionOf(code, classes.data(), static_cast<int>(N));
}

// The vertex list of an outline of c confirmed vertices: 1..c, plus c + 1 below 25.
void FillVertexListAfter(OutlineSelection& s, std::int32_t c);

// The new slot selected: only vertex 1, the class options locked on `option`.
void SelectSlot(OutlineSelection& s, std::int32_t n, int option);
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

// Vertex number v chosen from the vertex list; false, with nothing changed,
// when the list does not hold it.
bool SelectVertex(OutlineSelection& s, std::int32_t v);

// Class option `option` chosen; false, with nothing changed, for an option
// that is not there or is locked.
template <std::size_t N>
bool ChooseOption(OutlineSelection& s, const std::array<bool, N>& enabled, int option) {
  if (option < 0 || option >= static_cast<int>(N) || !enabled[static_cast<std::size_t>(option)]) return false;
  s.option = option;
  return true;
}

// The double-click vertex entry on the selected entry: with vertex number 25
// and vertex 25 placed only that vertex moves; otherwise vertex v takes the
// point, the vertices after it are dropped and the list runs to v + 1.
void PlaceVertex(OutlineSelection& s, const EditPolygons& t, float x, float y);

// 元に戻す on a loaded entry: the class, count and vertices of loaded entry
// `from` (the one it stands for; the rest 0).
template <std::size_t N>
void RestoreLoaded(OutlineSelection& s, const EditPolygons& t, const LoadedPolygons& l, std::int32_t from,
                   const std::array<const char*, N>& classes) {
  const auto k = static_cast<std::size_t>(s.item);
  const auto f = static_cast<std::size_t>(from);
  const std::int32_t c = l.vertexCount[f];
  s.option = OptionOf(l.cls[f], classes);
  t.cls[k] = l.cls[f];
  t.vertexCount[k] = c;
  t.x[k] = l.x[f];
  t.y[k] = l.y[f];
  for (std::size_t m = static_cast<std::size_t>(std::max(c, 0)) + 1; m <= 25; ++m) t.x[k][m] = t.y[k][m] = 0;
  FillVertexListAfter(s, c);
}

// 元に戻す on an added entry or the new slot: vertices entered after its
// confirmed count are dropped.
void DropUnconfirmed(OutlineSelection& s, const EditPolygons& t);

// How the outline of a loaded entry under entry stands against that of loaded
// entry `from`, the one it stands for.
enum class AgainstLoaded {
  Same,   // the vertex list is at its end and no vertex moved
  Moved,  // at its end, some vertex moved
  Short,  // entered again, fewer than three vertices so far
  Long,   // entered again, three or more
};
AgainstLoaded CompareWithLoaded(const OutlineSelection& s, const EditPolygons& t, const LoadedPolygons& l,
                                std::int32_t from);

}  // namespace data_change::internal
