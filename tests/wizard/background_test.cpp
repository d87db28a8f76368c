#include "wizard/background.h"

#include <gtest/gtest.h>

#include <string>

namespace {

namespace fs = std::filesystem;

TEST(ImageTypeOf, IsTheSuffixOfTheFileNameOnly) {
  EXPECT_EQ(wizard::ImageTypeOf("/maps/town.PNG"), ".PNG");
  EXPECT_EQ(wizard::ImageTypeOf("/maps/town.map.jpg"), ".jpg");
  EXPECT_EQ(wizard::ImageTypeOf("/maps.v2/town"), "");
  EXPECT_EQ(wizard::ImageTypeOf("/maps/town."), ".");
}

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
    ASSERT_TRUE(r.value) << c.start << " " << c.end << " " << c.distance << ": " << r.problem;
    EXPECT_EQ(*r.value, c.expected);
  }
}

TEST(ManualScale, RefusesValuesThatGiveNoUsableScale) {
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
    EXPECT_EQ(r.problem, c.problem ? c.problem : "") << c.start << " " << c.end << " " << c.distance;
  }
}

TEST(ScaleOptions, PresetsAndTheOptionOfASavedScale) {
  EXPECT_EQ(wizard::PresetScale(0), 4);
  EXPECT_EQ(wizard::PresetScale(1), 2);
  EXPECT_EQ(wizard::PresetScale(2), 1);
  for (auto [ppm, option] : {std::pair{4, 0}, {2, 1}, {1, 2}, {3, 3}, {0, 3}}) {
    EXPECT_EQ(wizard::OptionOfScale(static_cast<std::int16_t>(ppm)), option) << ppm;
  }
}

}  // namespace
