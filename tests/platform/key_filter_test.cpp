// The numeric key filter's table: which key each mode takes, by the text and
// the caret before it.
#include "platform/texts/key_filter.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(KeyFilter, FollowsTheTableOfEachMode) {
  struct Case {
    const char* text;
    int caret;
    const char* mode;
    int key;
    bool accepted;
  } cases[] = {
      // empty box
      {"", 0, "1", '7', true},
      {"", 0, "1", 8, true},
      {"", 0, "1", '-', false},
      {"", 0, "-1", '-', true},
      {"", 0, "1.0", '-', true},
      {"", 0, "1", '.', false},
      {"", 0, "-1", '.', false},
      {"", 0, "1.0", '.', true},
      {"", 0, "1.0", 13, false},
      {"", 0, "-1", 13, false},
      {"", 0, "1", 'a', false},
      // caret in front of the text
      {"12", 0, "1.0", '7', true},
      {"12", 0, "1.0", '0', false},
      {"12", 0, "1.0", '-', false},
      {"12", 0, "1.0", '.', false},
      {"12", 0, "-1", '-', true},
      {"-12", 0, "-1", '-', false},
      {"12", 0, "1", '-', false},
      {"12", 0, "1", 8, true},
      {"12", 0, "1", 13, true},
      // caret behind the first character
      {"0", 1, "1.0", '5', false},
      {"0", 1, "1.0", '.', true},
      {"0.", 2, "1.0", '5', true},
      {"0.5", 3, "1", '0', true},
      {".", 1, "1.0", '5', true},
      {"-", 1, "1.0", '5', true},
      {"3.2", 3, "1.0", '.', false},
      {"32", 2, "1", '.', false},
      {"32", 2, "1.0", '-', false},
      {"32", 2, "-1", 13, true},
      {"32", 1, "1.0", 8, true},
      {"32", 2, "1.0", 22, false},  // Ctrl+V
      {"", 0, "1.0", 22, false},
      {"12", 0, "-1", 22, false},
      // any other mode: everything but a digit behind a leading 0
      {"", 0, "x", 'a', true},
      {"05", 2, "x", '1', false},
      {"0.5", 3, "x", '1', true},
      {"12", 0, "", '.', true},
  };
  for (const auto& c : cases) {
    platform::KeyDecision d = platform::FilterNumericKey(c.text, c.caret, c.mode, static_cast<std::int16_t>(c.key));
    EXPECT_EQ(d.accepted, c.accepted) << "'" << c.text << "' caret " << c.caret << " mode " << c.mode << " key "
                                      << c.key;
    EXPECT_EQ(d.beep, !c.accepted);
    EXPECT_EQ(d.key, c.accepted ? c.key : 0);
  }
}

}  // namespace
