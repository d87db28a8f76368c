#include <gtest/gtest.h>

#include <string>

#include "platform/texts/text.h"

namespace platform {
namespace {

std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

TEST(Cp932, DataFileNamesEncodeToTheirWindowsBytesAndBack) {
  struct Case {
    std::string utf8;
    std::string hex;
  };
  const Case cases[] = {
      {"メッシュ＿性質.csv", "8381836283568385815190ab8ebf2e637376"},
      {"データ作成状況.csv", "8366815b835e8dec90ac8ff38bb52e637376"},
      {"建物＿形態.csv", "8c9a95a881518c6091d42e637376"},
      {"～", "8160"},  // U+FF5E, the wave dash of Windows
      {"－", "817c"},
      {"∥", "8161"},
      {"￢", "81ca"},
      {"①", "8740"},  // NEC special characters
      {"C:\\Data\\", "433a5c446174615c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    const std::string bytes = Utf8ToCp932(c.utf8);
    EXPECT_EQ(Hex(bytes), c.hex);
    EXPECT_EQ(Cp932ToUtf8(bytes), c.utf8);
    EXPECT_TRUE(RoundTripsCp932(c.utf8));
  }
}

TEST(Cp932, ByteFiveCIsABackslashAndEightOneSixtyIsFullwidthTilde) {
  EXPECT_EQ(Cp932ToUtf8("\x5c"), "\\");
  EXPECT_EQ(Cp932ToUtf8("\x81\x60"), "\xef\xbd\x9e");  // U+FF5E
  // 0x5C as the second byte of a double-byte character is part of it, not a separator.
  EXPECT_EQ(Cp932ToUtf8("\x83\x5c"), "ソ");
  EXPECT_EQ(Utf8ToCp932("ソ"), "\x83\x5c");
}

TEST(Cp932, CharactersWithoutAFormAreErrors) {
  const char* unmappable[] = {
      "\xe3\x80\x9c",       // U+301C wave dash (Windows maps only U+FF5E)
      "a\xf0\x9f\x98\x80",  // an emoji
      "\xe2\x82\xac",       // euro sign
      "\xc3\xa9",           // e acute
  };
  for (const char* s : unmappable) {
    SCOPED_TRACE(s);
    EXPECT_THROW(Utf8ToCp932(s), EncodingError);
    EXPECT_FALSE(RoundTripsCp932(s));
  }
  EXPECT_THROW(Utf8ToCp932("\xff\xfe"), EncodingError);  // not UTF-8
}

TEST(Cp932, BytesThatDoNotDecodeAreErrors) {
  const std::string invalid[] = {
      std::string("\x83", 1),        // lead byte at the end
      std::string("\x83\x20", 2),    // lead byte with an invalid trail byte
      std::string("ab\x81\x7f", 4),  // 0x7F is never a trail byte
      std::string("\xa0", 1),        // unassigned single byte
      std::string("\xfd", 1),
  };
  for (const std::string& s : invalid) {
    SCOPED_TRACE(Hex(s));
    EXPECT_THROW(Cp932ToUtf8(s), EncodingError);
  }
}

// The failures' texts reach the user in the messages of the files they stop.
TEST(Cp932, FailuresAreReportedInJapanese) {
  const auto what = [](auto convert) {
    try {
      convert();
    } catch (const EncodingError& e) {
      return std::string(e.what());
    }
    return std::string("no error");
  };
  EXPECT_EQ(what([] { Utf8ToCp932("\xe3\x80\x9c"); }), "Shift_JIS（CP932）で表せない文字があります");
  EXPECT_EQ(what([] { Utf8ToCp932("\xff\xfe"); }), "UTF-8 の文字として正しくないバイトがあります");
  EXPECT_EQ(what([] { Cp932ToUtf8(std::string("\x83", 1)); }),
            "Shift_JIS（CP932）の文字として読めないバイトがあります");
}

TEST(Cp932, AsciiPassesUnchanged) {
  const std::string ascii = "\"ID\",\"X\",\"Y\"\r\n1,2.5,#TRUE#\r\n";
  EXPECT_EQ(Utf8ToCp932(ascii), ascii);
  EXPECT_EQ(Cp932ToUtf8(ascii), ascii);
  EXPECT_EQ(Cp932ToUtf8(""), "");
}

}  // namespace
}  // namespace platform
