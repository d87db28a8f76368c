// Running out of memory for any large block of a save of the Petri net (the
// step-8 window's save button: the texts of the net files, the bytes of the
// picture, the bitmap's pieces): the save says it could not save, or saves,
// and never throws; once the folder is opened again it holds the whole old set
// or the whole new one. Small blocks are left alone: Qt's image reader, which
// the save asks for the picture's header, does not survive a failure in them.
#include <gtest/gtest.h>

#include <QImage>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <utility>

#include "petri/net_commands.h"
#include "petri/net_model.h"
#include "petri/net_save.h"
#include "platform/files/file_set.h"
#include "platform/files/folder_lock.h"
#include "store/set_rules.h"
#include "tests/petri/petri_fixture.h"
#include "tests/support/crafted_sets.h"
#include "tests/support/failing_allocation.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

TEST(SaveMemory, AFailedLargeAllocationIsToldAndLeavesOneWholeSet) {
  const test_support::TempFolder folder;
  QImage picture(480, 360, QImage::Format_RGB32);
  picture.fill(qRgb(200, 190, 170));
  ASSERT_TRUE(picture.save(QString::fromStdString((folder / "背景.png").string())));
  // A street grid of 8 x 8 junctions, 40 pixels apart.
  store::DataStore old = petri_fixture::Network({}, {});
  const auto node = [](int c, int r) { return r * 8 + c + 1; };
  for (int r = 0; r < 8; ++r) {
    for (int c = 0; c < 8; ++c) {
      auto& n = old.Intersections.emplace_back();
      n.X = 20 + 40 * c;
      n.Y = 20 + 40 * r;
      for (const auto& [a, b] : {std::pair{c > 0, node(c - 1, r)}, std::pair{r > 0, node(c, r - 1)}}) {
        if (!a) continue;
        auto& road = old.Roads.emplace_back();
        road.StartNode = b;
        road.EndNode = node(c, r);
      }
    }
  }
  old.IntersectionCount = 64;
  old.RoadCount = static_cast<std::int32_t>(old.Roads.size()) - 1;
  old.StateFolder = folder.Path();
  old.DataName = "Town";
  old.ImageType = ".png";
  old.BackgroundPath = folder / "背景.png";
  petri::BuildPetriNet(old, petri_fixture::DefaultLane(), false);
  store::DataStore next = old;
  petri::Create_PLACE(next, 0, 5, 5);
  // The sets as whole saves leave them.
  petri::SaveNetFiles(next);
  const auto after = test_support::Snapshot(folder.Path());
  petri::SaveNetFiles(old);
  const auto before = test_support::Snapshot(folder.Path());
  ASSERT_NE(before, after);

  int told = 0;
  int outOfMemory = 0;  // told that memory ran out, and what to do
  for (long n = 0;; ++n) {
    store::DataStore s = next;
    petri::SaveOutcome saved;
    gAllocations = 0;
    gFailFrom = 4096;
    gFailAt = n;
    try {
      saved = petri::SaveNet(s, nullptr);
    } catch (const std::bad_alloc&) {
      gFailAt = -1;
      ADD_FAILURE() << "allocation " << n << ": the save threw";
    }
    const bool fired = gFailAt.load() < 0;
    gFailAt = -1;
    if (!saved.saved) ++told;
    EXPECT_TRUE(saved.saved || !saved.said.Notices.empty()) << "allocation " << n;
    if (!saved.saved && saved.said.Notices.front().Text == petri::kSaveOutOfMemory) ++outOfMemory;
    platform::FileSet::Recover(folder.Path(), store::StateFolderRule(),
                               std::chrono::steady_clock::now() + platform::FolderLock::Wait());
    const auto now = test_support::Snapshot(folder.Path());
    EXPECT_TRUE(now == before || now == after) << "allocation " << n;
    if (!fired) break;
    petri::SaveNetFiles(old);  // the old set again for the next round
  }
  EXPECT_GT(told, 0);
  EXPECT_GT(outOfMemory, 0);
}

}  // namespace
