// Block links: each block's row of "建物＿ブロック.csv" (group number, check
// value, up to four linked core blocks). The simulator shows a building as
// burnt once one of its burnt blocks has no linked block still burning, so the
// core blocks decide how long a building is shown burning. Used by the data
// program's step 6 and by the simulator's rebuild of an edited state.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/district.h"
#include "common/notice.h"

namespace cores {

// Check values of "データ作成時のチェック用変数".
inline constexpr std::string_view kCheckNoCores = "なし";      // run without cores: each block linked to itself
inline constexpr std::string_view kCheckUnresolved = "False";  // left for the manual core setting
inline constexpr std::string_view kCheckResolved = "True";

// A block whose share of its building's block area is at least this is a core candidate.
inline constexpr double kCoreShare = 0.2;

// Every block: group number 1, check "なし", slot 1 = the block itself.
void BuildLinksWithoutCores(common::DistrictTables& tables);

struct BlockLinkOptions {
  // Set while the automatic creation runs (and for the simulator's rebuild):
  // every building is resolved, no cores when no block qualifies, the four
  // blocks nearest the building's centroid when five or more do.
  bool autoCreation = false;
  // The simulator's rebuild leaves buildings of class "N" (cleared) alone:
  // their blocks keep "False" and empty slots and count as nothing.
  bool skipClearedBuildings = false;
};

struct BlockLinkResult {
  std::int32_t unresolved = 0;                    // buildings left for the manual setting
  std::vector<std::int32_t> unresolvedBuildings;  // their numbers, ascending
};

// Asked by the step-6 window before a run of the links, with cores
// (BuildBlockLinks) or without (BuildLinksWithoutCores): the links are
// written over. The run goes on only on Yes. A line for each sentence.
inline constexpr std::string_view kOverwriteQuestion =
    "建物の構造データを自動作成します。\r\nすでにデータがある場合は上書き保存されます。";
// Told after a run with cores that left `count` buildings unresolved, to be
// finished by hand.
std::string UnresolvedNotice(std::int32_t count);
// kOverwriteQuestion before a run with `options`; nothing while the automatic
// creation runs (options.autoCreation), which goes on at once.
common::Outcome AskBeforeLinks(const BlockLinkOptions& options);

// Per building, the blocks with at least a fifth of the building's block area
// become its cores (in block order) and every block of the building links to
// the cores other than itself, filling slots from 1. Buildings of class "B" or
// "M" have no cores. A building with no candidate or with five or more is left
// unresolved ("False") unless options.autoCreation is set. Blocks whose
// building number names no building keep "False" and empty slots.
BlockLinkResult BuildBlockLinks(common::DistrictTables& tables, const BlockLinkOptions& options = {});

struct Centroid {
  double x = 0;
  double y = 0;
};

// Area centroid of a polygon of n vertices (xs[0..n-1], ys[0..n-1]),
// independent of its orientation. A polygon of zero area has none; the mean
// of its vertices stands in for it.
Centroid AreaCentroid(int n, const double* xs, const double* ys);

// The four of `blocks` whose centroids lie nearest the building's centroid,
// by increasing distance; of equal distances the block earlier in the list
// comes first. Throws std::out_of_range for a building or block the tables
// do not hold.
std::vector<std::int32_t> NearestFourBlocks(const common::DistrictTables& tables, std::int32_t building,
                                            const std::vector<std::int32_t>& blocks);

// Writes "建物＿ブロック.csv" from the tables, replacing its predecessor
// atomically. Throws store::DataFileError.
void WriteBlockLinkFile(const std::filesystem::path& stateFolder, const common::DistrictTables& tables);

}  // namespace cores
