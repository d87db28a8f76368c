// Outline clean-up, clockwise order and the final rewrite of step 3.
#include "outlines/finaliser.h"

#include <algorithm>

#include "outlines/building_file.h"
#include "platform/files/file_set.h"
#include "store/data_files.h"
#include "store/set_rules.h"
#include "store/staged_files.h"

namespace outlines {

namespace fs = std::filesystem;

// Vertex indices run from 1; a k outside 1..n is ignored. Later vertices move down one place, the
// freed last slot is zeroed and the count drops. Example: n=4, k=2 gives v2←v3, v3←v4, v4=(0,0),
// n=3.
void DropVertex(common::DistrictTables& tables, std::int32_t i, std::int32_t k) {
  std::int32_t& n = tables.BuildingVertexCount[i];
  if (k < 1 || k > n) return;
  auto& xs = tables.BuildingX[i];
  auto& ys = tables.BuildingY[i];
  for (std::int32_t v = k; v < n && v < common::kMaxVertices; ++v) {
    xs[v] = xs[v + 1];
    ys[v] = ys[v + 1];
  }
  xs[n] = 0;
  ys[n] = 0;
  --n;
}

void DropVerticesOutside(common::DistrictTables& tables, double width, double height) {
  // Removing the outside vertices of each building in turn ends where a scan
  // that restarts after every removal ends: the same vertices go, the others
  // keep their order.
  for (std::int32_t i = 1; i <= tables.BuildingCount; ++i) {
    for (std::int32_t k = tables.BuildingVertexCount[i]; k >= 1; --k) {
      const double x = tables.BuildingX[i][k];
      const double y = tables.BuildingY[i][k];
      // Written as a negated test, so a NaN coordinate also counts as outside and is removed.
      if (!(x >= 0 && x <= width && y >= 0 && y <= height)) DropVertex(tables, i, k);
    }
  }
}

// Only exact equality counts. For each pair j<k with equal coordinates, the earlier vertex j is
// removed and the scan restarts, until a full pass removes nothing. Example: (0,0),(1,0),(0,0)
// becomes (1,0),(0,0).
void DropRepeatedVertices(common::DistrictTables& tables) {
  for (std::int32_t i = 1; i <= tables.BuildingCount; ++i) {
    bool removed = true;
    while (removed) {
      removed = false;
      const std::int32_t n = tables.BuildingVertexCount[i];
      const auto& xs = tables.BuildingX[i];
      const auto& ys = tables.BuildingY[i];
      for (std::int32_t j = 1; j < n && !removed; ++j) {
        for (std::int32_t k = j + 1; k <= n; ++k) {
          if (xs[j] == xs[k] && ys[j] == ys[k]) {
            DropVertex(tables, i, j);
            removed = true;
            break;
          }
        }
      }
    }
  }
}

// Votes on the turn of each consecutive triple k,k+1,k+2, without wrapping round: p>q counts −1,
// q>p counts +1, and collinear triples count nothing. A total of zero or more reverses the order.
// Example: (0,0),(1,0),(1,1),(0,1) scores −1 and −1, so it is copied unreversed. Returns whether
// it reversed.
bool OrientClockwise(std::int32_t n, const common::VertexRow& xs, const common::VertexRow& ys, common::VertexRow& outX,
                     common::VertexRow& outY) {
  // Keeps k+2 and from inside the vertex rows; n below 3 casts no votes, so the rows are copied
  // reversed.
  n = std::clamp(n, 0, common::kMaxVertices);
  int total = 0;
  for (std::int32_t k = 1; k <= n - 2; ++k) {
    const double dx1 = xs[k + 1] - xs[k];
    const double dy1 = ys[k + 1] - ys[k];
    const double dx2 = xs[k + 2] - xs[k];
    const double dy2 = ys[k + 2] - ys[k];
    const double p = dx1 * dy2;
    const double q = dx2 * dy1;
    if (p > q) --total;
    if (q > p) ++total;
  }
  const bool reverse = total >= 0;
  for (std::int32_t j = 1; j <= n; ++j) {
    const std::int32_t from = reverse ? n + 1 - j : j;
    outX[j] = xs[from];
    outY[j] = ys[from];
  }
  return reverse;
}

namespace {

// Only the building fields are copied; every other table keeps its default.
common::DistrictTables BuildingTablesOf(const common::DistrictTables& source) {
  common::DistrictTables t;
  t.BuildingCount = source.BuildingCount;
  t.BuildingVertexCount = source.BuildingVertexCount;
  t.BuildingX = source.BuildingX;
  t.BuildingY = source.BuildingY;
  t.BuildingClass = source.BuildingClass;
  return t;
}

}  // namespace

// The cleaned buildings are renumbered 1..kept in their old order. Those left with fewer than 3
// vertices are dropped, and each kept building keeps its class. Example: three buildings where the
// third keeps 2 vertices give two rows.
common::DistrictTables FinalOutlines(const common::DistrictTables& tables, std::optional<ImageBounds> bounds) {
  common::DistrictTables work = BuildingTablesOf(tables);
  if (bounds) DropVerticesOutside(work, bounds->width, bounds->height);
  DropRepeatedVertices(work);

  std::int32_t kept = 0;
  for (std::int32_t i = 1; i <= work.BuildingCount; ++i) {
    if (work.BuildingVertexCount[i] >= 3) ++kept;
  }
  common::DistrictTables out;
  // Sized first so rows 1..kept exist before they are filled.
  out.SizeBuildings(kept);
  std::int32_t row = 0;
  for (std::int32_t i = 1; i <= work.BuildingCount; ++i) {
    const std::int32_t n = work.BuildingVertexCount[i];
    if (n < 3) continue;
    ++row;
    out.BuildingVertexCount[row] = n;
    out.BuildingClass[row] = work.BuildingClass[i];
    OrientClockwise(n, work.BuildingX[i], work.BuildingY[i], out.BuildingX[row], out.BuildingY[row]);
  }
  return out;
}

FinaliseResult FinaliseOutlines(store::DataStore& store, std::optional<ImageBounds> bounds) {
  const common::DistrictTables cleaned = FinalOutlines(store, bounds);
  FinaliseResult result;
  result.written = cleaned.BuildingCount;
  // Renumbering matters only when buildings were dropped and files of later steps exist.
  result.renumbered = cleaned.BuildingCount < store.BuildingCount && LaterStepFilesExist(store.StateFolder);

  // Renumbered buildings make the later steps' files stale: step 4 is then the
  // furthest. The backup of the drawn outlines, the cleaned outlines and the
  // status that points to step 4 are replaced as one set.
  const std::int16_t furthest = result.renumbered ? std::int16_t{4} : std::max<std::int16_t>(store.FurthestStep, 4);
  store::RecordSteps(store, 4, furthest, [&] {
    platform::FileSet set(store.StateFolder, store::StateFolderRule());
    // The backup holds the store's uncleaned outlines, so the drawn shapes survive the clean-up.
    StageBuildingFile(set, store.StateFolder, store::kBuildingBackupFileName, BuildingTablesOf(store));
    StageBuildingFile(set, store.StateFolder, kBuildingFileName, cleaned);
    store::StageStatusFile(set, store);
    store::CommitDataFiles(set);
  });
  // Reached only when RecordSteps returns; if it throws, the store keeps its outlines.
  store.SizeBuildings(0);
  return result;
}

}  // namespace outlines
