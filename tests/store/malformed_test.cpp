// Malformed files of every code: each read fails with a message naming the file
// (and the line where one applies) and leaves the store exactly as it was.
#include <gtest/gtest.h>

#include "store/data_files.h"
#include "store/data_store.h"
#include "store/table_files.h"
#include "store_test_util.h"
#include "tests/support/store_fixture.h"

namespace fs = std::filesystem;
using namespace store;
using namespace store_test;

namespace {

// Builds the header line that the store expects for a file code: each header cell is wrapped in
// double quotes and joined with commas, then converted with Sjis like the bodies are, and ended
// with CR LF. For example, cells a and b give "a","b" followed by CR LF.
std::string Header(int code) {
  std::string line;
  // The empty check keeps a comma from leading the line. Every cell adds its quotes, so after the
  // first cell the line is never empty, even when that cell's text is.
  for (const auto& c : HeaderCells(common::ToDataFileCode(code))) line += (line.empty() ? "" : ",") + ("\"" + c + "\"");
  return Sjis(line) + "\r\n";
}

// A polygon row: vertex count, 25 pairs (first x given, the rest 0), class.
std::string Polygon(const std::string& count, const std::string& firstX = "1", const std::string& cls = "\"A\"") {
  // The loop adds 49 zeros after firstX, so a row has 50 coordinates (25 x/y pairs) between the
  // count and the class, 52 fields in all. Passing "1,2" as firstX adds one field, and passing ""
  // leaves the first x empty.
  std::string row = count + "," + firstX;
  for (int k = 2; k <= 50; ++k) row += ",0";
  return row + "," + cls + "\r\n";
}

// Concatenates n copies of one row. With n = 0 the result is empty, which yields a header-only
// file.
std::string Rows(const std::string& row, int n) {
  std::string out;
  for (int k = 0; k < n; ++k) out += row;
  return out;
}

// One malformed file. Write order: zeroBytes wins, then raw if it is not empty, else Header(code)
// followed by Sjis(body). Because an empty raw means "use body", a completely empty file needs the
// separate zeroBytes flag.
struct Case {
  // The default arguments let most entries give only a name, a code and a body in brace form.
  Case(const char* name, int code, std::string body, std::string raw = {}, bool zeroBytes = false, int line = 0)
      : name(name), code(code), body(std::move(body)), raw(std::move(raw)), zeroBytes(zeroBytes), line(line) {}
  const char* name;
  int code;
  std::string body;  // bytes after the header (UTF-8); ignored when `raw` is set
  std::string raw;   // whole file bytes (CP932) when not empty
  bool zeroBytes;
  int line;  // expected line in the message (0 = not checked)
};

std::vector<Case> Cases() {
  // Valid rows with five fields (cell properties), eleven (cell slots), six (links) and nine (tree
  // positions). Each case breaks one field of one copy, or changes the number of rows.
  const std::string cell4 = "\"N\",0,0,0,0\r\n";
  const std::string cell5 = "#FALSE#,0,0,0,0,0,0,0,0,0,0\r\n";
  const std::string link = "1,\"False\",1,0,0,0\r\n";
  const std::string tree = "1,1,1,1,1,1,3,10,100\r\n";
  // A block row is a building number, a polygon row without its CR LF, and an area of 60.
  // block.substr(2) drops the leading "1," so a case can put another building number in front.
  // Dropping the last 4 bytes ("60" plus CR LF) lets a case swap in another area, such as 1E10.
  const std::string block = "1," + Polygon("3").substr(0, Polygon("3").size() - 2) + ",60\r\n";
  std::vector<Case> c = {
      // status file (names "Sample", "初期状態" in a matching folder)
      {"status header only", 0, ""},
      {"status short row", 0, "\"Sample\",\"初期状態\",\".jpg\",4,5\r\n"},
      {"status step beyond 16 bits", 0, "\"Sample\",\"初期状態\",\".jpg\",40000,5,2\r\n", "", false, 2},
      {"status negative pixels", 0, "\"Sample\",\"初期状態\",\".jpg\",4,5,-2\r\n", "", false, 2},
      {"status step not a number", 0, "\"Sample\",\"初期状態\",\".jpg\",four,5,2\r\n", "", false, 2},
      {"status data name ..", 0, "\"..\",\"初期状態\",\".jpg\",4,5,2\r\n", "", false, 2},
      {"status state name with separator", 0, "\"Sample\",\"初期/状態\",\".jpg\",4,5,2\r\n", "", false, 2},
      {"status unclosed quote", 0, "\"Sample,\"初期状態\",\".jpg\",4,5,2\r\n"},
      {"status text after quote", 0, "\"Sample\"x,\"初期状態\",\".jpg\",4,5,2\r\n", "", false, 2},
      {"status two data rows", 0,
       "\"Sample\",\"初期状態\",\".jpg\",4,5,2\r\n\"Sample\",\"初期状態\",\".jpg\",4,5,2\r\n", "", false, 3},
      {"status bad Shift_JIS in a name", 0, "", Header(0) + "\"Sam\x81\x20ple\",\"x\",\"\",4,5,2\r\n", false, 2},
      {"status bad Shift_JIS in the header", 0, "", "\"\x81\"\r\n\"Sample\",\"x\",\"\",4,5,2\r\n", false, 1},
      // mesh layout
      {"layout short", 1, "3,2\r\n"},
      {"layout width 0", 1, "3,2,0\r\n", "", false, 2},
      {"layout negative columns", 1, "-3,2,10\r\n", "", false, 2},
      {"layout too many cells", 1, "70000,70000,10\r\n", "", false, 2},
      {"layout without columns", 1, "0,2000000000,10\r\n", "", false, 2},
      {"layout whose tables outgrow 32 bits", 1, "2147483647,1,10\r\n", "", false, 2},
      {"layout extra field", 1, "3,2,10,4\r\n"},
      {"layout beyond 32 bits", 1, "3,2,3000000000\r\n", "", false, 2},
      // buildings (count 3)
      {"buildings truncated", 2, Rows(Polygon("4"), 2)},
      {"buildings vertex count 26", 2, Polygon("4") + Polygon("26") + Polygon("4"), "", false, 3},
      {"buildings vertex count -1", 2, Polygon("-1") + Rows(Polygon("4"), 2), "", false, 2},
      {"buildings x not a number", 2, Polygon("4", "abc") + Rows(Polygon("4"), 2), "", false, 2},
      {"buildings x inf", 2, Polygon("4", "inf") + Rows(Polygon("4"), 2), "", false, 2},
      {"buildings x beyond double", 2, Polygon("4", "1E999") + Rows(Polygon("4"), 2), "", false, 2},
      {"buildings x hex", 2, Polygon("4", "0x10") + Rows(Polygon("4"), 2), "", false, 2},
      {"buildings x empty", 2, Polygon("4", "") + Rows(Polygon("4"), 2), "", false, 2},
      {"buildings a field short at the end", 2, Rows(Polygon("4"), 2) + "4,1,0\r\n"},
      {"buildings extra row", 2, Rows(Polygon("4"), 4), "", false, 5},
      {"buildings extra field", 2, Rows(Polygon("4"), 2) + Polygon("4", "1,2")},
      {"buildings bad Shift_JIS class", 2, "", Header(2) + Rows(Polygon("4"), 2) + Polygon("4", "1", "\"\x82\xFF\""),
       false, 4},
      // blocks (count 4, 3 buildings)
      {"blocks building 0", 3, "0," + block.substr(2) + Rows(block, 3), "", false, 2},
      {"blocks building beyond the buildings", 3, "4," + block.substr(2) + Rows(block, 3), "", false, 2},
      {"blocks area beyond 32 bits", 3, Rows(block, 3) + block.substr(0, block.size() - 4) + "1E10\r\n", "", false, 5},
      {"blocks truncated", 3, Rows(block, 3)},
      // cell properties (3 x 2 cells)
      {"cells truncated", 4, Rows(cell4, 5)},
      {"cells share not a number", 4, Rows(cell4, 2) + "\"N\",0,0,x,0\r\n" + Rows(cell4, 3), "", false, 4},
      {"cells a sixth value", 4, Rows(cell4, 5) + "\"N\",0,0,0,0,0\r\n"},
      {"cells bad Shift_JIS class", 4, "", Header(4) + "\"\x85\x40\",0,0,0,0\r\n" + Rows(cell4, 5), false, 2},
      // cell slots (6 cells, 4 blocks)
      {"slots negative", 5, "#FALSE#,-1,0,0,0,0,0,0,0,0,0\r\n" + Rows(cell5, 5), "", false, 2},
      {"slots beyond the blocks", 5, Rows(cell5, 3) + "#FALSE#,5,0,0,0,0,0,0,0,0,0\r\n" + Rows(cell5, 2), "", false, 5},
      {"slots check not a Boolean", 5, "maybe,0,0,0,0,0,0,0,0,0,0\r\n" + Rows(cell5, 5), "", false, 2},
      {"slots truncated", 5, Rows(cell5, 5)},
      // block links (4 blocks)
      {"links beyond the blocks", 6, Rows(link, 3) + "1,\"False\",5,0,0,0\r\n", "", false, 5},
      {"links group beyond 16 bits", 6, "99999,\"False\",1,0,0,0\r\n" + Rows(link, 3), "", false, 2},
      {"links truncated", 6, Rows(link, 3)},
      {"links bad Shift_JIS check text", 6, "", Header(6) + Rows(link, 3) + "1,\"\xFD\xFD\",1,0,0,0\r\n", false, 5},
      // tree polygons (count 2)
      {"trees vertex count 30", 7, Polygon("30") + Polygon("3"), "", false, 2},
      {"trees truncated", 7, Polygon("3")},
      // tree positions (count 3, 2 trees, 3 x 2 cells)
      {"positions tree beyond the trees", 8, "3,1,1,1,1,1,3,10,100\r\n" + Rows(tree, 2), "", false, 2},
      {"positions column beyond the mesh", 8, "1,4,1,1,1,1,3,10,100\r\n" + Rows(tree, 2), "", false, 2},
      {"positions row beyond the mesh", 8, Rows(tree, 2) + "1,1,1,1,3,1,3,10,100\r\n", "", false, 4},
      {"positions cell 0", 8, "1,1,0,1,1,1,3,10,100\r\n" + Rows(tree, 2), "", false, 2},
      {"positions eight values under nine headers", 8, Rows("1,1,1,1,1,1,3,10\r\n", 3)},
      {"positions rate beyond 16 bits", 8, Rows(tree, 2) + "1,1,1,1,1,1,3,10,40000\r\n", "", false, 4},
      // network (4 intersections, 2 roads, 1 evacuee point, 3 buildings)
      {"intersections flag not a Boolean", 11, "0,0,yes,#FALSE#\r\n" + Rows("0,0,#FALSE#,#FALSE#\r\n", 3), "", false,
       2},
      {"intersections truncated", 11, Rows("0,0,#FALSE#,#FALSE#\r\n", 3)},
      {"roads start 0", 12, "0,2\r\n2,3\r\n", "", false, 2},
      {"roads end beyond the intersections", 12, "1,2\r\n2,5\r\n", "", false, 3},
      {"evacuee building beyond the buildings", 13, "4,1,1,1,4\r\n", "", false, 2},
      {"evacuee road beyond the roads", 13, "1,1,1,3,4\r\n", "", false, 2},
      {"evacuee node beyond the intersections", 13, "1,1,1,1,5\r\n", "", false, 2},
      {"evacuee negative building", 13, "-1,1,1,1,4\r\n", "", false, 2},
  };
  // Adds an empty file for each code. No line is expected, since there is no header to count from.
  for (int code : store_fixture::kAllCodes) {
    c.emplace_back("zero bytes", code, "", "", true);
  }
  return c;
}

}  // namespace

// Each case writes one malformed file into a written data set, reads it into a copy of a clean
// load, and checks that the read throws and that the copy is unchanged.
TEST(MalformedFiles, EveryCodeFailsClearlyAndLeavesTheStoreUnchanged) {
  store_fixture::TempDir dir;
  DataStore s = store_fixture::SmallDataSet(dir.Path());
  store_fixture::WriteAll(s);
  DataStore loaded;
  // loaded starts empty except for the status file path. Loading every code must rebuild s
  // exactly. The ASSERT stops here otherwise, because every later comparison starts from loaded.
  loaded.StatusFilePath = s.StatusFilePath;
  for (int code : store_fixture::kAllCodes) LoadDataFile(loaded, common::ToDataFileCode(code));
  ASSERT_EQ(Differences(s, loaded), "");

  for (const Case& c : Cases()) {
    const fs::path file = DataFilePath(s.StateFolder, common::ToDataFileCode(c.code));
    // Keeps the valid bytes so they can be put back after the case.
    const std::string good = Get(file);
    Put(file, c.zeroBytes ? std::string() : (c.raw.empty() ? Header(c.code) + Sjis(c.body) : c.raw));
    DataStore t = loaded;
    // before is a separate snapshot: t itself is what a failed read might alter.
    const DataStore before = t;
    try {
      ReadDataFile(t, common::ToDataFileCode(c.code));
      // Reaching this line means the file was accepted. The case is recorded as a failure and the
      // loop goes on.
      ADD_FAILURE() << c.name << " (code " << c.code << ") was read";
    } catch (const DataFileError& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find(std::string(common::DataFileName(common::ToDataFileCode(c.code)))), std::string::npos)
          << c.name << ": " << message;
      // When a line is expected, it must match both the error's Line() and the "行目" text in the
      // message.
      if (c.line > 0) {
        EXPECT_EQ(e.Line(), c.line) << c.name << ": " << message;
        EXPECT_NE(message.find(std::to_string(c.line) + "行目"), std::string::npos) << message;
      }
    }
    // Runs whether or not the read threw, so an accepted file that changed the store is reported
    // as well.
    EXPECT_EQ(Differences(before, t), "") << c.name;
    // Counting and reading through LoadDataFile fails as well and keeps the count,
    // unless the only fault was a count that did not match the file.
    const std::string name = c.name;
    // Example: "buildings truncated" (code 2) has a counted code and only the count wrong, so
    // LoadDataFile is not expected to throw. "links truncated" (code 6) and "cells truncated"
    // (code 4) have codes outside this set, so they still must throw. The status file (code 0) is
    // skipped.
    const bool countedRows = c.code == 2 || c.code == 3 || c.code == 7 || c.code == 8 || c.code >= 11;
    const bool onlyTheCount = name.ends_with("truncated") || name.ends_with("extra row");
    if (c.code != 0 && !(countedRows && onlyTheCount)) {
      EXPECT_THROW(LoadDataFile(t, common::ToDataFileCode(c.code)), DataFileError) << c.name;
      EXPECT_EQ(Differences(before, t), "") << c.name;
    }
    // Restores the valid file so the next case, possibly for another code, reads a set where only
    // its own file is broken.
    Put(file, good);
  }
}

TEST(MalformedFiles, TheMessageNamesFileLineRowAndColumn) {
  store_fixture::TempDir dir;
  Put(DataFilePath(dir.Path(), common::DataFileCode::File_Buildings), Header(2) + Sjis(Polygon("4") + Polygon("26")));
  DataStore s;
  s.StateFolder = dir.Path();
  s.BuildingCount = 2;
  try {
    ReadDataFile(s, common::DataFileCode::File_Buildings);
    FAIL();
  } catch (const DataFileError& e) {
    EXPECT_EQ(e.Line(), 3);
    EXPECT_EQ(e.Row(), 2);
    EXPECT_EQ(e.Column(), "頂点数");
    // The common error base carries the same place.
    const common::Error& base = e;
    EXPECT_EQ(base.File(), dir.Path() / "建物＿形態.csv");
    EXPECT_EQ(base.Row(), 2);
    EXPECT_EQ(base.Column(), "頂点数");
    // The full message gives the file path, the line, the data row, the column, and the value with
    // its allowed range 0 to 25.
    EXPECT_EQ(std::string(e.what()), "ファイル「" + (dir.Path() / "建物＿形態.csv").string() +
                                         "」 3行目（データ2件目）、列「頂点数」: 値 26 は範囲外です（0〜25）");
  }
}

TEST(MalformedFiles, AHugeCountIsRefusedWithoutAllocatingForIt) {
  store_fixture::TempDir dir;
  Put(DataFilePath(dir.Path(), common::DataFileCode::File_MeshBlocks), Header(5) + "#FALSE#,0,0,0,0,0,0,0,0,0,0\r\n");
  common::DistrictTables t;
  // 46340 × 46340 = 2,147,395,600 cells, which still fits in 32 bits. The slots file holds only
  // one row for them, and the read must be refused.
  t.MeshColumns = 46340;
  t.MeshRows = 46340;
  EXPECT_THROW(ReadTableFile(dir.Path(), common::DataFileCode::File_MeshBlocks, t, FormatOptions::Simulator()),
               DataFileError);
  // A count of two billion buildings against a header-only file must throw. BuildingX staying
  // empty shows that no rows were stored.
  t.BuildingCount = 2000000000;
  Put(DataFilePath(dir.Path(), common::DataFileCode::File_Buildings), Header(2));
  EXPECT_THROW(ReadTableFile(dir.Path(), common::DataFileCode::File_Buildings, t, FormatOptions::Simulator()),
               DataFileError);
  EXPECT_TRUE(t.BuildingX.empty());
}

// A network file of no rows is a valid empty network, so a file cut inside its
// header, or carrying another header, would read as one: each is refused on
// line 1 whatever rows follow, naming the column where the header goes wrong.
TEST(MalformedFiles, ANetworkFileCutInItsHeaderOrUnderAnotherIsRefusedOnLineOne) {
  store_fixture::TempDir dir;
  DataStore s = store_fixture::SmallDataSet(dir.Path());
  store_fixture::WriteAll(s);
  // Drops the final CR LF. A roads file of just this header is valid (see the good cases below),
  // while the cut versions further down are not.
  const std::string roads = Header(12).substr(0, Header(12).size() - 2);  // without its CR LF
  const std::string nodes = Header(11).substr(0, Header(11).size() - 2);
  // Local type that hides the namespace's Case. column is the expected Column(), and says is a
  // piece of text Problem() must contain.
  struct Case {
    const char* name;
    int code;
    std::string bytes;
    const char* column;
    const char* says;
  } cases[] = {
      {"roads cut inside the second cell", 12, roads.substr(0, roads.size() - 5), "終点交差点番号",
       "ファイルが見出し行の途中で終わっています"},
      {"roads cut inside a character", 12, roads.substr(0, 4), "始点交差点番号",
       "ファイルが見出し行の途中で終わっています"},
      {"roads cut after the first cell's comma", 12, roads.substr(0, roads.find(',') + 1), "終点交差点番号",
       "ファイルが見出し行の途中で終わっています"},
      {"roads under the header of the intersections", 12, Header(11), "始点交差点番号",
       "見出し行が違います: 1 列目が「X座標」です（「始点交差点番号」のはずです）"},
      {"roads under the header of the intersections, with rows", 12, Header(11) + "1,2\r\n2,3\r\n", "始点交差点番号",
       "見出し行が違います"},
      {"roads without a header", 12, "1,2\r\n2,3\r\n", "始点交差点番号", "1 列目が「1」です"},
      {"roads with one header cell", 12, Sjis("\"始点交差点番号\"\r\n"), "終点交差点番号",
       "見出し行の列が足りません: 1 列しかありません（2 列のはずです）"},
      {"roads with a third header cell", 12, Sjis("\"始点交差点番号\",\"終点交差点番号\",\"備考\"\r\n1,2\r\n2,3\r\n"),
       "", "見出し行の列が多すぎます: 3 列目「備考」があります（2 列のはずです）"},
      {"intersections cut inside the header", 11, nodes.substr(0, nodes.size() - 3), "避難接続",
       "ファイルが見出し行の途中で終わっています"},
      {"evacuee points cut inside the header", 13, Header(13).substr(0, 12), "X座標",
       "ファイルが見出し行の途中で終わっています"},
      {"evacuee points under the header of the roads", 13, Header(12), "建物番号", "見出し行が違います"},
  };
  // A clean load of every file. Each case copies it and compares against it.
  DataStore loaded;
  loaded.StatusFilePath = s.StatusFilePath;
  for (int code : store_fixture::kAllCodes) LoadDataFile(loaded, common::ToDataFileCode(code));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = DataFilePath(s.StateFolder, common::ToDataFileCode(c.code));
    const std::string good = Get(file);
    Put(file, c.bytes);
    DataStore t = loaded;
    try {
      // Goes through LoadDataFile, which counts and then reads, unlike the first test's
      // ReadDataFile.
      LoadDataFile(t, common::ToDataFileCode(c.code));
      ADD_FAILURE() << "read";
    } catch (const DataFileError& e) {
      EXPECT_EQ(e.File(), file);
      EXPECT_EQ(e.Line(), 1) << e.what();
      // Row 0 marks a fault in the header rather than in a data row.
      EXPECT_EQ(e.Row(), 0) << e.what();
      EXPECT_EQ(e.Column(), c.column) << e.what();
      EXPECT_NE(e.Problem().find(c.says), std::string::npos) << e.what();
    }
    // Compares against loaded itself, since t began as its copy.
    EXPECT_EQ(Differences(loaded, t), "");
    Put(file, good);
  }

  // The header as the programs write it, its last line end missing, and its
  // cells bare or with blanks around them, read as before.
  const fs::path file = DataFilePath(s.StateFolder, common::DataFileCode::File_Roads);
  // Headers that must still read: without the final CR LF, as written, and with blanks around bare
  // or quoted cells. roads is the expected road count.
  const struct {
    std::string bytes;
    std::int32_t roads;
  } good[] = {
      {roads, 0},
      {Header(12), 0},
      {Sjis(" 始点交差点番号 ,\t\"終点交差点番号\" \r\n1,2\r\n"), 1},
  };
  // No try here: a throw from any of these files fails the test. Each read starts from a fresh
  // copy of loaded, so RoadCount comes only from that file's rows.
  for (const auto& g : good) {
    Put(file, g.bytes);
    DataStore t = loaded;
    LoadDataFile(t, common::DataFileCode::File_Roads);
    EXPECT_EQ(t.RoadCount, g.roads);
  }
}
