/*
 * Fills the block link tables of the district data. BuildBlockLinks resets these tables and groups
 * blocks by their building. For each building it picks as cores the blocks whose share of the
 * building's block area reaches kCoreShare, and links every block of the building to the cores
 * other than itself. A building with no cores or with more than four is either counted as
 * unresolved or, with automatic creation, given no links or the four blocks nearest its centroid.
 * BuildLinksWithoutCores instead links each block only to itself, and WriteBlockLinkFile stores
 * the tables.
 */
#include "cores/block_links.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "common/codes.h"
#include "store/data_files.h"
#include "store/table_files.h"

namespace cores {

namespace {

// Sizes the group, check and link tables for BlockCount blocks with the given check text, then
// clears row 0, which no block uses.
void ResetLinkTables(common::DistrictTables& t, std::string_view check) {
  const auto count = static_cast<std::size_t>(std::max(t.BlockCount, 0));
  common::SizeTable<std::int16_t>(t.BlockGroupNo, count, 1);
  common::SizeTable(t.BlockLinkCheck, count, std::string(check));
  common::SizeTable(t.BlockLinks, count, common::BlockLinkSlots{});
  t.BlockGroupNo[0] = 0;
  t.BlockLinkCheck[0].clear();
}

// Each block of the list receives, in core order, every core other than itself.
void LinkToCores(common::DistrictTables& t, const std::vector<std::int32_t>& blocks,
                 const std::vector<std::int32_t>& cores) {
  for (std::int32_t b : blocks) {
    // Slots are numbered from 1, and cores beyond kBlockLinkSlots are dropped. With no cores only
    // the check text changes: the block is marked resolved, and its slots stay as the reset left
    // them.
    int slot = 1;
    for (std::int32_t c : cores)
      if (c != b && slot <= common::kBlockLinkSlots) t.BlockLinks[b][slot++] = c;
    t.BlockLinkCheck[b] = std::string(kCheckResolved);
  }
}

Centroid PolygonCentroid(const common::VertexRow& xs, const common::VertexRow& ys, int n) {
  n = std::clamp(n, 0, common::kMaxVertices);
  // Corners are stored from index 1, so the pointers start one past the beginning of the row.
  return AreaCentroid(n, xs.data() + 1, ys.data() + 1);
}

}  // namespace

void BuildLinksWithoutCores(common::DistrictTables& t) {
  ResetLinkTables(t, kCheckNoCores);
  for (std::int32_t b = 1; b <= t.BlockCount; ++b) t.BlockLinks[b][1] = b;
}

// Uses the shoelace sums, with a2 twice the signed area. For the unit square
// (0,0),(1,0),(1,1),(0,1), a2 = 2 and cx = cy = 3, giving (3/6, 3/6) = (0.5, 0.5). A zero or
// non-finite area falls back to the mean of the corners, and no corners gives NaN.
Centroid AreaCentroid(int n, const double* xs, const double* ys) {
  if (n <= 0) return {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN()};
  double a2 = 0, cx = 0, cy = 0, mx = 0, my = 0;
  for (int i = 0; i < n; ++i) {
    const int k = (i + 1) % n;
    const double e = xs[i] * ys[k] - xs[k] * ys[i];
    a2 += e;
    cx += (xs[i] + xs[k]) * e;
    cy += (ys[i] + ys[k]) * e;
    mx += xs[i];
    my += ys[i];
  }
  if (a2 == 0 || !std::isfinite(a2)) return {mx / n, my / n};
  // cx / (6A) with A = a2 / 2.
  return {cx / (3 * a2), cy / (3 * a2)};
}

std::vector<std::int32_t> NearestFourBlocks(const common::DistrictTables& t, std::int32_t building,
                                            const std::vector<std::int32_t>& blocks) {
  const auto inTables = [](std::int32_t k, std::size_t a, std::size_t b, std::size_t c) {
    return k >= 1 && static_cast<std::size_t>(k) < std::min({a, b, c});
  };
  if (!inTables(building, t.BuildingX.size(), t.BuildingY.size(), t.BuildingVertexCount.size()))
    throw std::out_of_range("建物番号 " + std::to_string(building) + " は建物データにありません");
  for (std::int32_t b : blocks)
    if (!inTables(b, t.BlockX.size(), t.BlockY.size(), t.BlockVertexCount.size()))
      throw std::out_of_range("ブロック番号 " + std::to_string(b) + " はブロックデータにありません");
  const Centroid centre =
      PolygonCentroid(t.BuildingX[building], t.BuildingY[building], t.BuildingVertexCount[building]);
  std::vector<std::pair<double, std::int32_t>> ranked;
  for (std::int32_t b : blocks) {
    const Centroid c = PolygonCentroid(t.BlockX[b], t.BlockY[b], t.BlockVertexCount[b]);
    double d = std::hypot(c.x - centre.x, c.y - centre.y);
    // A NaN distance, as from a shape without corners, becomes infinity so that the block sorts
    // last instead of breaking the ordering.
    if (std::isnan(d)) d = std::numeric_limits<double>::infinity();
    ranked.emplace_back(d, b);
  }
  // The stable sort keeps the given block order among equal distances, so ties go to the earlier
  // block.
  std::stable_sort(ranked.begin(), ranked.end(), [](const auto& l, const auto& r) { return l.first < r.first; });
  std::vector<std::int32_t> out;
  for (std::size_t k = 0; k < ranked.size() && k < 4; ++k) out.push_back(ranked[k].second);
  return out;
}

BlockLinkResult BuildBlockLinks(common::DistrictTables& t, const BlockLinkOptions& options) {
  const auto blocks = static_cast<std::size_t>(std::max(t.BlockCount, 0)) + 1;
  const auto buildingRows = static_cast<std::size_t>(std::max(t.BuildingCount, 0)) + 1;
  // Every table used below is checked for rows 0 up to its count before anything changes, so a
  // mismatch throws with the tables untouched.
  if (t.BlockBuildingNo.size() < blocks || t.BlockArea.size() < blocks || t.BlockVertexCount.size() < blocks ||
      t.BlockX.size() < blocks || t.BlockY.size() < blocks || t.BuildingClass.size() < buildingRows ||
      t.BuildingVertexCount.size() < buildingRows || t.BuildingX.size() < buildingRows ||
      t.BuildingY.size() < buildingRows)
    throw std::invalid_argument("建物データまたはブロックデータの大きさが件数と合いません");
  ResetLinkTables(t, kCheckUnresolved);
  BlockLinkResult result;
  const std::int32_t buildings = std::max(t.BuildingCount, 0);
  // Blocks of each building in increasing block number (an index in place of
  // scanning every block for every building; the lists are the same).
  std::vector<std::vector<std::int32_t>> byBuilding(static_cast<std::size_t>(buildings) + 1);
  for (std::int32_t b = 1; b <= t.BlockCount; ++b) {
    const std::int32_t owner = static_cast<std::size_t>(b) < t.BlockBuildingNo.size() ? t.BlockBuildingNo[b] : 0;
    if (owner >= 1 && owner <= buildings) byBuilding[owner].push_back(b);
  }
  for (std::int32_t j = 1; j <= buildings; ++j) {
    const std::string& cls = static_cast<std::size_t>(j) < t.BuildingClass.size() ? t.BuildingClass[j] : std::string();
    // Class N buildings are skipped when asked, so their blocks keep the unresolved check text
    // from the reset.
    if (options.skipClearedBuildings && cls == common::ClassCode::N) continue;
    const std::vector<std::int32_t>& blocks = byBuilding[j];
    // Class B and M buildings get no cores, so their blocks are marked resolved without links.
    if (cls == common::ClassCode::B || cls == common::ClassCode::M) {
      LinkToCores(t, blocks, {});
      continue;
    }
    double area = 0;
    for (std::int32_t b : blocks) area += t.BlockArea[b];
    std::vector<std::int32_t> candidates;
    for (std::int32_t b : blocks)
      if (static_cast<double>(t.BlockArea[b]) / area >= kCoreShare) candidates.push_back(b);
    const std::size_t c = candidates.size();
    // One to four cores are used as found. Otherwise, without automatic creation, the building is
    // reported and its blocks stay unresolved. With automatic creation, no cores gives resolved
    // blocks without links, and more than four lets the four blocks nearest the building's
    // centroid serve as cores.
    if (c >= 1 && c <= 4) {
      LinkToCores(t, blocks, candidates);
    } else if (!options.autoCreation) {
      ++result.unresolved;
      result.unresolvedBuildings.push_back(j);
    } else if (c == 0) {
      LinkToCores(t, blocks, {});
    } else {
      LinkToCores(t, blocks, NearestFourBlocks(t, j, blocks));
    }
  }
  return result;
}

std::string UnresolvedNotice(std::int32_t count) {
  return std::to_string(count) + " 件の建物データがコア未設定です。\r\n手動設定を選択してデータを完成させて下さい";
}

common::Outcome AskBeforeLinks(const BlockLinkOptions& options) {
  // With automatic creation nothing is asked; otherwise an OK/Cancel warning carries
  // kOverwriteQuestion.
  if (options.autoCreation) return {};
  return common::Asking(kOverwriteQuestion, "注意！", common::QuestionButtons::OkCancel,
                        common::NoticeIcon::Exclamation);
}

void WriteBlockLinkFile(const std::filesystem::path& stateFolder, const common::DistrictTables& tables) {
  store::WriteTableFile(stateFolder, common::DataFileCode::File_BlockLinks, tables,
                        store::FormatOptions::DataProgram());
}

}  // namespace cores
