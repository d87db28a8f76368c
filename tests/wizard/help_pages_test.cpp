/*
 * Checks the help pages the wizard gives for steps 0 to 9 and the hint it gives when a step is
 * closed. The first test walks every step and checks the title line's text, style and size, the
 * last line's size, and which of the next, back and sketch buttons show. It also checks that the
 * text stays clear of the buttons, and that numbers outside 0..9 give no page. The other tests
 * show that the final page depends on the boolean argument, and that step 4's hint lasts until
 * both mesh files exist.
 */
#include "wizard/help_pages.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/store_fixture.h"

namespace {

namespace fs = std::filesystem;

TEST(HelpPages, EveryStepHasAPageWithItsTitleAndButtonsAndOtherNumbersHaveNone) {
  const char* titles[] = {"データ作成プログラムの概要",
                          "１．データ保存場所の指定までの流れ",
                          "1．背景画像の読み込み、画像の縮尺指定",
                          "３．建物座標データの作成",
                          "4．メッシュデータ作成",
                          "５．メッシュによる建物座標の分割",
                          "６．建物の構造データの作成",
                          "７．植樹・緑地化関連データの作成",
                          "８．簡易ネット・ペトリネットデータの作成",
                          "最後に"};
  for (int step = 0; step <= 9; ++step) {
    auto page = wizard::HelpPageFor(step, true);
    ASSERT_TRUE(page) << step;
    EXPECT_EQ(page->lines.front().text, titles[step]);
    EXPECT_TRUE(page->lines.front().bold && page->lines.front().underline);
    // Step 2's title is the one set at 12 points; steps 0 and 1 end in 14-point lines, the rest in
    // 12-point ones.
    EXPECT_EQ(page->lines.front().points, step == 2 ? 12 : 16);
    EXPECT_EQ(page->lines.back().points, step <= 1 ? 14 : 12) << step;
    EXPECT_EQ(page->showNext, step == 0);
    EXPECT_EQ(page->showBack, step == 9);
    EXPECT_EQ(page->showSketch, step == 2);
    for (const auto& line : page->lines) {
      // Every line must start more than the button height plus 600 units above the page's bottom
      // edge.
      EXPECT_LT(line.y, page->height - wizard::kHelpButtonHeight - 600) << step << " " << line.text;
    }
  }
  EXPECT_EQ(wizard::HelpPageFor(0, true)->width, 10185);
  EXPECT_EQ(wizard::HelpPageFor(9, true)->height, 8490);
  EXPECT_EQ(wizard::HelpPageFor(2, true)->caption, "2. 背景関連データの作成の流れ");
  EXPECT_FALSE(wizard::HelpPageFor(-1, true));
  EXPECT_FALSE(wizard::HelpPageFor(10, true));
}

TEST(HelpPages, FinalPageTextFollowsTheKindOfDataSet) {
  auto has = [](const wizard::HelpPage& page, const std::string& text) {
    for (const auto& line : page.lines)
      if (line.text.find(text) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(has(*wizard::HelpPageFor(9, true), "火災延焼シミュレーションで使用することができます。"));
  EXPECT_FALSE(has(*wizard::HelpPageFor(9, true), "Quarnel.exe"));
  EXPECT_TRUE(has(*wizard::HelpPageFor(9, false), "Quarnel.exe を起動して、作成したデータフォルダ内にある"));
}

TEST(CloseHint, ShownWhileAStepsFilesAreMissing) {
  store_fixture::TempDir tmp;
  auto touch = [&](const char* name) { std::ofstream(tmp.Path() / name) << "x"; };
  EXPECT_TRUE(wizard::CloseHint(2, tmp.Path(), false));
  // For step 2 the third argument alone decides the answer here, since the folder is still empty.
  EXPECT_FALSE(wizard::CloseHint(2, tmp.Path(), true));
  EXPECT_TRUE(wizard::CloseHint(4, tmp.Path(), true));
  touch("メッシュ＿構成.csv");
  EXPECT_TRUE(wizard::CloseHint(4, tmp.Path(), true));  // both files are needed
  touch("メッシュ＿性質.csv");
  EXPECT_FALSE(wizard::CloseHint(4, tmp.Path(), true));
  // Steps 0, 1 and 9 give no hint, and 10 lies past the last step.
  for (int step : {0, 1, 9, 10}) EXPECT_FALSE(wizard::CloseHint(step, tmp.Path(), false)) << step;
  EXPECT_EQ(*wizard::CloseHint(8, tmp.Path(), true), "　交差点を設置して道路を作成して下さい。　");
}

}  // namespace
