/*
 * Tests the wizard's background step. It takes the image type from a file name, turns typed pixel
 * positions and a distance into a whole pixels-per-metre scale and maps preset scales both ways.
 * It also covers the questions and answers that save the chosen picture and change the DataStore.
 * Each question comes back as an Outcome that holds either a Question to ask or Notices to show,
 * and each answer then takes a Reply and acts on the store. Step2Set gives every case its own
 * temporary data set and picture, so each reply can be traced file by file.
 */
#include "wizard/background.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/store_fixture.h"

namespace {

namespace fs = std::filesystem;

// Only the last dot of the file name counts and letter case is kept: /maps.v2/town has its dot in
// a folder name, so its type is empty.
TEST(ImageTypeOf, IsTheSuffixOfTheFileNameOnly) {
  EXPECT_EQ(wizard::ImageTypeOf("/maps/town.PNG"), ".PNG");
  EXPECT_EQ(wizard::ImageTypeOf("/maps/town.map.jpg"), ".jpg");
  EXPECT_EQ(wizard::ImageTypeOf("/maps.v2/town"), "");
  EXPECT_EQ(wizard::ImageTypeOf("/maps/town."), ".");
}

// The scale is (end - start) / distance, rounded to the nearest whole number with halves going to
// the even neighbour.
TEST(ManualScale, RoundsHalvesToEven) {
  struct Case {
    const char* start;
    const char* end;
    const char* distance;
    int expected;
  };
  const Case cases[] = {
      {"120", "520", "100", 4}, {"120", "520", "80", 5},  {"120", "470", "100", 4},  // 3.5 -> 4
      {"120", "520", "160", 2},                                                      // 2.5 -> 2
      {"0", "300", "100", 3},   {"5", "5000", "1", 4995},
  };
  for (const Case& c : cases) {
    wizard::ScaleResult r = wizard::ManualScale(c.start, c.end, c.distance);
    // The problem text is printed so that a failing case shows the reason the function gave.
    ASSERT_TRUE(r.value) << c.start << " " << c.end << " " << c.distance << ": " << r.problem;
    EXPECT_EQ(*r.value, c.expected);
  }
}

TEST(ManualScale, RefusesValuesThatGiveNoUsableScale) {
  // Every refusal must carry a non-empty problem text. A scale that rounds to 0, such as 40 / 100
  // = 0.4, is refused, and so is one above 32767, the largest int16_t value.
  const char* cases[][3] = {
      {"120", "520", "0"},    // no distance
      {"520", "120", "100"},  // end left of the start
      {"120", "120", "100"},  // 0 pixels per metre
      {"120", "160", "100"},  // 0.4 rounds to 0
      {"0", "40000", "1"},    // above 32767
      {"", "520", "100"},     // no start
      {"120", "", "100"},     // no end
      {"120", "520", ""},     // no distance typed
      {"1", "99999999999999999999999", "1"},
  };
  for (auto& c : cases) {
    wizard::ScaleResult r = wizard::ManualScale(c[0], c[1], c[2]);
    EXPECT_FALSE(r.value) << c[0] << " " << c[1] << " " << c[2];
    EXPECT_FALSE(r.problem.empty());
  }
}

// Twenty nines overflow. In the distance this gives kDistanceOutOfRange, and in the start or end
// it gives kScaleOutOfRange. Twenty-three characters that are mostly leading zeros still read as
// 100 and give no problem, so length alone is not taken as overflow.
TEST(ManualScale, NumbersTooLargeToHoldAreOutOfRangeNotMissing) {
  const std::string twenty(20, '9');
  struct Case {
    std::string start, end, distance;
    const char* problem;
  };
  const Case cases[] = {
      {"120", "520", twenty, wizard::kDistanceOutOfRange},
      {"120", "520", "00000000000000000000100", nullptr},  // leading zeros are no overflow
      {"120", twenty, "100", wizard::kScaleOutOfRange},
      {twenty, "520", "100", wizard::kScaleOutOfRange},
  };
  for (const Case& c : cases) {
    const wizard::ScaleResult r = wizard::ManualScale(c.start, c.end, c.distance);
    // A nullptr in the case means no problem is expected, which is compared as empty text.
    EXPECT_EQ(r.problem, c.problem ? c.problem : "") << c.start << " " << c.end << " " << c.distance;
  }
}

TEST(ScaleOptions, PresetsAndTheOptionOfASavedScale) {
  // Options 0, 1 and 2 give 4, 2 and 1 pixels per metre. OptionOfScale maps these back, and any
  // other saved scale, here 3 or 0, gives option 3.
  EXPECT_EQ(wizard::PresetScale(0), 4);
  EXPECT_EQ(wizard::PresetScale(1), 2);
  EXPECT_EQ(wizard::PresetScale(2), 1);
  for (auto [ppm, option] : {std::pair{4, 0}, {2, 1}, {1, 2}, {3, 3}, {0, 3}}) {
    EXPECT_EQ(wizard::OptionOfScale(static_cast<std::int16_t>(ppm)), option) << ppm;
  }
}

// A data set "Town" in <tmp>/Data at its initial state, and a picture
// <tmp>/pics/town.png chosen as its background.
struct Step2Set {
  // Declared before the store, so the temporary folder exists when the constructor body builds
  // paths from it.
  store_fixture::TempDir tmp;
  store::DataStore s;
  Step2Set() {
    s.BaseFolder = tmp.Path() / "Data";
    s.DataName = "Town";
    s.StateName = "初期状態";
    s.StateFolder = s.BaseFolder / "Town" / "初期状態";
    fs::create_directories(s.StateFolder);
    // The chosen picture holds new, so tests can tell it apart from an old file already in a
    // destination.
    Write(tmp.Path() / "pics" / "town.png", "new");
    s.BackgroundPath = tmp.Path() / "pics" / "town.png";
  }
  static void Write(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
  }
  static std::string Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
};

// Step 2's questions as the window asks them: text, title, buttons and icon.
TEST(Step2Questions, TextTitleButtonsAndIcon) {
  Step2Set f;
  f.s.ImageType = ".png";
  // An old picture in the state's own place makes AnswerOwnBackground ask about overwriting in the
  // cases below.
  Step2Set::Write(wizard::StateBackgroundPlace(f.s), "old");
  using B = common::QuestionButtons;
  using I = common::NoticeIcon;
  struct Case {
    common::Outcome asked;
    common::Question expected;
  };
  // Each case pairs what a function returned with the Question it must ask. The overwrite question
  // from AnswerOwnBackground has an empty title, and the replace question shows a backslash before
  // the file name.
  const Case cases[] = {
      {wizard::AskMeasuredEnds(), {"　始点(左端) と終点(右端) を\r\n　決定しますか？", "確認", B::YesNo, I::Question}},
      {wizard::AskDecideScale(0), {" 20mと表記された縮尺で決定します。", "確認", B::OkCancel, I::Exclamation}},
      {wizard::AskDecideScale(1), {" 50mと表記された縮尺で決定します。", "確認", B::OkCancel, I::Exclamation}},
      {wizard::AskDecideScale(2), {" 100mと表記された縮尺で決定します。", "確認", B::OkCancel, I::Exclamation}},
      {wizard::AskDecideScale(3), {" 任意で設定された縮尺で決定します。", "確認", B::OkCancel, I::Exclamation}},
      {wizard::SaveBackground(f.s).said,
       {"　背景画像を状態によって個別に保存しますか？", "確認", B::YesNo, I::Question}},
      {wizard::AnswerOwnBackground(f.s, common::Reply::Yes).said,
       {"　保存先に 背景.png ファイルが存在します。上書きしますか？　", "", B::OkCancel, I::Exclamation}},
      {wizard::AskBackToStart(), {"　はじめの画面へ戻りますか？", "確認", B::OkCancel, I::None}},
      {wizard::AskReplaceBackground(f.s),
       {"　保存先に \\背景.png ファイルが存在します。上書きしますか？　\r\n\r\n"
        "　上書きしない場合には、前へ戻る から　\r\n　データ保存場所の指定をやり直して下さい。　",
        "確認", B::YesNo, I::Exclamation}},
  };
  for (const Case& c : cases) {
    // A question comes alone: no notice may be shown with it.
    EXPECT_TRUE(c.asked.Notices.empty()) << c.expected.Text;
    ASSERT_TRUE(c.asked.Ask) << c.expected.Text;
    EXPECT_EQ(*c.asked.Ask, c.expected) << c.expected.Text;
  }
  // No picture to replace: nothing is asked.
  f.s.BackgroundPath = f.tmp.Path() / "pics" / "gone.png";
  EXPECT_FALSE(wizard::AskReplaceBackground(f.s).Ask);
  f.s.BackgroundPath.clear();
  EXPECT_FALSE(wizard::AskReplaceBackground(f.s).Ask);
}

// The saving of the picture through its questions, reply by reply.
TEST(SaveBackground, EachReplyPutsThePictureInItsPlaceOrLeavesEverythingAsItWas) {
  {  // Yes: into the state folder; No: into the data-name folder.
    // Each reply runs on a fresh set, so the copy made for Yes cannot make the No answer find a
    // file.
    for (const common::Reply own : {common::Reply::Yes, common::Reply::No}) {
      Step2Set f;
      ASSERT_TRUE(wizard::SaveBackground(f.s).said.Ask);
      // SaveBackground takes the type .png from the chosen picture before it asks anything.
      EXPECT_EQ(f.s.ImageType, ".png");
      const wizard::BackgroundSaving saving = wizard::AnswerOwnBackground(f.s, own);
      // Yes puts the copy in the state folder, and No puts it in the data-name folder
      // BaseFolder/Town.
      const fs::path place =
          own == common::Reply::Yes ? f.s.StateFolder / "背景.png" : f.s.BaseFolder / "Town/背景.png";
      EXPECT_TRUE(saving.saved);
      EXPECT_FALSE(saving.said.Ask);
      EXPECT_TRUE(saving.said.Notices.empty());
      EXPECT_EQ(f.s.BackgroundPath, place);
      EXPECT_EQ(Step2Set::Read(place), "new");
    }
  }
  {  // A file in the place: OK overwrites it, Cancel leaves it and forgets the image type.
    for (const common::Reply overwrite : {common::Reply::Yes, common::Reply::Cancel}) {
      Step2Set f;
      const fs::path chosen = f.s.BackgroundPath;
      // The old file in the state folder makes the Yes answer ask about overwriting instead of
      // copying.
      Step2Set::Write(f.s.StateFolder / "背景.png", "old");
      ASSERT_TRUE(wizard::SaveBackground(f.s).said.Ask);
      const wizard::BackgroundSaving asked = wizard::AnswerOwnBackground(f.s, common::Reply::Yes);
      ASSERT_TRUE(asked.said.Ask);
      EXPECT_EQ(Step2Set::Read(f.s.StateFolder / "背景.png"), "old");  // nothing copied before the answer
      // The destination the question was about is passed back, so the overwrite answer copies to
      // the place that was asked about.
      const wizard::BackgroundSaving saving = wizard::AnswerOverwriteBackground(f.s, asked.destination, overwrite);
      EXPECT_TRUE(saving.said.Notices.empty());
      if (overwrite == common::Reply::Yes) {
        EXPECT_TRUE(saving.saved);
        EXPECT_EQ(Step2Set::Read(f.s.StateFolder / "背景.png"), "new");
        EXPECT_EQ(f.s.BackgroundPath, f.s.StateFolder / "背景.png");
      } else {
        EXPECT_FALSE(saving.saved);
        EXPECT_EQ(Step2Set::Read(f.s.StateFolder / "背景.png"), "old");
        EXPECT_EQ(f.s.BackgroundPath, chosen);
        // Cancel empties the image type but keeps the chosen picture path.
        EXPECT_EQ(f.s.ImageType, "");
      }
    }
  }
  {  // A copy that fails says why and keeps the chosen picture and its type.
    Step2Set f;
    // gone.png was never written, so copying it to the data-name folder fails.
    f.s.BackgroundPath = f.tmp.Path() / "pics" / "gone.png";
    ASSERT_TRUE(wizard::SaveBackground(f.s).said.Ask);
    const wizard::BackgroundSaving saving = wizard::AnswerOwnBackground(f.s, common::Reply::No);
    EXPECT_FALSE(saving.saved);
    ASSERT_EQ(saving.said.Notices.size(), 1u);
    // rfind at position 0 checks only that the notice starts with the fixed text, since the rest
    // can vary with the failure.
    EXPECT_EQ(saving.said.Notices[0].Text.rfind("背景画像を保存できません！\r\n", 0), 0u);
    EXPECT_EQ(saving.said.Notices[0].Title, "注意！");
    EXPECT_EQ(f.s.BackgroundPath, f.tmp.Path() / "pics" / "gone.png");
    EXPECT_EQ(f.s.ImageType, ".png");
  }
  {  // A picture without a usable extension is refused before anything is asked.
    Step2Set f;
    // The file town has no extension, so SaveBackground shows a notice instead of a question and
    // sets no type.
    f.s.BackgroundPath = f.tmp.Path() / "pics" / "town";
    const wizard::BackgroundSaving saving = wizard::SaveBackground(f.s);
    EXPECT_FALSE(saving.said.Ask);
    ASSERT_EQ(saving.said.Notices.size(), 1u);
    EXPECT_EQ(saving.said.Notices[0],
              (common::Notice{"拡張子(.bmp .jpg .jpeg .gif .png)のある画像ファイルを指定して下さい！", "注意！",
                              common::NoticeIcon::Exclamation}));
    EXPECT_EQ(f.s.ImageType, "");
  }
}

// What the other answers change in the store: only the reply that goes on changes anything.
TEST(Step2Answers, OnlyTheReplyThatGoesOnChangesTheStore) {
  Step2Set f;
  // Both paths are set so that the back-to-start answer below has something to clear.
  f.s.StatusFilePath = f.s.StateFolder / "データ作成状況.csv";
  f.s.ChosenFilePath = f.s.StatusFilePath;
  f.s.ImageType = ".png";
  f.s.PixelsPerMetre = 4;
  f.s.FurthestStep = 5;
  const fs::path status = f.s.StatusFilePath;
  const fs::path picture = f.s.BackgroundPath;
  // Refusing replies return false and leave the step, paths and scale as they were, as checked
  // next.
  EXPECT_FALSE(wizard::AnswerDecideScale(f.s, common::Reply::Cancel));
  EXPECT_FALSE(wizard::AnswerBackToStart(f.s, common::Reply::Cancel));
  EXPECT_FALSE(wizard::AnswerReplaceBackground(f.s, common::Reply::No));
  EXPECT_EQ(f.s.FurthestStep, 5);
  EXPECT_EQ(f.s.StatusFilePath, status);
  EXPECT_EQ(f.s.BackgroundPath, picture);
  EXPECT_EQ(f.s.PixelsPerMetre, 4);

  // Replacing the background sends the furthest step back to 2 and clears the picture, type and
  // scale, but keeps the state folder.
  EXPECT_TRUE(wizard::AnswerReplaceBackground(f.s, common::Reply::Yes));  // back at step 2, no picture, no scale
  EXPECT_EQ(f.s.FurthestStep, 2);
  EXPECT_EQ(f.s.PixelsPerMetre, 0);
  EXPECT_EQ(f.s.ImageType, "");
  EXPECT_TRUE(f.s.BackgroundPath.empty());
  EXPECT_FALSE(f.s.StateFolder.empty());

  f.s.FurthestStep = 1;
  // Deciding the scale raises FurthestStep from 1 to 2.
  EXPECT_TRUE(wizard::AnswerDecideScale(f.s, common::Reply::Yes));
  EXPECT_EQ(f.s.FurthestStep, 2);

  // The picture path is set again after the replace answer cleared it, so the forgetting below
  // must be seen to clear it.
  f.s.BackgroundPath = picture;
  EXPECT_TRUE(wizard::AnswerBackToStart(f.s, common::Reply::Yes));  // the data set is forgotten
  // Every path of the data set must be cleared, along with both names.
  for (const fs::path* p :
       {&f.s.StatusFilePath, &f.s.StateFolder, &f.s.ChosenFilePath, &f.s.BackgroundPath, &f.s.BaseFolder}) {
    EXPECT_TRUE(p->empty()) << *p;
  }
  EXPECT_EQ(f.s.DataName, "");
  EXPECT_EQ(f.s.StateName, "");
}

}  // namespace
