#include "platform/files/unique_name.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <set>
#include <string>

namespace platform {
namespace {

TEST(UniqueName, SuffixesAreDistinctAndNameThisProcess) {
  std::set<std::string> seen;
  for (char sep : {'_', '-'}) {
    for (int k = 0; k < 50; ++k) {
      const std::string suffix = UniqueSuffix(sep);
      EXPECT_TRUE(seen.insert(suffix).second) << suffix;
      EXPECT_EQ(UniqueSuffixOwner(suffix, sep), ::getpid()) << suffix;
      EXPECT_EQ(UniqueSuffixOwner(suffix, sep == '_' ? '-' : '_'), 0) << suffix;
    }
  }
}

// Only a whole suffix names an owner: a stray hidden file or folder that looks
// partly like one is never taken for the leftover of a dead writer.
TEST(UniqueName, AnythingButAWholeSuffixHasNoOwner) {
  const std::pair<const char*, pid_t> cases[] = {
      {"123_4_5", 123}, {"7_0_0", 7},           {"", 0},       {"123", 0},       {"123_4", 0},
      {"123_4_", 0},    {"123__4_5", 0},        {"_4_5", 0},   {"123_4_5_6", 0}, {"123_4_5x", 0},
      {"0_4_5", 0},     {"99999999999_1_2", 0}, {"12-3-4", 0}, {"1 2_3_4", 0},   {"-12_3_4", 0}};
  for (const auto& [text, owner] : cases) EXPECT_EQ(UniqueSuffixOwner(text, '_'), owner) << text;
}

}  // namespace
}  // namespace platform
