/*
 * Keeps the manual core choice of step 6 over the district tables, whose block rows are numbered
 * from 1. ChooseBuilding builds a CoreChoice from a building's blocks and the cores its stored
 * links name. ClickListEntry and PickOnMap fill or empty its four boxes under area thresholds, and
 * StoreCores turns the boxes into the building's link rows, which FirstBuildingWithCheck and
 * LinksComplete then scan. OpenStep6 reads the state's files within the store's opening and
 * reports what it found.
 */
#include "cores/manual_cores.h"

#include <filesystem>
#include <utility>

#include "common/hit_tests.h"
#include "cores/block_links.h"
#include "step_frame/step_opening.h"
#include "store/csv_common.h"
#include "store/data_files.h"
#include "store/opening.h"

namespace cores {

namespace fs = std::filesystem;

// Skips empty boxes and the 0 that StoreCores puts into them, so only real block numbers come out.
std::vector<std::int32_t> CoreChoice::Cores() const {
  std::vector<std::int32_t> out;
  for (const auto& box : boxes)
    if (box && *box != 0) out.push_back(*box);
  return out;
}

// Linear search of the building's list, so 0 or any block of another building gives -1.
int CoreChoice::Position(std::int32_t block) const {
  for (std::size_t k = 0; k < blocks.size(); ++k)
    if (blocks[k] == block) return static_cast<int>(k);
  return -1;
}

namespace {

bool ValidBlock(const common::DistrictTables& t, std::int32_t b) {
  return b >= 1 && b <= t.BlockCount && static_cast<std::size_t>(b) < t.BlockArea.size();
}

bool LinksSized(const common::DistrictTables& t) {
  const auto need = static_cast<std::size_t>(std::max(t.BlockCount, 0)) + 1;
  return t.BlockLinks.size() >= need && t.BlockLinkCheck.size() >= need && t.BlockGroupNo.size() >= need;
}

}  // namespace

CoreChoice ChooseBuilding(const common::DistrictTables& t, std::int32_t building, std::int32_t meshWidth) {
  CoreChoice choice;
  if (building < 1 || building > t.BuildingCount) return choice;
  choice.building = building;
  for (std::int32_t b = 1; b <= t.BlockCount && static_cast<std::size_t>(b) < t.BlockBuildingNo.size(); ++b) {
    if (t.BlockBuildingNo[b] != building) continue;
    choice.blocks.push_back(b);
    choice.area += t.BlockArea[b];
  }
  choice.selected.assign(choice.blocks.size(), false);
  // A lone block's share of the building's area is 1, so the click accepts it whenever that area
  // is positive.
  if (choice.blocks.size() == 1) {
    ClickListEntry(choice, t, meshWidth, 0);
    return choice;
  }
  // Without sized link tables there are no stored cores to take, and the boxes stay empty.
  if (!LinksSized(t)) return choice;
  // Linked blocks are clicked in the order they first appear, so box order follows this scan and
  // not the block numbers. With cores 3 and 5, block 3 links to 5 first, so 5 takes box 1 and 3
  // box 2. A linked block the area rule refuses stays out, and a fifth is refused as full and
  // deselected.
  for (std::int32_t b : choice.blocks) {
    for (int slot = 1; slot <= 4; ++slot) {
      const int p = choice.Position(t.BlockLinks[b][static_cast<std::size_t>(slot)]);
      if (p >= 0 && !choice.selected[static_cast<std::size_t>(p)]) ClickListEntry(choice, t, meshWidth, p);
    }
  }
  return choice;
}

Judgement ClickListEntry(CoreChoice& c, const common::DistrictTables& t, std::int32_t meshWidth, int position) {
  if (position < 0 || static_cast<std::size_t>(position) >= c.blocks.size()) return Judgement::Nothing;
  const auto p = static_cast<std::size_t>(position);
  c.selected[p] = !c.selected[p];
  const std::int32_t e = c.blocks[p];
  int free = -1, found = -1;
  // Boxes fill from the front and close up on removal, so the scan can stop at the first empty
  // box: the block cannot sit past it.
  for (int s = 0; s < 4; ++s) {
    if (!c.boxes[static_cast<std::size_t>(s)]) {
      free = s;
      break;
    }
    if (*c.boxes[static_cast<std::size_t>(s)] == e) {
      found = s;
      break;
    }
  }
  if (found >= 0) {
    for (int s = found; s < 3; ++s) c.boxes[static_cast<std::size_t>(s)] = c.boxes[static_cast<std::size_t>(s) + 1];
    c.boxes[3].reset();
    c.selected[p] = false;
    return Judgement::Removed;
  }
  if (free >= 0) {
    const double area = ValidBlock(t, e) ? t.BlockArea[e] : 0;
    // Widened to double before squaring. Example with meshWidth 10: a 12 m² block of a 200 m²
    // building has share 0.06 but passes the 10 m² floor.
    const double w = meshWidth;
    if ((c.area > 0 && area / c.area >= kCoreShare) || area >= 0.1 * w * w) {
      c.boxes[static_cast<std::size_t>(free)] = e;
      c.selected[p] = true;
      return Judgement::Accepted;
    }
    if (!c.selected[p]) return Judgement::Nothing;
    c.selected[p] = false;
    return Judgement::RefusedSmall;
  }
  if (!c.selected[p]) return Judgement::Nothing;
  c.selected[p] = false;
  return Judgement::RefusedFull;
}

Judgement PickOnMap(CoreChoice& c, const common::DistrictTables& t, std::int32_t meshWidth, std::int32_t block) {
  if (!ValidBlock(t, block)) return Judgement::Nothing;
  const double w = meshWidth;
  // The map has a stricter absolute floor than the list, 0.2 × meshWidth² (20 m² for width 10),
  // with no share test. It is checked before the block's building, and the refusal names a full
  // set when the fourth box holds anything, 0 included.
  if (t.BlockArea[block] < 0.2 * w * w) return c.boxes[3] ? Judgement::RefusedFull : Judgement::RefusedSmall;
  const int p = c.Position(block);
  if (p < 0) return Judgement::Nothing;
  return ClickListEntry(c, t, meshWidth, p);
}

void StoreCores(common::DistrictTables& t, CoreChoice& c) {
  // Rows already held are copied aside before SizeBlockLinks and copied back where both sizes have
  // them. Rows still without a check then read "False" with group 1.
  if (!LinksSized(t)) {
    const std::int32_t count = t.BlockCount;
    auto groups = t.BlockGroupNo;
    auto checks = t.BlockLinkCheck;
    auto links = t.BlockLinks;
    t.SizeBlockLinks(count);
    for (std::size_t b = 1; b < groups.size() && b < t.BlockGroupNo.size(); ++b) {
      t.BlockGroupNo[b] = groups[b];
      t.BlockLinkCheck[b] = checks[b];
      t.BlockLinks[b] = links[b];
    }
    for (std::int32_t b = 1; b <= count; ++b)
      if (t.BlockLinkCheck[b].empty()) t.BlockLinkCheck[b] = std::string(kCheckUnresolved), t.BlockGroupNo[b] = 1;
  }
  for (auto& box : c.boxes)
    if (!box) box = 0;
  const std::vector<std::int32_t> cores = c.Cores();
  // Each block of the building is rewritten from slot 1. With cores 5 and 3, block 3 gets 5, block
  // 5 gets 3 and block 4 gets 5 then 3.
  for (std::int32_t e : c.blocks) {
    t.BlockGroupNo[e] = 1;
    t.BlockLinkCheck[e] = std::string(kCheckResolved);
    t.BlockLinks[e] = common::BlockLinkSlots{};
    std::size_t slot = 1;
    for (std::int32_t core : cores)
      if (core != e) t.BlockLinks[e][slot++] = core;
  }
}

// Blocks are scanned in number order, so the answer is the building of the lowest matching block,
// not the lowest building number.
std::int32_t FirstBuildingWithCheck(const common::DistrictTables& t, const std::string& check) {
  for (std::int32_t b = 1; b <= t.BlockCount && static_cast<std::size_t>(b) < t.BlockLinkCheck.size(); ++b)
    if (t.BlockLinkCheck[b] == check) return t.BlockBuildingNo[b];
  return 0;
}

bool LinksComplete(const common::DistrictTables& t) {
  if (!LinksSized(t)) return t.BlockCount == 0;
  for (std::int32_t b = 1; b <= t.BlockCount; ++b)
    if (t.BlockLinkCheck[b] != kCheckResolved) return false;
  return true;
}

Step6Opening OpenStep6(store::DataStore& s) {
  Step6Opening result;
  // The files are read as one state, within the state's opening.
  store::OpenedRead opened = store::OpenAndRead(s.StateFolder, [&] {
    using common::DataFileCode;
    result.problem =
        step_frame::ReadRequiredFiles(s, {DataFileCode::File_Buildings, DataFileCode::File_Blocks,
                                          DataFileCode::File_MeshLayout, DataFileCode::File_MeshProperties});
    if (result.problem) return;
    std::error_code ec;
    const fs::path links = store::DataFilePath(s.StateFolder, common::DataFileCode::File_BlockLinks);
    // A failing existence check counts as no file. A file whose row count differs from the block
    // count is not read at all, so it never fills the tables.
    if (fs::exists(links, ec)) {
      try {
        const std::int32_t rows = store::DataRowCount(links);
        if (rows != s.BlockCount) {
          result.linkWarning = "建物＿ブロック.csvファイルの行数がブロック数と合わないため、作成し直して下さい。";
        } else {
          store::ReadDataFile(s, common::DataFileCode::File_BlockLinks);
          result.linksRead = true;
        }
      } catch (const store::DataFileError& e) {
        result.linkWarning =
            std::string("建物＿ブロック.csvファイルが読み込めません！\r\n") + platform::ExceptionText(e);
      }
    }
    if (!result.linksRead) s.SizeBlockLinks(0);
    if (result.linksRead) {
      for (std::int32_t b = 1; b <= s.BlockCount; ++b) {
        // Any check other than "True", "なし" included, marks the building as unfinished.
        if (s.BlockLinkCheck[b] != kCheckResolved) {
          result.unfinishedBuilding = s.BlockBuildingNo[b];
          break;
        }
      }
    }
  });
  result.notes = std::move(opened.notes);
  // A wait that ran out replaces any problem the read found.
  if (opened.busy) result.problem = std::move(opened.busy);
  return result;
}

std::int32_t CountBuildingsWithBlocks(const common::DistrictTables& tables,
                                      const std::vector<std::int32_t>& buildings) {
  std::int32_t count = 0;
  for (std::int32_t b : buildings) {
    for (std::int32_t k = 1; k <= tables.BlockCount; ++k) {
      if (tables.BlockBuildingNo[k] == b) {
        ++count;
        break;
      }
    }
  }
  return count;
}

}  // namespace cores
