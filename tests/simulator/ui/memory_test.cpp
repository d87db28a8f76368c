// The memory a state freed goes back to the system when a state is opened
// while the heap holds far more free memory than the program uses; the state
// opened then is whole. Its own program: it makes the allocator settings of
// the programs' main for the whole process.
#include <gtest/gtest.h>
#include <malloc.h>

#include <QImage>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include "platform/system/memory.h"
#include "tests/simulator/ui/form1_fixture.h"
#include "tests/support/sanitizer.h"

namespace {

double ResidentMegabytes() { return static_cast<double>(platform::ResidentBytes()) / (1024.0 * 1024.0); }

TEST_F(Form1Test, AStateReopenedAfterTheFreedMemoryWentBackIsWhole) {
#if defined(VARMO_UNDER_ASAN)
  GTEST_SKIP() << "the sanitizer's allocator keeps no heap of its own to give back";
#endif
  platform::KeepFreedMemory();
  const fs::path status = MakeState("Alpha", "初期状態");
  prompter_.Expect(kGreeting, platform::MsgResult::OK);
  Open(status.string());
  ASSERT_TRUE(form->DataShown());
  const common::DistrictTables first = model;
  const QImage map = form->Map->Picture1->Surface().Image().copy();
  // Twice: the second opening reuses the pages the first gave back.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    {
      // The peak of a large state, freed: it stays in the heap.
      constexpr std::size_t kPeak = std::size_t{384} << 20;
      const std::unique_ptr<char[]> peak(new char[kPeak]);
      std::memset(peak.get(), 1, kPeak);
    }
    const struct mallinfo2 heap = ::mallinfo2();
    ASSERT_GT(heap.fordblks, 2 * heap.uordblks + (std::size_t{64} << 20));
    const double before = ResidentMegabytes();
    prompter_.Expect(kGreeting, platform::MsgResult::OK);
    form->Menu_Edit_Reset_Click();
    ASSERT_TRUE(form->DataShown());
    EXPECT_LT(ResidentMegabytes(), before - 256);
    EXPECT_EQ(model.BuildingCount, first.BuildingCount);
    EXPECT_EQ(model.BuildingX, first.BuildingX);
    EXPECT_EQ(model.BuildingY, first.BuildingY);
    EXPECT_EQ(model.BuildingClass, first.BuildingClass);
    EXPECT_EQ(model.BlockX, first.BlockX);
    EXPECT_EQ(model.BlockY, first.BlockY);
    EXPECT_EQ(model.BlockClass, first.BlockClass);
    EXPECT_EQ(model.BlockArea, first.BlockArea);
    EXPECT_EQ(model.MeshBlocks, first.MeshBlocks);
    EXPECT_EQ(model.BlockLinks, first.BlockLinks);
    EXPECT_EQ(model.MeshClass, first.MeshClass);
    EXPECT_EQ(model.MeshCoverage, first.MeshCoverage);
    EXPECT_EQ(form->Map->Picture1->Surface().Image(), map);
  }
}

}  // namespace
