// The green-area material window's shares: checks and the cells they set.
#include <gtest/gtest.h>

#include "fire_test_model.h"
#include "simulator/fire/trees_shielding.h"

namespace {

// Each row pairs the three share texts with the result they must give. Padded text, "-0" and sums
// of exactly 1 pass. "nan", empty text and letters are rejected as not numbers. A share outside
// 0..1 is rejected even when the three add up to 1.
TEST(FireGreenMaterial, ShareChecks) {
  using R = simulator::GreenMaterialCheck;
  struct Case {
    const char *a, *b, *c;
    R::Result result;
  } cases[] = {
      {"0.5", "0.5", "0", R::Accepted},
      {"0.3", "0.3", "0.4", R::Accepted},
      {"0.33333", "0.33333", "0.33334", R::SumNotOne},  // each taken as 0.3333: 0.9999
      {"0.3333", "0.3333", "0.3334", R::Accepted},
      {"0", "0", "1", R::NoWood},
      {"abc", "0.5", "0.5", R::NotNumber},
      {"", "0.5", "0.5", R::NotNumber},
      {" 0.5 ", "0.5", "0", R::Accepted},
      {"nan", "0.5", "0.5", R::NotNumber},
      {"1.5", "-0.5", "0", R::OutOfRange},  // adds up to 1, yet no share can be negative
      {"0", "1.5", "-0.5", R::OutOfRange},
      {"0.5", "0.5", "-0.00001", R::OutOfRange},  // rounds to 0, still below 0
      {"1.00001", "0", "0", R::OutOfRange},
      {"-0", "1", "0", R::Accepted},
  };
  for (const Case& c : cases) {
    const auto check = simulator::CheckGreenMaterial(c.a, c.b, c.c);
    EXPECT_EQ(check.result, c.result) << c.a << " " << c.b << " " << c.c;
    // Only the three rejections that carry a warning have its exact text compared; Accepted and
    // NotNumber rows are checked by result alone.
    if (c.result == R::SumNotOne) {
      EXPECT_EQ(check.warning, "材質の合計は 1 になるように設定して下さい！");
    }
    if (c.result == R::OutOfRange) {
      EXPECT_EQ(check.warning, "材質には 0 から 1 までの数値を入力して下さい！");
    }
    if (c.result == R::NoWood) {
      EXPECT_EQ(check.warning, "裸木造率か防火木造率に0以外の数値を設定して下さい！");
    }
  }
  // 0.50004 + 0.5 + 0 is 1.00004, but with each share taken to four places (0.5000) the sum is 1,
  // so it passes. Field a still holds the unrounded 0.50004.
  const auto ok = simulator::CheckGreenMaterial("0.50004", "0.5", "0");
  EXPECT_EQ(ok.result, R::Accepted);
  EXPECT_EQ(ok.a, 0.50004) << "the cells take the texts as doubles";
}

TEST(FireGreenMaterial, ProtectedCellsOfGreenPolygonsBecomeGreen) {
  simulator::Model m = fire_test::MakeModel(4, 2);
  m.TreeCount = 3;
  m.TreeClass = {"", "Z1", "Z2", "Z2"};
  m.TreePositionCount = 4;
  m.TreePosTreeNo = {0, 1, 2, 2, 2};
  m.TreePosK = {0, 1, 2, 3, 9};  // the last lies outside the mesh
  m.TreePosL = {0, 1, 1, 2, 9};
  m.TreePosI = {0, 1, 1, 1, 1};
  m.TreePosJ = {0, 1, 1, 1, 1};
  // The second and third shares land in MeshRateB and MeshRateC of each cell that changes.
  simulator::ApplyGreenMaterial(m, 0.2, 0.7, 0.1);
  EXPECT_EQ(m.MeshClass(1, 1), "A") << "tree belt rows change nothing";
  EXPECT_EQ(m.MeshClass(2, 1), "Z2");
  EXPECT_EQ(m.MeshClass(3, 2), "Z2");
  EXPECT_EQ(m.MeshRateB(3, 2), 0.7);
  EXPECT_EQ(m.MeshRateC(2, 1), 0.1);
  EXPECT_EQ(m.MeshClass(4, 2), "A");  // polygon 3 has no rows
}

}  // namespace
