// The manual core setting of step 6: one building at a time, its blocks in a
// list, up to four core blocks chosen from the list or on the map under area
// thresholds, and storing them as the building's block links. Also what the
// step-6 window reads at opening.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/district.h"
#include "platform/files/opening_notes.h"
#include "store/data_store.h"

namespace cores {

// The chosen building and its core boxes. A box holds a block number, or
// nothing; after a store the empty boxes hold 0 (they then count as filled
// until another building is chosen).
struct CoreChoice {
  std::int32_t building = 0;
  std::vector<std::int32_t> blocks;  // the building's blocks, ascending (the list)
  std::vector<bool> selected;        // per list entry: the block is a core
  std::array<std::optional<std::int32_t>, 4> boxes{};
  double area = 0;  // the building's block area in m²

  bool FirstBoxFilled() const { return boxes[0].has_value(); }
  // The core block numbers in box order (0 boxes left out).
  std::vector<std::int32_t> Cores() const;
  // The list position of a block, or -1.
  int Position(std::int32_t block) const;
};

enum class Judgement {
  Nothing,       // nothing changed
  Accepted,      // the block went into the first empty box
  Removed,       // the block left its box; the later ones moved up
  RefusedSmall,  // "面積比が小さいため、コアに設定出来ません！"
  RefusedFull,   // "これ以上コアに設定出来ません！"
};

inline constexpr const char* kRefusedSmallText = "面積比が小さいため、コアに設定出来ません！";
inline constexpr const char* kRefusedFullText = "これ以上コアに設定出来ません！";
inline constexpr const char* kNoCoreText =
    "　コアとなるブロック番号が選択されていません！　\r\n　コアとなるブロックを選択して下さい。　";
inline constexpr const char* kManualDoneText = "　データ作成が完了しました。　";

// Choosing building b: its blocks listed, its area summed, and the cores its
// blocks' links name (blocks of this building, in order of first appearance)
// taken into the boxes by the list rule; a building of one block gets that
// block as its only core. A number that names no building gives an empty choice.
CoreChoice ChooseBuilding(const common::DistrictTables& tables, std::int32_t building, std::int32_t meshWidth);

// A click on list entry `position`: its selection flips, then it is judged:
// a block already in a box is removed; with a free box a selected block is
// accepted when its share of the building's area is at least 0.2 or its area
// at least 0.1 × meshWidth², else refused and deselected; with four filled
// boxes a selected block is refused and deselected.
Judgement ClickListEntry(CoreChoice& choice, const common::DistrictTables& tables, std::int32_t meshWidth,
                         int position);

// A click on block `block` on the map: refused at once when its area is below
// 0.2 × meshWidth² (RefusedFull when the fourth box is filled, else
// RefusedSmall), nothing for a block of another building, else the click of
// its list entry.
Judgement PickOnMap(CoreChoice& choice, const common::DistrictTables& tables, std::int32_t meshWidth,
                    std::int32_t block);

// Stores the choice: every block of the building gets group 1, "True" and, in
// place of any links it had, the cores other than itself in box order; the
// empty boxes become 0. The link tables are sized for BlockCount when they
// are not. Does not write the file.
void StoreCores(common::DistrictTables& tables, CoreChoice& choice);

// The building of the first block whose check is exactly `check`, or 0.
std::int32_t FirstBuildingWithCheck(const common::DistrictTables& tables, const std::string& check);
// Every block row reads "True" (buildings without blocks need nothing).
bool LinksComplete(const common::DistrictTables& tables);

// How many of `buildings` have at least one block: a building without blocks
// has no link row to finish, so it never waits for manual cores.
std::int32_t CountBuildingsWithBlocks(const common::DistrictTables& tables, const std::vector<std::int32_t>& buildings);

// What the opening of step 6 finds.
struct Step6Opening {
  // The leftovers the opening left as they are: told before anything else.
  platform::OpeningNotes notes;
  std::optional<std::string> problem;      // the first missing or unreadable input; the opening stops
  bool linksRead = false;                  // "建物＿ブロック.csv" was there with one row per block and read
  std::optional<std::string> linkWarning;  // the link file was there but could not serve
  std::int32_t unfinishedBuilding = 0;     // the building of the first block not "True", 0 = none
};

// Finishes interrupted saves of the state and waits for a save of another
// program (store::Opening; past the wait, `problem` says so and nothing is
// read). Reads the buildings, blocks and mesh layout while their tables are empty,
// the cell properties and the block links every time. A link file whose row
// count differs from BlockCount, or that cannot be read, is treated as missing.
Step6Opening OpenStep6(store::DataStore& store);

}  // namespace cores
