/*
 * Tests of the store's data files: each file code written and read back byte for byte, the header
 * rows, the number text the writer makes and the number forms the reader takes, the row-count
 * rule, the status file's folders and name checks, and how reads and writes fail. It also covers
 * loading several table files at once or one large file in parts, and where pictures are looked
 * for. The helpers in the anonymous namespace build the expected header bytes on their own, so a
 * header the store writes wrongly cannot also make the expectation wrong. SmallDataSet, WriteAll
 * and TempDir give a small written state in a throwaway folder, and LoadAll reads such a state
 * back into a fresh DataStore.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <bit>
#include <cmath>
#include <random>

#include "common/number.h"
#include "common/vb.h"

#include "store/csv_common.h"
#include "store/csv_reader.h"
#include "store/csv_writer.h"
#include "store/data_files.h"
#include "store/data_store.h"
#include "store/network_files.h"
#include "store/table_files.h"
#include "store_test_util.h"
#include "tests/support/store_fixture.h"

namespace fs = std::filesystem;
using namespace store;
using namespace store_test;
using store_fixture::kAllCodes;
using store_fixture::SmallDataSet;
using store_fixture::TempDir;
using store_fixture::WriteAll;

namespace {

// Builds the header cells of the polygon files: a count cell, 25 X/Y pairs, then one more cell
// that the rows fill with the quoted class, 52 cells in all; with block set, one cell goes in
// front and one at the end, 54 cells.
std::vector<std::string> PolygonCells(bool block) {
  std::vector<std::string> cells;
  if (block) cells.push_back("建物番号");
  cells.push_back("頂点数");
  // Vertex v adds its X cell then its Y cell, so the order is X1, Y1, X2, Y2 up to X25, Y25, the
  // order in which the rows write coordinates.
  for (int v = 1; v <= 25; ++v) {
    cells.push_back("X" + std::to_string(v) + "座標");
    cells.push_back("Y" + std::to_string(v) + "座標");
  }
  cells.push_back("属性");
  if (block) cells.push_back("面積");
  return cells;
}

// Quotes every cell and joins them with commas, so cells a and b become "a","b"; the whole line
// then goes through Sjis and gets CR LF, the form every data file's first line takes.
std::string HeaderOf(const std::vector<std::string>& cells) {
  std::string line;
  // Each appended cell is at least its two quote characters, so line is empty only before the
  // first cell and commas fall between cells only.
  for (const auto& c : cells) line += (line.empty() ? "" : ",") + ("\"" + c + "\"");
  return Sjis(line) + "\r\n";
}

// The header rows exactly as the files carry them, written out independently of the store.
std::string GoldenHeader(int code) {
  // Codes with no case here, 9 and 10 among them, fall through to an empty string, which any
  // file's first zero bytes match.
  switch (code) {
    case 0:
      return HeaderBytes({"データ名", "状態名", "画像タイプ", "終了Form番号", "最大Form番号", "1メートルピクセル数"});
    case 1:
      return HeaderBytes({"メッシュ列数(→方向)", "メッシュ行数(↓方向)", "メッシュ幅"});
    case 2:
    // Codes 2 and 7 share the polygon form without the extra cells; code 3 takes the form with
    // them.
    case 7:
      return HeaderOf(PolygonCells(false));
    case 3:
      return HeaderOf(PolygonCells(true));
    case 4:
      return HeaderBytes({"属性", "建蔽率", "A:裸木造率", "B:防火木造率", "C:耐火造率", "A+B+C=1 or 0"});
    case 5: {
      std::vector<std::string> cells{"データ作成時のチェック用変数"};
      for (int k = 1; k <= 10; ++k) cells.push_back("メッシュ上のブロック番号" + std::to_string(k));
      return HeaderOf(cells);
    }
    case 6: {
      std::vector<std::string> cells{"グループ番号", "データ作成時のチェック用変数"};
      for (int k = 1; k <= 4; ++k) cells.push_back("建物炎上表示に影響するブロック番号" + std::to_string(k));
      return HeaderOf(cells);
    }
    case 8:
      return HeaderBytes({"植樹番号", "防護メッシュK", "防護メッシュL", "火元メッシュI", "火元メッシュJ",
                          "防護建物までの距離", "植樹高さ", "植樹幅", "遮蔽率"});
    case 11:
      return HeaderBytes({"X座標", "Y座標", "領域外接続", "避難接続"});
    case 12:
      return HeaderBytes({"始点交差点番号", "終点交差点番号"});
    case 13:
      return HeaderBytes({"建物番号", "X座標", "Y座標", "接続道路番号", "接続交差点番号"});
  }
  return {};
}

// Returns n copies of ",0"; the expected building rows use it for the unused coordinate cells, 44
// after three vertices (50 minus 6 coordinates) and 40 after five.
std::string Zeros(int n) {
  std::string s;
  for (int k = 0; k < n; ++k) s += ",0";
  return s;
}

// Loads every file of a written state folder into a fresh store.
DataStore LoadAll(const fs::path& statusFile) {
  // Only StatusFilePath is set, so the names, the folders and every count come from what the loads
  // themselves read and count.
  DataStore r;
  r.StatusFilePath = statusFile;
  for (int code : kAllCodes) LoadDataFile(r, common::ToDataFileCode(code));
  return r;
}

}  // namespace

TEST(DataFiles, EveryCodeRoundTripsByteForByteWithExactHeadersAndRows) {
  // a holds the first write; b takes the rewrite of what was read, so the two byte images can be
  // compared without one overwriting the other.
  TempDir a, b;
  DataStore s = SmallDataSet(a.Path());
  WriteAll(s);

  // Differences returns an empty string when the two stores agree, so the read must rebuild every
  // field the write put out.
  DataStore r = LoadAll(s.StatusFilePath);
  EXPECT_EQ(Differences(s, r), "");

  // The rewrite goes into a state folder under b with the same data and state names, and the
  // status file path moves with it so the status file is written there too.
  r.StateFolder = StateFolderPath(b.Path(), "Sample", "初期状態");
  r.StatusFilePath = r.StateFolder / "データ作成状況.csv";
  WriteAll(r);
  for (int code : kAllCodes) {
    // first is the original write; the loop demands the second write equal it byte for byte and
    // begin with the independently built header.
    const std::string first = Get(DataFilePath(s.StateFolder, common::ToDataFileCode(code)));
    EXPECT_EQ(first, Get(DataFilePath(r.StateFolder, common::ToDataFileCode(code)))) << "code " << code;
    const std::string header = GoldenHeader(code);
    EXPECT_EQ(first.substr(0, header.size()), header) << "code " << code;
    // CR LF after every line, the last one included, and no lone LF or CR.
    std::size_t lf = 0, crlf = 0, cr = 0;
    // Each CR and each LF is counted, and each position where CR LF starts; at the last index
    // compare sees one byte and so never matches there.
    for (std::size_t i = 0; i < first.size(); ++i) {
      if (first[i] == '\n') ++lf;
      if (first[i] == '\r') ++cr;
      if (first.compare(i, 2, "\r\n") == 0) ++crlf;
    }
    // lf == crlf and cr == crlf hold only if every CR is followed by LF and every LF follows a CR;
    // ends_with adds that the last line is closed too.
    EXPECT_TRUE(lf == crlf && cr == crlf && first.ends_with("\r\n")) << "code " << code;
  }

  // Data rows as the number and text forms make them.
  auto body = [&](int code) {
    // Strips the golden header, which the loop above has already matched, leaving just the data
    // rows.
    return Get(DataFilePath(s.StateFolder, common::ToDataFileCode(code))).substr(GoldenHeader(code).size());
  };
  // The status row: the two names and the image type quoted, then three bare numbers.
  EXPECT_EQ(body(0), Sjis("\"Sample\",\"初期状態\",\".jpg\",4,5,2\r\n"));
  // The mesh layout in the order columns, rows, width: 3, 2 and 10.
  EXPECT_EQ(body(1), "3,2,10\r\n");
  const std::string buildings = body(2);
  // A 3-vertex building row: count 3, six coordinates, 44 zeros for the unused pairs, then its
  // quoted class; the CR LF in front proves it starts a line.
  EXPECT_NE(buildings.find("\r\n3,22,3,38.125,10,22,18" + Zeros(44) + ",\"B\"\r\n"), std::string::npos);
  // 55.3333333333333 shows the cut to 15 significant digits, while 38.0000001 needs only 9 and is
  // kept whole.
  EXPECT_NE(buildings.find("5,42,22,55.3333333333333,22,58,30,50,38.0000001,42,30" + Zeros(40) + ",\"L\"\r\n"),
            std::string::npos);
  // Mesh property rows: the quoted class then four numbers; 0.9 and 0 carry no padding zeros.
  EXPECT_EQ(body(4).substr(0, 45), "\"A\",0.1234,0.9,0.1,0\r\n\"N\",0,0,0,0\r\n\"E\",0.45,0");
  // The check column is written #FALSE#, then ten block numbers; 28 characters reach the row's CR.
  EXPECT_EQ(body(5).substr(0, 28), "#FALSE#,1,0,0,0,0,0,0,0,0,0\r");
  EXPECT_EQ(body(6).substr(0, Sjis("1,\"なし\",1,0,0,0\r\n").size()), Sjis("1,\"なし\",1,0,0,0\r\n"));
  // The last tree-position row ends with a ninth value, 29, so the nine-column form is written.
  EXPECT_TRUE(body(8).ends_with("2,3,2,3,2,1,6,10,29\r\n"));
  // Intersection rows: X, Y, then the two flags as #TRUE# or #FALSE#; 30.5 keeps its fraction and
  // 60 shows none.
  EXPECT_EQ(body(11),
            "0,20,#TRUE#,#FALSE#\r\n30.5,20,#FALSE#,#FALSE#\r\n60,20,#TRUE#,#FALSE#\r\n10,20,#TRUE#,#TRUE#\r\n");
  EXPECT_EQ(body(12), "1,2\r\n2,3\r\n");
  EXPECT_EQ(body(13), "1,10.25,10,1,4\r\n");
}

TEST(DataFiles, DoublesUseFifteenDigitsPeriodAndNoTrailingZeros) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {{2, "2"},
               {120, "120"},
               {2.5, "2.5"},
               {-0.5, "-0.5"},
               {0.1 + 0.2, "0.3"},
               {1.0 / 3, "0.333333333333333"},
               {123456789012345, "123456789012345"},
               {1e15, "1E+15"},
               {-2.5e21, "-2.5E+21"},
               {0.00001, "0.00001"},
               {0.0000015, "1.5E-06"},
               {-0.0, "0"},
               {88.000000000000014, "88"}};
  // FormatDouble keeps 15 significant digits: 1/3 gives fifteen 3s and 88.000000000000014 rounds
  // to 88. Magnitudes from 1E+15 up and below 0.00001 take the exponent form with a sign and, in
  // these cases, two exponent digits (1.5E-06), and negative zero writes as 0.
  for (const auto& c : cases) EXPECT_EQ(FormatDouble(c.value), c.text) << c.value;
}

TEST(DataFiles, EveryNumberFormReadsBackToTheSameDouble) {
  TempDir dir;
  const fs::path folder = dir.Path();
  // Spellings of 0.5 the reader must take: no leading digit, a plus sign, an exponent in either
  // letter case, and a mantissa scaled by its exponent; 1E-400 lies below the smallest double and
  // reads as 0.
  const char* forms[] = {"0.5", ".5", "+.5", "5E-1", "5e-1", "0.05E+1", "-0.5", "-.5", "1E-300", "1E-400"};
  const double expected[] = {0.5, 0.5, 0.5, 0.5, 0.5, 0.5, -0.5, -0.5, 1e-300, 0};
  std::string file = GoldenHeader(11);
  // Each form goes into the X column of an intersection row with Y 1 and both flags false, so only
  // the number parse varies between rows.
  for (const char* f : forms) file += std::string(f) + ",1,#FALSE#,#FALSE#\r\n";
  Put(DataFilePath(folder, common::DataFileCode::File_Intersections), file);
  // The count 10 names the rows to read; the table is indexed from 1, hence k + 1 below.
  auto nodes = ReadIntersectionFile(folder, 10);
  for (int k = 0; k < 10; ++k) EXPECT_EQ(nodes[k + 1].X, expected[k]) << forms[k];
}

// The reader's shortcut for numbers in the written form gives the bits the
// general parse gives, and leaves every other form to it.
TEST(DataFiles, ThePlainDecimalShortcutAgreesWithTheGeneralParseBitForBit) {
  // Plain decimals with and without sign, long and over-long digit runs, and texts the shortcut
  // must leave to the general parse.
  std::vector<std::string> texts = {"0",
                                    "-0",
                                    "7",
                                    "-0.0",
                                    "12.5",
                                    "0.1",
                                    "0.3",
                                    "2.675",
                                    "-1234.5678",
                                    "999999999999999",
                                    "0.000000000000000000001",
                                    "9007199254740993",
                                    "123456789012.3456",
                                    "0.1000000000000000055511151231257827",
                                    "1.7976931348623157",
                                    "00012.50",
                                    "5.",
                                    ".5",
                                    "+5",
                                    "1E5",
                                    "-",
                                    "",
                                    "1.2.3",
                                    "1,5",
                                    " 5",
                                    "0x10",
                                    "-.5"};
  // A fixed seed makes every run check the same 40000 random texts on top of the listed ones.
  std::mt19937_64 rng(11);
  for (int k = 0; k < 20000; ++k) {
    // Random digit strings of 1 to 18 digits with the point anywhere, and
    // 15-digit forms of random doubles as the writer makes them.
    std::string digits = std::to_string(rng() % 1000000000000000000ULL);
    const std::size_t point = rng() % (digits.size() + 1);
    // A point drawn at 0 or after the last digit is not inserted, so whole numbers are drawn too.
    if (point > 0 && point < digits.size()) digits.insert(point, ".");
    texts.push_back((rng() % 2 ? "-" : "") + digits);
    // rng() >> 11 keeps 53 bits, a full double mantissa, and ldexp scales it by 2 to a power from
    // 0 down to -69, so FormatDouble meets long fractions.
    const double x = std::ldexp(static_cast<double>(rng() >> 11), -static_cast<int>(rng() % 70));
    texts.push_back(FormatDouble(x));
  }
  for (const std::string& t : texts) {
    const std::optional<double> fast = csv::Reader::PlainDecimal(t);
    // A text the shortcut declines is left to the general parse and needs no check here.
    if (!fast) continue;
    const std::optional<double> general = common::ParseNumber(t);
    ASSERT_TRUE(general) << t;
    // Comparing bits rather than values also holds the sign of zero: "-0" must give the same
    // signed zero the general parse gives.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(*fast), std::bit_cast<std::uint64_t>(*general)) << t;
  }
  // Texts the shortcut must decline: a point at either end, a plus sign, an exponent, no digits,
  // two points, "-.5", and the 16-digit "9007199254740993".
  for (const char* other : {"5.", ".5", "+5", "1E5", "-", "", "1.2.3", "-.5", "9007199254740993"})
    EXPECT_FALSE(csv::Reader::PlainDecimal(other)) << other;
  // A text it does take yields the value itself, not just agreement with the general parse on an
  // empty result.
  EXPECT_EQ(csv::Reader::PlainDecimal("0.1"), 0.1);
}

// The writer's shortcut through the shortest text writes what the general
// formatting writes, around the bounds of the plain form and the 15th digit too.
TEST(DataFiles, TheWritersNumberShortcutAgreesWithTheGeneralFormatting) {
  // The bounds where the plain form gives way to the exponent form (1e-5 and 1e15, each with its
  // next smaller double), values whose 16th digit decides the rounding, and doubles whose shortest
  // text differs from their 15-digit text.
  std::vector<double> values = {1e-5,
                                std::nextafter(1e-5, 0.0),
                                1e15,
                                std::nextafter(1e15, 0.0),
                                999999999999999.5,
                                0.1,
                                0.1 + 0.2,
                                1.0 / 3,
                                2.675,
                                123456789012345.6,
                                1e-20,
                                5e300,
                                -7.25,
                                0.30000000000000004,
                                99999999999999.99};
  // Roundings that carry, and ties at the 16th digit.
  for (double x : {std::nextafter(1.0, 0.0), std::nextafter(10.0, 0.0), 999999999999999.9, 123456789012345.5,
                   0.1234567890123455, 2.0000000000000004})
    values.push_back(x);
  // Fixed seed again; four draws per pass give 80000 random values, each checked with its
  // negation.
  std::mt19937_64 rng(5);
  for (int k = 0; k < 20000; ++k) {
    // Coordinates cut at a fraction of a pixel, whole and decimal values, and
    // doubles of any exponent.
    values.push_back(static_cast<double>(rng() % 12000) + static_cast<double>(rng() % 1000000) / 999983.0);
    // Integers from -10^15 up to just under 10^15, around the point where the exponent form
    // starts.
    values.push_back(static_cast<double>(static_cast<std::int64_t>(rng() % 2000000000000000ULL) - 1000000000000000LL));
    // Up to eight digits divided by a power of ten from 10^0 to 10^19, reaching well below 1e-5.
    values.push_back(static_cast<double>(rng() % 100000000) / std::pow(10.0, static_cast<double>(rng() % 20)));
    // A 53-bit mantissa times 2 to a power from -120 to 19.
    values.push_back(std::ldexp(static_cast<double>(rng() >> 11), static_cast<int>(rng() % 140) - 120));
  }
  for (double v : values) {
    for (double x : {v, -v}) {
      // Zero is skipped, so AppendNumber is held to FormatNumber on nonzero values only.
      if (x == 0) continue;
      std::string fast;
      csv::AppendNumber(fast, x);
      // On a mismatch the bit pattern is printed, which names the double exactly.
      EXPECT_EQ(fast, common::FormatNumber(x)) << std::bit_cast<std::uint64_t>(x);
    }
  }
}

TEST(DataFiles, IntegerColumnsTakeEveryNumberFormRoundedHalfToEven) {
  // The tree number of "植樹＿位置.csv" against 12 tree polygons.
  TempDir dir;
  // Each text with the integer it must become: ties go to the even neighbour (1.5 to 2, 2.5 to 2,
  // 3.5 to 4, 4.5E0 to 4), and signs, exponents, a bare leading point, surrounding spaces and
  // leading zeros are all taken.
  struct Case {
    const char* text;
    std::int32_t value;
  } cases[] = {{"1.5", 2},  {"2.5", 2}, {"3.5", 4}, {"2.4999", 2}, {"+3", 3},
               {"1E1", 10}, {".6", 1},  {" 7 ", 7}, {"4.5E0", 4},  {"0012", 12}};
  // Only the tree number varies; the other columns are fixed values, with 100 in the last.
  auto row = [](const std::string& tree) { return tree + ",1,1,1,1,1,0,1,100\r\n"; };
  std::string file = GoldenHeader(8);
  for (const auto& c : cases) file += row(c.text);
  Put(DataFilePath(dir.Path(), common::DataFileCode::File_TreePositions), file);
  common::DistrictTables t;
  // TreeCount bounds the tree numbers a row may name; the largest expected value here is 12, which
  // fits.
  t.TreeCount = 12;
  // The row count the read expects is the number of cases.
  t.TreePositionCount = static_cast<std::int32_t>(std::size(cases));
  ReadTableFile(dir.Path(), common::DataFileCode::File_TreePositions, t, FormatOptions::DataProgram());
  for (std::size_t k = 0; k < std::size(cases); ++k) EXPECT_EQ(t.TreePosTreeNo[k + 1], cases[k].value) << cases[k].text;

  // The range is checked after rounding: 12.5 rounds to 12, 12.6 to 13, beyond the 12 tree polygons.
  t.TreePositionCount = 1;
  // The file is rewritten with a single row each time, matching TreePositionCount 1.
  Put(DataFilePath(dir.Path(), common::DataFileCode::File_TreePositions), GoldenHeader(8) + row("12.5"));
  ReadTableFile(dir.Path(), common::DataFileCode::File_TreePositions, t, FormatOptions::DataProgram());
  EXPECT_EQ(t.TreePosTreeNo[1], 12);
  Put(DataFilePath(dir.Path(), common::DataFileCode::File_TreePositions), GoldenHeader(8) + row("12.6"));
  // 12.6 rounds to 13, one beyond TreeCount, so the read throws.
  EXPECT_THROW(ReadTableFile(dir.Path(), common::DataFileCode::File_TreePositions, t, FormatOptions::DataProgram()),
               DataFileError);
}

TEST(StatusFile, FoldersAreTheComponentsOfThePathAndMustBearTheStoredNames) {
  struct Case {
    const char* path;
    const char* dataName;
    const char* stateName;
    const char* base;
    const char* state;
  } cases[] = {
      {"/Data/Sample/初期状態/データ作成状況.csv", "Sample", "初期状態", "/Data", "/Data/Sample/初期状態"},
      {"//Sample/初期状態/データ作成状況.csv", "Sample", "初期状態", "", "/Sample/初期状態"},
      {"/Sample/初期状態/データ作成状況.csv", "Sample", "初期状態", "", "/Sample/初期状態"},
      {"/Data/./Sample//初期状態/./データ作成状況.csv", "Sample", "初期状態", "/Data", "/Data/Sample/初期状態"},
      {"Sample/初期状態/データ作成状況.csv", "Sample", "初期状態", ".", "./Sample/初期状態"},
      {"../x/Sample/初期状態/データ作成状況.csv", "Sample", "初期状態", "../x", "../x/Sample/初期状態"},
      {"/home/利用者/データ/街区/変更1/データ作成状況.csv", "街区", "変更1", "/home/利用者/データ",
       "/home/利用者/データ/街区/変更1"},
      // A copy in a folder whose name is as long as another's in characters.
      {"/tmp/Copy/Town/初期状態/データ作成状況.csv", "Town", "初期状態", "/tmp/Copy", "/tmp/Copy/Town/初期状態"},
  };
  for (const auto& c : cases) {
    // The state folder is the file's parent with "." and doubled slashes dropped; the base folder
    // is what lies above the data-name and state-name folders, "." for a relative path and empty
    // for one just under the root.
    StatusFolders f = DeriveFolders(c.path, c.dataName, c.stateName);
    EXPECT_EQ(f.BaseFolder, fs::path(c.base)) << c.path;
    EXPECT_EQ(f.StateFolder, fs::path(c.state)) << c.path;
  }
  // Folders of other names (a copied or renamed data set, a stored state name
  // one character longer than its folder's) or too few folders: refused with
  // both names, never cut out of the path by a count of characters.
  const struct {
    const char* path;
    const char* dataName;
    const char* stateName;
    const char* folders;
  } refused[] = {
      {"/tmp/Copy/初期状態/データ作成状況.csv", "Sample", "初期状態", "「Copy/初期状態」"},
      {"/tmp/LongerCopy/初期状態/データ作成状況.csv", "Sample", "初期状態", "「LongerCopy/初期状態」"},
      {"/Data/Sample/耐火化/データ作成状況.csv", "Sample", "初期状態", "「Sample/耐火化」"},
      {"/a/データ作成状況.csv", "Sample", "初期状態", "（データ名と状態名の2つのフォルダの中にありません）"},
  };
  for (const auto& c : refused) {
    try {
      // A path that is taken is a failure; a refusal must name both stored names and either the
      // two folders found, in brackets, or the note for too few folders.
      DeriveFolders(c.path, c.dataName, c.stateName);
      ADD_FAILURE() << "taken: " << c.path;
    } catch (const DataFileError& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find(std::string("データ名「") + c.dataName + "」・状態名「" + c.stateName + "」"),
                std::string::npos)
          << message;
      EXPECT_NE(message.find(c.folders), std::string::npos) << message;
    }
  }
}

TEST(StatusFile, ReadSetsFieldsAndFoldersEmptyImageTypeIsTwoQuotesAndTwoWritesLeaveTwoLines) {
  TempDir dir;
  DataStore s;
  s.StateFolder = StateFolderPath(dir.Path(), "街区", "初期状態");
  fs::create_directories(s.StateFolder);
  s.StatusFilePath = s.StateFolder / "データ作成状況.csv";
  s.DataName = "街区";
  s.StateName = "初期状態";
  s.CurrentStep = 2;
  s.FurthestStep = 2;
  // Two writes in a row; the bytes after them hold one header and one row, so a write replaces the
  // file rather than appending.
  WriteDataFile(s, common::DataFileCode::File_Status);
  WriteDataFile(s, common::DataFileCode::File_Status);
  const std::string bytes = Get(s.StatusFilePath);
  // The empty image type is written as two quotes, and the last field, left at its default in s,
  // comes out 0.
  EXPECT_EQ(bytes, GoldenHeader(0) + Sjis("\"街区\",\"初期状態\",\"\",2,2,0\r\n"));
  EXPECT_EQ(DataRowCount(s.StatusFilePath), 1);

  DataStore r;
  // r gets only the status file path; the read fills the names, image type and step from the row
  // and derives both folders from the path.
  r.StatusFilePath = s.StatusFilePath;
  ReadDataFile(r, common::DataFileCode::File_Status);
  EXPECT_EQ(r.DataName, "街区");
  EXPECT_EQ(r.ImageType, "");
  EXPECT_EQ(r.CurrentStep, 2);
  EXPECT_EQ(r.BaseFolder, dir.Path());
  EXPECT_EQ(r.StateFolder, s.StateFolder);
}

TEST(StatusFile, NamesThatWouldLeaveTheBaseFolderAreRefusedBothWays) {
  TempDir dir;
  const fs::path file = dir.Path() / "データ作成状況.csv";
  struct Case {
    std::string data, state, image;
  } cases[] = {{"..", "初期状態", ".jpg"},   {".", "初期状態", ".jpg"},         {"a/b", "初期状態", ".jpg"},
               {"a\\b", "初期状態", ".jpg"}, {"Sample", "初\t期", ".jpg"},      {"", "初期状態", ".jpg"},
               {"Sample", "..", ".jpg"},     {"Sample", "初期状態", "/../../x"}};
  // Each case writes one bad row: a data or state name that is a dot folder, holds a separator or
  // a tab, or is empty, or an image type carrying path parts.
  for (const auto& c : cases) {
    Put(file, GoldenHeader(0) + Sjis("\"" + c.data + "\",\"" + c.state + "\",\"" + c.image + "\",4,4,2\r\n"));
    DataStore s;
    s.StatusFilePath = file;
    s.DataName = "unchanged";
    // A refused read must leave the store as it was, checked through the sentinel DataName.
    EXPECT_THROW(ReadDataFile(s, common::DataFileCode::File_Status), DataFileError) << c.data << " " << c.state;
    EXPECT_EQ(s.DataName, "unchanged");

    const std::string before = Get(file);
    // WriteStatusFile must refuse the same names before touching the file, so the bad row the loop
    // put there stays.
    EXPECT_THROW(WriteStatusFile(file, {c.data, c.state, c.image, 4, 4, 2}), DataFileError);
    EXPECT_EQ(Get(file), before);
  }
}

TEST(DataFiles, HeaderOnlyFilesCountZeroReadNothingAndEmptyTablesWriteTheHeaderAlone) {
  TempDir dir;
  DataStore empty;  // counts 0, mesh 0 x 0, tables never sized
  empty.StateFolder = dir.Path();
  // The codes written here leave out 0 and 1, the status file and the mesh layout.
  const int codes[] = {2, 3, 4, 5, 6, 7, 8, 11, 12, 13};
  for (int code : codes) {
    WriteDataFile(empty, common::ToDataFileCode(code));
    // With nothing to write, each file is just its header, and its row count reads as 0.
    EXPECT_EQ(Get(DataFilePath(dir.Path(), common::ToDataFileCode(code))), GoldenHeader(code)) << code;
    EXPECT_EQ(DataRowCount(DataFilePath(dir.Path(), common::ToDataFileCode(code))), 0) << code;
  }
  DataStore r;
  r.StateFolder = dir.Path();
  r.BuildingCount = 5;  // a count the file does not match is not trusted: LoadDataFile counts itself
  for (int code : codes) LoadDataFile(r, common::ToDataFileCode(code));
  EXPECT_EQ(r.BuildingCount, 0);
  // Size 1 is slot 0 alone, the tables being indexed from 1.
  EXPECT_EQ(r.BuildingX.size(), 1u);
  EXPECT_EQ(r.IntersectionCount, 0);
  EXPECT_EQ(r.Intersections.size(), 1u);
}

TEST(DataFiles, RowCountRuleCountsLineEndsNeedsNoWriteAccessAndKeepsAnUnterminatedLastRow) {
  TempDir dir;
  const fs::path file = dir.Path() / "道路.csv";
  // A header alone, with or without its line end, is 0 rows; an unterminated last row counts; LF
  // alone and CR alone each end a line; and a blank line after the last row counts as a row.
  struct Case {
    std::string bytes;
    int rows;
  } cases[] = {{"h\r\n", 0},         {"h", 0},        {"h\r\n1,2\r\n", 1},    {"h\r\n1,2\r\n2,3", 2},
               {"h\n1,2\n2,3\n", 2}, {"h\r1,2\r", 1}, {"h\r\n1,2\r\n\r\n", 2}};
  for (const auto& c : cases) {
    Put(file, c.bytes);
    ::chmod(file.c_str(), 0444);
    EXPECT_EQ(DataRowCount(file), c.rows) << c.bytes;
    ::chmod(file.c_str(), 0644);
  }
  // An empty file has not even a header and is refused, as is a missing one.
  Put(file, "");
  EXPECT_THROW(DataRowCount(file), DataFileError);
  EXPECT_THROW(DataRowCount(dir.Path() / "none.csv"), DataFileError);

  // Files read in several pieces, with every mix of line ends, a CR LF split
  // between two pieces among them: counted as byte by byte.
  auto rows = [](const std::string& bytes) {
    // Counts each CR and each LF as a break, a CR LF pair once.
    std::int64_t breaks = 0;
    for (std::size_t k = 0; k < bytes.size(); ++k)
      if (bytes[k] == '\r' || (bytes[k] == '\n' && (k == 0 || bytes[k - 1] != '\r'))) ++breaks;
    const char last = bytes.back();
    // Equals breaks minus the header's one, plus one for an unterminated last row:
    // "h\r\n1,2\r\n2,3" has 2 breaks and ends in a digit, 2 - 1 + 1 = 2.
    return static_cast<int>(breaks + 1 + (last != '\n' && last != '\r' ? 1 : 0) - 2);
  };
  std::mt19937 rng(3);
  for (int n = 0; n < 40; ++n) {
    // 200000 to 200002 bytes of 'a', comma, CR and LF in random order.
    std::string bytes(200000 + rng() % 3, 'a');
    for (char& c : bytes) c = "a,\r\n"[rng() % 4];
    for (std::size_t at : {std::size_t{65535}, std::size_t{131071}}) {  // where the pieces meet
      // Index 65535 is the last byte of the first 64 KiB and 65536 the first of the next; odd n
      // puts a CR there and even n an LF, and the next byte is LF unless n is a multiple of 3, so
      // some passes split a CR LF across the meeting point.
      bytes[at] = n % 2 ? '\r' : '\n';
      bytes[at + 1] = n % 3 ? '\n' : 'a';
    }
    Put(file, bytes);
    EXPECT_EQ(DataRowCount(file), rows(bytes)) << n;
  }
}

// The table files parsed at once give what reading them one after the other
// gives, and fail as that would: with the first failing file in order, the
// counts of the files before it set and the others as they were.
TEST(DataFiles, TableFilesReadAtOnceEqualThemReadInTurnAndFailAtTheFirstBadOne) {
  TempDir dir;
  DataStore s = SmallDataSet(dir.Path());
  WriteAll(s);
  using common::DataFileCode;
  const DataFileCode codes[] = {DataFileCode::File_MeshLayout,   DataFileCode::File_Buildings,
                                DataFileCode::File_Blocks,       DataFileCode::File_MeshProperties,
                                DataFileCode::File_MeshBlocks,   DataFileCode::File_BlockLinks,
                                DataFileCode::File_TreePolygons, DataFileCode::File_TreePositions};
  const FormatOptions options = FormatOptions::Simulator();
  DataStore inTurn, atOnce;
  // Both stores start with the same three path fields, so any difference comes from the loads.
  for (DataStore* d : {&inTurn, &atOnce}) {
    d->StatusFilePath = s.StatusFilePath;
    d->StateFolder = s.StateFolder;
    d->BaseFolder = s.BaseFolder;
  }
  // One load per file in the listed order, against one call that parses the eight files together.
  for (DataFileCode code : codes) LoadTableFile(s.StateFolder, code, inTurn, options);
  LoadTableFiles(s.StateFolder, codes, atOnce, options);
  EXPECT_EQ(Differences(inTurn, atOnce), "");
  // A nonzero block count shows the comparison ran on filled tables.
  EXPECT_GT(atOnce.BlockCount, 0);

  const fs::path buildings = DataFilePath(s.StateFolder, DataFileCode::File_Buildings);
  const fs::path meshBlocks = DataFilePath(s.StateFolder, DataFileCode::File_MeshBlocks);
  const std::string buildingBytes = Get(buildings);
  struct Case {
    bool badBuildings, noMeshBlocks;
    fs::path named;
  } cases[] = {{true, true, buildings}, {false, true, meshBlocks}, {true, false, buildings}};
  for (const Case& c : cases) {
    // An extra row "x" makes the buildings file fail; each pass first rewrites it from the saved
    // bytes.
    Put(buildings, buildingBytes + (c.badBuildings ? "x\r\n" : ""));
    if (c.noMeshBlocks) fs::remove(meshBlocks);
    DataStore d;
    // Sentinel counts, unlike the small set's, show which counts the failed load set.
    d.BuildingCount = 7;
    d.BlockCount = 9;
    try {
      LoadTableFiles(s.StateFolder, codes, d, options);
      ADD_FAILURE() << "no failure";
    } catch (const DataFileError& e) {
      EXPECT_EQ(e.File(), c.named);
    }
    // A bad buildings file leaves 7 and 9 in place; when only the mesh blocks fail, the buildings
    // and blocks before them in order have set their counts.
    EXPECT_EQ(d.BuildingCount, c.badBuildings ? 7 : s.BuildingCount) << c.named;
    EXPECT_EQ(d.BlockCount, c.badBuildings ? 9 : s.BlockCount) << c.named;
    // Rewrites every file, putting back the removed mesh blocks and the good buildings for the
    // next case.
    WriteAll(s);
  }
}

// Files of some megabytes are parsed in parts at once: they read as written,
// and a bad row anywhere, or a row with a value too many that shifts the rest,
// fails with the line, row and message a reading in order gives.
TEST(DataFiles, LargeOutlineFilesReadInPartsAsInOrderAndFailTheSameWay) {
  TempDir dir;
  DataStore s = SmallDataSet(dir.Path());
  constexpr std::int32_t kRows = 40000;  // some 6 MB of blocks: three parts
  s.SizeBuildings(kRows);
  s.SizeBlocks(kRows);
  for (std::int32_t k = 1; k <= kRows; ++k) {
    const auto slot = static_cast<std::size_t>(k);
    // Every building and block gets five vertices, with the same coordinates in both tables.
    s.BuildingVertexCount[slot] = s.BlockVertexCount[slot] = 5;
    for (int v = 1; v <= 5; ++v) {
      // k % 997 plus multiples of 0.125, and k % 991 plus multiples of 0.5 for Y, are exact in
      // binary and short in text, so equality after the round trip is exact.
      s.BuildingX[slot][static_cast<std::size_t>(v)] = s.BlockX[slot][static_cast<std::size_t>(v)] =
          k % 997 + v * 0.125;
      s.BuildingY[slot][static_cast<std::size_t>(v)] = s.BlockY[slot][static_cast<std::size_t>(v)] = k % 991 + v * 0.5;
    }
    // Odd rows take class A and even rows B; the faults below rely on the chosen rows holding B.
    s.BuildingClass[slot] = s.BlockClass[slot] = k % 2 ? "A" : "B";
    s.BlockBuildingNo[slot] = k;
    s.BlockArea[slot] = k % 200;
  }
  using common::DataFileCode;
  fs::create_directories(s.StateFolder);
  WriteDataFile(s, DataFileCode::File_Buildings);
  WriteDataFile(s, DataFileCode::File_Blocks);
  const fs::path blocks = DataFilePath(s.StateFolder, DataFileCode::File_Blocks);
  // Makes sure the file really is large enough to be parsed in parts.
  ASSERT_GT(fs::file_size(blocks), 6u << 20);
  // Buildings first, then blocks, each counted by LoadDataFile.
  const auto read = [&] {
    DataStore r;
    r.StateFolder = s.StateFolder;
    LoadDataFile(r, DataFileCode::File_Buildings);
    LoadDataFile(r, DataFileCode::File_Blocks);
    return r;
  };
  const DataStore r = read();
  EXPECT_EQ(r.BuildingCount, kRows);
  EXPECT_TRUE(r.BuildingX == s.BuildingX && r.BuildingY == s.BuildingY && r.BuildingClass == s.BuildingClass);
  EXPECT_TRUE(r.BlockX == s.BlockX && r.BlockY == s.BlockY && r.BlockClass == s.BlockClass &&
              r.BlockBuildingNo == s.BlockBuildingNo && r.BlockArea == s.BlockArea && r.BlockCount == kRows);

  // Each fault put into the row given, in the last part or the first.
  const std::string bytes = Get(blocks);
  const auto rowStart = [&](std::int32_t row) {
    std::size_t at = 0;
    for (std::int32_t line = 0; line < row; ++line) at = bytes.find('\n', at) + 1;
    return at;
  };
  // Row kRows - 10, even and so of class B, gets class Q; lines count from 1 with the header, so
  // the failure is on line kRows - 9 and data row kRows - 10. An extra value after row 100's class
  // shifts everything after it, so only the message is checked there.
  struct Case {
    std::int32_t row;
    std::string from, to;  // the row's first "from" becomes "to"
    std::int64_t line;     // where the failure is reported (0: not checked)
    std::int32_t failRow;
    std::string problem;
  } cases[] = {
      {kRows - 10, ",\"B\",", ",\"Q\",", kRows - 9, kRows - 10, "属性「Q」"},
      {100, ",\"B\",", ",\"B\",0,", 0, 0, "値が多すぎます"},
  };
  for (const Case& c : cases) {
    std::string bad = bytes;
    // find from the row's start takes that row's first match, as every row holds its class.
    const std::size_t at = bad.find(c.from, rowStart(c.row));
    bad.replace(at, c.from.size(), c.to);
    Put(blocks, bad);
    try {
      read();
      ADD_FAILURE() << c.to;
    } catch (const DataFileError& e) {
      // Problem() holds the message text, checked for the expected fragment.
      EXPECT_NE(e.Problem().find(c.problem), std::string::npos) << e.Problem();
      if (c.line > 0) {
        EXPECT_EQ(e.Line(), c.line);
        EXPECT_EQ(e.Row(), c.failRow);
      }
    }
  }
}

// The row count and the reading take their bytes from one read of the file:
// a file changed between the two cannot give a count that its rows do not fill.
TEST(DataFiles, TheRowCountAndTheReadingShareOneReadOfTheFile) {
  TempDir dir;
  DataStore s = SmallDataSet(dir.Path());
  WriteAll(s);
  const fs::path file = DataFilePath(s.StateFolder, common::DataFileCode::File_Roads);
  std::int32_t count = 0;
  // ReadWithRowCount reads the file, counts its rows into count, and passes the bytes it read to
  // the callback.
  ReadWithRowCount(file, count, [&](csv::HeldBytes held) {
    fs::remove(file);  // the reading cannot read the file again
    ASSERT_TRUE(held);
    // The reader is built over the held bytes, not the path, so the file's removal does not stop
    // it.
    csv::Reader r(file, common::DataFileCode::File_Roads, std::move(held));
    r.ExpectHeader();
    // The first data row of the roads file starts with 1.
    EXPECT_EQ(r.Int32(), 1);
  });
  // Checked after the callback, when the file is already gone.
  EXPECT_EQ(count, s.RoadCount);
  EXPECT_THROW(csv::Reader(file, common::DataFileCode::File_Roads), DataFileError);  // nothing held: the file
}

TEST(DataFiles, AMissingFinalLineEndStillReadsTheLastRowAndAShorterCountIsRefused) {
  TempDir dir;
  DataStore s = SmallDataSet(dir.Path());
  WriteAll(s);
  const fs::path file = DataFilePath(s.StateFolder, common::DataFileCode::File_Roads);
  // Two road rows, the last one without CR LF.
  Put(file, GoldenHeader(12) + "1,2\r\n2,3");
  DataStore r;
  r.StateFolder = s.StateFolder;
  // LoadDataFile counts the rows itself, here 2, the unterminated row included.
  LoadDataFile(r, common::DataFileCode::File_Roads);
  EXPECT_EQ(r.RoadCount, 2);
  EXPECT_EQ(r.Roads[2].EndNode, 3);

  r.RoadCount = 1;  // the old rule's count: one row fewer than the file holds
  const DataStore before = r;
  // ReadDataFile reads with the store's count, and a count below the file's rows is refused rather
  // than reading part of the file.
  EXPECT_THROW(ReadDataFile(r, common::DataFileCode::File_Roads), DataFileError);
  // The refused read leaves every field as it was.
  EXPECT_EQ(Differences(before, r), "");
}

TEST(DataFiles, ARowSplitOverTwoLinesReadsLikeOneLine) {
  TempDir dir;
  // The layout's three values come over two lines: 52 and 38 on one, 10 on the next.
  Put(DataFilePath(dir.Path(), common::DataFileCode::File_MeshLayout), GoldenHeader(1) + "52,38\r\n10\r\n");
  Put(DataFilePath(dir.Path(), common::DataFileCode::File_Intersections),
      GoldenHeader(11) + "120.5,88\r\n#FALSE#,#TRUE#\r\n1,2,#TRUE#\r\n#FALSE#\r\n");
  DataStore s;
  s.StateFolder = dir.Path();
  ReadDataFile(s, common::DataFileCode::File_MeshLayout);
  EXPECT_EQ(s.MeshColumns, 52);
  EXPECT_EQ(s.MeshRows, 38);
  EXPECT_EQ(s.MeshWidth, 10);
  // ReadDataFile takes the row count from the store, so it is set first.
  s.IntersectionCount = 2;
  ReadDataFile(s, common::DataFileCode::File_Intersections);
  EXPECT_EQ(s.Intersections[1].X, 120.5);
  EXPECT_EQ(s.Intersections[1].EvacueeConnection, kTrue);
  // The flags go in order into OutsideConnection, then EvacueeConnection.
  EXPECT_EQ(s.Intersections[2].OutsideConnection, kTrue);
  EXPECT_EQ(s.Intersections[2].EvacueeConnection, kFalse);
}

TEST(DataFiles, TreePositionsReadTheOldEightColumnFormAndTheHeaderVariant) {
  TempDir dir;
  const fs::path file = DataFilePath(dir.Path(), common::DataFileCode::File_TreePositions);
  DataStore s;
  s.StateFolder = dir.Path();
  // Two rows are expected in each form below.
  s.TreePositionCount = 2;

  // The eight-column form has no ninth value; its rows read with 100 there, and slot 0 stays 0.
  Put(file, HeaderBytes({"植樹番号", "防護メッシュK", "防護メッシュL", "火元メッシュI", "火元メッシュJ",
                         "防護建物までの距離", "植樹高さ", "植樹幅"}) +
                "1,2,3,4,5,1.5,3,10\r\n2,1,1,1,1,1,6,10\r\n");
  ReadDataFile(s, common::DataFileCode::File_TreePositions);
  EXPECT_EQ(s.TreePosShieldRate, (common::Table<std::int16_t>{0, 100, 100}));
  EXPECT_EQ(s.TreePosJ[1], 5);
  EXPECT_EQ(s.TreePosDistance[1], 1.5);

  // A nine-column header with other names in the second and third cells is read by position: each
  // row's second and third values land in TreePosK and TreePosL.
  Put(file, HeaderBytes({"植樹番号", "防護する建物番号", "火元の建物番号", "火元メッシュI", "火元メッシュJ",
                         "防護建物までの距離", "植樹高さ", "植樹幅", "遮蔽率"}) +
                "1,2,3,4,5,1.5,3,10,80\r\n2,1,1,1,1,1,6,10,29\r\n");
  ReadDataFile(s, common::DataFileCode::File_TreePositions);
  EXPECT_EQ(s.TreePosShieldRate, (common::Table<std::int16_t>{0, 80, 29}));
  EXPECT_EQ(s.TreePosK[1], 2);
  EXPECT_EQ(s.TreePosL[1], 3);

  // Anything after the last quote makes it the nine-column form.
  Put(file, Sjis("\"植樹番号\",\"植樹幅\" \r\n") + "1,2,3,4,5,1.5,3,10,70\r\n2,1,1,1,1,1,6,10,60\r\n");
  ReadDataFile(s, common::DataFileCode::File_TreePositions);
  EXPECT_EQ(s.TreePosShieldRate, (common::Table<std::int16_t>{0, 70, 60}));

  WriteDataFile(s, common::DataFileCode::File_TreePositions);  // always nine columns
  // The written header is the current nine-column one, whatever form was read.
  EXPECT_EQ(Get(file).substr(0, GoldenHeader(8).size()), GoldenHeader(8));
}

TEST(DataFiles, TreePolygonsReadEveryClassTheProgramsWrite) {
  // "Z1" and "Z2" from the tree step; "N" from the simulator's data-change
  // window for a polygon no longer used, which keeps its place in the file.
  for (const char* cls : {"Z1", "Z2", "N"}) {
    // SCOPED_TRACE names the class in any failure from this pass; each class gets its own folder.
    SCOPED_TRACE(cls);
    TempDir dir;
    DataStore s = SmallDataSet(dir.Path());
    s.TreeClass[1] = cls;
    WriteAll(s);
    DataStore r = LoadAll(s.StatusFilePath);
    EXPECT_EQ(r.TreeClass[1], cls);
    // A TreeCount equal to the written one shows no polygon was dropped on reading.
    EXPECT_EQ(r.TreeCount, s.TreeCount);
  }
}

TEST(DataFiles, BooleanSpellingsReadAlike) {
  // True reads as -1 and false as 0 in every spelling listed: with or without the # marks, quoted,
  // in several letter cases, and with spaces around.
  struct Case {
    const char* text;
    std::int16_t value;
  } cases[] = {{"#TRUE#", -1},   {"#FALSE#", 0}, {"True", -1}, {"False", 0},     {"\"True\"", -1},
               {"\"False\"", 0}, {"TRUE", -1},   {"false", 0}, {" #TRUE# ", -1}, {"\"#FALSE#\"", 0}};
  TempDir dir;
  std::string file = GoldenHeader(11);
  // Each spelling goes into both flag columns of a row at 1,1.
  for (const auto& c : cases) file += std::string("1,1,") + c.text + "," + c.text + "\r\n";
  Put(DataFilePath(dir.Path(), common::DataFileCode::File_Intersections), file);
  auto nodes = ReadIntersectionFile(dir.Path(), static_cast<std::int32_t>(std::size(cases)));
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    EXPECT_EQ(nodes[k + 1].OutsideConnection, cases[k].value) << cases[k].text;
    EXPECT_EQ(nodes[k + 1].EvacueeConnection, cases[k].value) << cases[k].text;
  }
}

TEST(DataFiles, SharesAreRoundedOnReadInTheDataProgramOnly) {
  TempDir dir;
  Put(DataFilePath(dir.Path(), common::DataFileCode::File_MeshProperties),
      GoldenHeader(4) + "\"E\",0.1234,0.1234,0.6666,0.2100\r\n\"A\",0.45,0.9995,0.0005,0\r\n");
  DataStore s;
  s.StateFolder = dir.Path();
  s.MeshColumns = 1;
  s.MeshRows = 2;
  // ReadDataFile on a DataStore reads with the data program's rules, rounding the three shares to
  // three decimals.
  ReadDataFile(s, common::DataFileCode::File_MeshProperties);
  // The second column keeps all its digits; only the last three are rounded.
  EXPECT_EQ(s.MeshCoverage(1, 1), 0.1234);
  EXPECT_EQ(s.MeshRateA(1, 1), 0.123);
  EXPECT_EQ(s.MeshRateB(1, 1), 0.667);
  EXPECT_EQ(s.MeshRateC(1, 1), 0.21);
  // 0.9995 comes out 1 and 0.0005 comes out 0.001.
  EXPECT_EQ(s.MeshRateA(1, 2), 1.0);
  EXPECT_EQ(s.MeshRateB(1, 2), 0.001);
  EXPECT_EQ(s.MeshClass(1, 2), "A");

  common::DistrictTables sim;
  sim.MeshColumns = 1;
  sim.MeshRows = 2;
  // The simulator's options keep the shares as written.
  ReadTableFile(dir.Path(), common::DataFileCode::File_MeshProperties, sim, FormatOptions::Simulator());
  EXPECT_EQ(sim.MeshRateA(1, 1), 0.1234);
  EXPECT_EQ(sim.MeshRateB(1, 1), 0.6666);
}

TEST(DataFiles, RoundedSharesEqualFormattingWithThreeDecimalsAndReadingBack) {
  // Shares lie in 0..1 (the reader refuses others).
  std::vector<double> values = {0.0005, 0.0015, 0.1235, 0.9995, 0.4445, 0.12345, 0.333333, 0.9996, 1};
  std::mt19937 rng(3);
  // Random shares to six decimals in 0..1.
  for (int k = 0; k < 3000; ++k) values.push_back(static_cast<double>(rng() % 1000001) / 1000000.0);
  // Four-decimal values, many ending in 5, ties for three-decimal rounding.
  for (int k = 0; k < 1000; ++k) values.push_back(static_cast<double>(rng() % 10001) / 10000.0);  // many halves
  TempDir dir;
  std::string file = GoldenHeader(4);
  // Each value goes into the first share column of its own row, as the writer would write it.
  for (double v : values) file += "\"E\",0," + FormatDouble(v) + ",0,0\r\n";
  Put(DataFilePath(dir.Path(), common::DataFileCode::File_MeshProperties), file);
  DataStore s;
  s.StateFolder = dir.Path();
  s.MeshColumns = 1;
  // One column and one row per value, so row k + 1 holds value k.
  s.MeshRows = static_cast<std::int32_t>(values.size());
  ReadDataFile(s, common::DataFileCode::File_MeshProperties);
  for (std::size_t k = 0; k < values.size(); ++k) {
    const auto parsed = common::ParseNumber(FormatDouble(values[k]));
    ASSERT_TRUE(parsed) << FormatDouble(values[k]);
    // The expected value parses the written text and rounds it with RoundVia000, the two steps the
    // read must match.
    const double read = common::RoundVia000(*parsed);
    ASSERT_EQ(s.MeshRateA(1, static_cast<int>(k + 1)), read) << FormatDouble(values[k]);
  }
}

TEST(DataFiles, TheSimulatorsQuotedFalseCheckColumnReadsLikeTheBooleanOne) {
  TempDir a, b;
  DataStore s = SmallDataSet(a.Path());
  WriteAll(s);
  fs::create_directories(b.Path());
  // Writes mesh blocks with the simulator's options into folder b.
  WriteTableFile(b.Path(), common::DataFileCode::File_MeshBlocks, s, FormatOptions::Simulator());
  const std::string quoted = Get(DataFilePath(b.Path(), common::DataFileCode::File_MeshBlocks));
  // The simulator writes its check column as a quoted False, and no # appears anywhere in its
  // file.
  EXPECT_NE(quoted.find("\r\n\"False\",1,0,0,0,0,0,0,0,0,0\r\n"), std::string::npos);
  EXPECT_EQ(quoted.find('#'), std::string::npos);

  // r keeps everything else from s but must refill MeshBlocks from the simulator's file.
  DataStore r = s;
  r.MeshBlocks.clear();
  r.StateFolder = b.Path();
  ReadDataFile(r, common::DataFileCode::File_MeshBlocks);
  // The quoted check values do not disturb the block numbers read back.
  EXPECT_EQ(r.MeshBlocks, s.MeshBlocks);
  s.MeshBlockCheck[2] = kTrue;  // the data program writes its check table
  WriteDataFile(s, common::DataFileCode::File_MeshBlocks);
  // With check 2 set, the data program's own write holds a row starting #TRUE#, then block number
  // 0.
  EXPECT_NE(Get(DataFilePath(s.StateFolder, common::DataFileCode::File_MeshBlocks)).find("\r\n#TRUE#,0,"),
            std::string::npos);
}

TEST(DataFiles, CodesWithoutAFileDoNothing) {
  TempDir dir;
  DataStore s = SmallDataSet(dir.Path());
  // The folder exists but is empty, so any file written would show.
  fs::create_directories(s.StateFolder);
  const DataStore before = s;
  // Codes 9, 10 and 14, with -1 and 100, must neither read, write nor change the store.
  for (int code : {9, 10, 14, -1, 100}) {
    ReadDataFile(s, static_cast<common::DataFileCode>(code));
    WriteDataFile(s, static_cast<common::DataFileCode>(code));
    LoadDataFile(s, static_cast<common::DataFileCode>(code));
  }
  EXPECT_EQ(Differences(before, s), "");
  EXPECT_TRUE(fs::is_empty(s.StateFolder));
}

TEST(DataFiles, AFailedWriteLeavesThePreviousFileWhole) {
  TempDir dir;
  DataStore s = SmallDataSet(dir.Path());
  WriteAll(s);
  const fs::path file = DataFilePath(s.StateFolder, common::DataFileCode::File_Buildings);
  const std::string before = Get(file);

  DataStore bad = s;
  bad.BuildingClass[3] = "〜";  // U+301C has no Shift_JIS form
  EXPECT_THROW(WriteDataFile(bad, common::DataFileCode::File_Buildings), DataFileError);
  bad.BuildingClass[3] = "A\"B";  // a quote cannot be stored in a quoted field
  EXPECT_THROW(WriteDataFile(bad, common::DataFileCode::File_Buildings), DataFileError);
  bad = s;
  // 26 vertices is one more than the 25 pairs a row holds.
  bad.BuildingVertexCount[2] = 26;
  EXPECT_THROW(WriteDataFile(bad, common::DataFileCode::File_Buildings), DataFileError);
  bad = s;
  bad.BuildingCount = 4;  // tables sized for 3
  EXPECT_THROW(WriteDataFile(bad, common::DataFileCode::File_Buildings), DataFileError);
  try {
    // Called once more to see the message, which names the table by its file column and gives the
    // count 4.
    WriteDataFile(bad, common::DataFileCode::File_Buildings);
  } catch (const DataFileError& e) {
    // The table is named as the user knows it, by its column of the file.
    EXPECT_NE(std::string(e.what()).find("「頂点数」の表の大きさが件数 4 に足りません"), std::string::npos) << e.what();
  }
  bad = s;
  // A NaN coordinate is refused as well.
  bad.BuildingX[1][1] = std::nan("");
  EXPECT_THROW(WriteDataFile(bad, common::DataFileCode::File_Buildings), DataFileError);
  // After every refusal the file keeps its earlier bytes.
  EXPECT_EQ(Get(file), before);
  // A mesh layout the reader would refuse is not written either.
  const std::string layout = Get(DataFilePath(s.StateFolder, common::DataFileCode::File_MeshLayout));
  // Each layout has a zero or negative value in one place.
  const std::int32_t layouts[][3] = {{0, 2, 10}, {3, 0, 10}, {3, 2, 0}, {-3, 2, 10}};
  for (const auto& l : layouts) {
    bad = s;
    bad.MeshColumns = l[0];
    bad.MeshRows = l[1];
    bad.MeshWidth = l[2];
    EXPECT_THROW(WriteDataFile(bad, common::DataFileCode::File_MeshLayout), DataFileError)
        << l[0] << " " << l[1] << " " << l[2];
  }
  EXPECT_EQ(Get(DataFilePath(s.StateFolder, common::DataFileCode::File_MeshLayout)), layout);
  for (const auto& entry : fs::directory_iterator(s.StateFolder)) {
    EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();  // no temporary left
  }

  bad = s;
  // A folder that does not exist makes the write fail, with the file's name in the message.
  bad.StateFolder = dir.Path() / "missing";
  try {
    WriteDataFile(bad, common::DataFileCode::File_Buildings);
    ADD_FAILURE() << "a write into a missing folder succeeded";
  } catch (const DataFileError& e) {
    EXPECT_NE(std::string(e.what()).find("建物＿形態.csv"), std::string::npos) << e.what();
  }
}

TEST(DataFiles, TheReaderKeepsTheRunTimeFieldsOfNetworkRecords) {
  TempDir dir;
  DataStore s = SmallDataSet(dir.Path());
  WriteAll(s);
  DataStore r;
  r.StateFolder = s.StateFolder;
  // Four intersections to read, while the table starts smaller, with run-time values set in slot
  // 1.
  r.IntersectionCount = 4;
  common::SizeTable(r.Intersections, 2);
  // InView and RoadList are not in the file; the read must keep what is there.
  r.Intersections[1].InView = kTrue;
  r.Intersections[1].RoadList = {0, 1};
  ReadDataFile(r, common::DataFileCode::File_Intersections);
  // The read grows the table to count + 1 slots, slot 0 unused.
  ASSERT_EQ(r.Intersections.size(), 5u);
  EXPECT_EQ(r.Intersections[1].InView, kTrue);
  // A RoadCount() of 1 from the RoadList set before the read shows the list was kept.
  EXPECT_EQ(r.Intersections[1].RoadCount(), 1);
  EXPECT_EQ(r.Intersections[4].EvacueeConnection, kTrue);  // the hidden node
  // Cast to IntersectionRow, the entry read equals the written one in the file's fields alone.
  EXPECT_EQ(static_cast<const common::IntersectionRow&>(r.Intersections[2]), s.Intersections[2]);
}

TEST(DataFiles, ReferencesOfAFullyLoadedStateAreChecked) {
  TempDir dir;
  DataStore s = SmallDataSet(dir.Path());
  // The small set's references all hold, so the check passes; s is not written to disk first.
  EXPECT_NO_THROW(CheckReferences(s, s.StateFolder));
  // Each case puts one value or table size out of line, and the error must name the file it
  // belongs to.
  struct Case {
    void (*spoil)(DataStore&);
    const char* file;
  } cases[] = {{[](DataStore& t) { t.BlockBuildingNo[2] = 4; }, "ブロック＿形態.csv"},
               {[](DataStore& t) { t.MeshBlocks[3][4] = 5; }, "メッシュ＿ブロック.csv"},
               {[](DataStore& t) { t.BlockLinks[1][2] = -1; }, "建物＿ブロック.csv"},
               {[](DataStore& t) { t.TreePosTreeNo[1] = 3; }, "植樹＿位置.csv"},
               {[](DataStore& t) { t.TreePosL[3] = 3; }, "植樹＿位置.csv"},
               {[](DataStore& t) { t.MeshBlocks.resize(3); }, "メッシュ＿ブロック.csv"}};
  for (const auto& c : cases) {
    DataStore t = s;
    c.spoil(t);
    try {
      CheckReferences(t, t.StateFolder);
      ADD_FAILURE() << c.file;
    } catch (const DataFileError& e) {
      EXPECT_NE(std::string(e.what()).find(c.file), std::string::npos) << e.what();
    }
  }
}

TEST(DataFiles, PicturesAreLookedForInEachProgramsOrder) {
  TempDir dir;
  const fs::path state = StateFolderPath(dir.Path(), "Sample", "耐火化");
  const fs::path dataName = DataNameFolderPath(dir.Path(), "Sample");
  fs::create_directories(state);
  using enum PictureOrder;
  // With no picture anywhere the search finds nothing.
  EXPECT_FALSE(FindPicture(dir.Path(), "Sample", state, kBackgroundStem, ".png", DataNameFolderFirst));
  Put(state / "背景.png", "x");
  // Only the state folder holds one, so it is found in either order.
  EXPECT_EQ(FindPicture(dir.Path(), "Sample", state, kBackgroundStem, ".png", DataNameFolderFirst), state / "背景.png");
  Put(dataName / "背景.png", "x");
  // With both holding one, DataNameFolderFirst prefers the data-name folder and StateFolderFirst
  // the state folder.
  EXPECT_EQ(FindPicture(dir.Path(), "Sample", state, kBackgroundStem, ".png", DataNameFolderFirst),
            dataName / "背景.png");
  EXPECT_EQ(FindPicture(dir.Path(), "Sample", state, kBackgroundStem, ".png", StateFolderFirst), state / "背景.png");
  Put(dataName / "航空写真.png", "x");
  // The aerial photo exists only in the data-name folder, so StateFolderFirst falls back to it.
  EXPECT_EQ(FindPicture(dir.Path(), "Sample", state, kAerialPhotoStem, ".png", StateFolderFirst),
            dataName / "航空写真.png");
}
