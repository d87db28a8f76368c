// Files a careless tool or a hostile hand could leave in a state folder: things
// that are not regular files, values outside what any program of the system
// writes, row counts the file cannot hold, blank lines at the end. Each is
// refused with a message that says what is wrong, and the store is unchanged.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <new>

#include "store/csv_common.h"
#include "store/data_files.h"
#include "store/data_store.h"
#include "store/network_files.h"
#include "store_test_util.h"
#include "tests/support/number_sweep.h"
#include "tests/support/sanitizer.h"
#include "tests/support/store_fixture.h"

namespace fs = std::filesystem;

namespace {

using store::DataFileError;
using store::DataStore;
using store_fixture::SmallDataSet;
using store_fixture::TempDir;
using store_fixture::WriteAll;

std::string MessageOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const DataFileError& e) {
    return e.what();
  }
  ADD_FAILURE() << "no DataFileError";
  return {};
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// ------------------------------------------------------- not regular files ----

TEST(HostileFiles, WhatIsNotARegularFileIsRefusedWithoutBlockingAndSaysWhatItIs) {
  TempDir dir;
  DataStore s = SmallDataSet(dir.Path());
  WriteAll(s);
  const fs::path buildings = store::DataFilePath(s.StateFolder, common::DataFileCode::File_Buildings);
  const fs::path status = s.StatusFilePath;
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
    const char* says;
  } cases[] = {
      {"named pipe", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }, "名前付きパイプ"},
      {"folder", [](const fs::path& p) { fs::create_directory(p); }, "フォルダ"},
      {"device", [](const fs::path& p) { fs::create_symlink("/dev/null", p); }, "デバイス"},
      {"link loop",
       [](const fs::path& p) {
         fs::create_symlink(p.filename().string() + ".other", p);
         fs::create_symlink(p.filename(), fs::path(p.string() + ".other"));
       },
       "循環"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const fs::path& path : {buildings, status}) {
      fs::remove_all(path);
      fs::remove(fs::path(path.string() + ".other"));
      c.make(path);
      DataStore r = SmallDataSet(dir.Path());
      const DataStore before = r;
      const int code = path == status ? 0 : 2;
      const std::string message = MessageOf([&] { store::LoadDataFile(r, common::ToDataFileCode(code)); });
      EXPECT_TRUE(Contains(message, c.says)) << message;
      EXPECT_EQ(store_test::Differences(r, before), "");
      EXPECT_THROW(store::DataRowCount(path), DataFileError);
    }
    fs::remove_all(buildings);
    fs::remove(fs::path(buildings.string() + ".other"));
    fs::remove_all(status);
    fs::remove(fs::path(status.string() + ".other"));
    WriteAll(s);
  }
}

// ------------------------------------------------------------ value domains ----

TEST(HostileFiles, ValuesNoProgramWritesAreRefusedWithFileRowAndColumn) {
  struct Case {
    const char* name;
    int code;
    std::function<void(DataStore&)> spoil;
    std::int32_t row;
    const char* column;
  } cases[] = {
      {"coverage 1E+308", 4, [](DataStore& s) { s.MeshCoverage(1, 2) = 1e308; }, 2, "建蔽率"},
      {"negative coverage", 4, [](DataStore& s) { s.MeshCoverage(1, 1) = -0.5; }, 1, "建蔽率"},
      {"share above 1", 4, [](DataStore& s) { s.MeshRateB(2, 1) = 1.5; }, 3, "B:防火木造率"},
      {"negative share", 4, [](DataStore& s) { s.MeshRateC(3, 2) = -0.25; }, 6, "C:耐火造率"},
      {"run-time class in a cell", 4, [](DataStore& s) { s.MeshClass(2, 2) = "C"; }, 4, "属性"},
      {"burnt building", 2, [](DataStore& s) { s.BuildingClass[2] = "D"; }, 2, "属性"},
      {"cell class on a tree polygon", 7, [](DataStore& s) { s.TreeClass[1] = "A"; }, 1, "属性"},
      {"building coordinate 1E+300", 2, [](DataStore& s) { s.BuildingY[3][2] = 1e300; }, 3, "Y2座標"},
      {"negative block area", 3, [](DataStore& s) { s.BlockArea[4] = -5; }, 4, "面積"},
      {"intersection far away", 11, [](DataStore& s) { s.Intersections[2].X = -2e7; }, 2, "X座標"},
      {"evacuee far away", 13, [](DataStore& s) { s.EvacueePoints[1].Y = 5e9; }, 1, "Y座標"},
      {"tree distance 1E+200", 8, [](DataStore& s) { s.TreePosDistance[3] = 1e200; }, 3, "防護建物までの距離"},
      {"negative tree height", 8, [](DataStore& s) { s.TreePosHeight[2] = -4; }, 2, "植樹高さ"},
      {"road from an intersection to itself", 12, [](DataStore& s) { s.Roads[2].StartNode = 3; }, 2, "終点交差点番号"},
      {"tree distance -1", 8, [](DataStore& s) { s.TreePosDistance[1] = -1; }, 1, "防護建物までの距離"},
      {"tree distance 0", 8, [](DataStore& s) { s.TreePosDistance[2] = 0; }, 2, "防護建物までの距離"},
      {"tree width -1", 8, [](DataStore& s) { s.TreePosWidth[3] = -1; }, 3, "植樹幅"},
      {"shielding rate 101", 8, [](DataStore& s) { s.TreePosShieldRate[1] = 101; }, 1, "遮蔽率"},
      {"no scale past step 2", 0, [](DataStore& s) { s.PixelsPerMetre = 0; }, 1, "1メートルピクセル数"},
      {"cell side beyond 32 bits", 1, [](DataStore& s) { s.MeshWidth = 2147483647; }, 1, "メッシュ幅"},
      {"map beyond 32 bits", 1, [](DataStore& s) { s.MeshWidth = 400000000; }, 1, "メッシュ幅"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    DataStore s = SmallDataSet(dir.Path());
    WriteAll(s);
    c.spoil(s);
    if (c.code == 0) {
      // The writer refuses such a status as the reader does: it is put there by hand.
      EXPECT_THROW(store::WriteDataFile(s, common::DataFileCode::File_Status), DataFileError);
      const std::string status = store_test::Get(s.StatusFilePath);
      store_test::Put(s.StatusFilePath,
                      status.substr(0, status.rfind(',') + 1) + std::to_string(s.PixelsPerMetre) + "\r\n");
    } else {
      store::WriteDataFile(s, common::ToDataFileCode(c.code));
    }
    DataStore r = SmallDataSet(dir.Path());
    const DataStore before = r;
    try {
      store::ReadDataFile(r, common::ToDataFileCode(c.code));
      ADD_FAILURE() << "accepted";
    } catch (const DataFileError& e) {
      EXPECT_EQ(e.File(),
                c.code == 0 ? s.StatusFilePath : store::DataFilePath(s.StateFolder, common::ToDataFileCode(c.code)));
      EXPECT_EQ(e.Row(), c.row) << e.what();
      EXPECT_EQ(e.Column(), c.column) << e.what();
    }
    EXPECT_EQ(store_test::Differences(r, before), "");
  }
}

TEST(HostileFiles, RecordNumbersOfTheNetworkAreWholeNumbers) {
  TempDir dir;
  DataStore s = SmallDataSet(dir.Path());
  WriteAll(s);
  const fs::path roads = store::DataFilePath(s.StateFolder, common::DataFileCode::File_Roads);
  const std::string header = store_test::Get(roads).substr(0, store_test::Get(roads).find('\n') + 1);
  for (const char* end : {"1.5", "2.0", "2E0", "+2", "x", "99999999999"}) {
    SCOPED_TRACE(end);
    store_test::Put(roads, header + "1," + end + "\r\n2,3\r\n");
    DataStore r = SmallDataSet(dir.Path());
    try {
      store::LoadDataFile(r, common::DataFileCode::File_Roads);
      ADD_FAILURE() << "accepted";
    } catch (const DataFileError& e) {
      EXPECT_EQ(e.Row(), 1);
      EXPECT_EQ(e.Column(), "終点交差点番号");
    }
  }
  store_test::Put(roads, header + " 1 , 2 \r\n2,3\r\n");  // blanks around a number are no part of it
  DataStore r = SmallDataSet(dir.Path());
  store::LoadDataFile(r, common::DataFileCode::File_Roads);
  EXPECT_EQ(r.Roads[1].EndNode, 2);
}

TEST(HostileFiles, MoreEvacueePointsThanThePetriNetHoldsAreRefused) {
  // Each point becomes a routing transition, which the net's file counts in 16
  // bits: a file of a few hundred kilobytes could otherwise ask for a net of
  // millions of elements.
  TempDir dir;
  DataStore s = SmallDataSet(dir.Path());
  WriteAll(s);
  const fs::path points = store::DataFilePath(s.StateFolder, common::DataFileCode::File_Evacuees);
  std::string bytes = store_test::Get(points);
  const std::string header = bytes.substr(0, bytes.find('\n') + 1);
  std::string rows;
  for (std::int32_t k = 0; k < store::kMaxEvacueePoints; ++k) rows += "0,1,1,0,0\r\n";
  store_test::Put(points, header + rows);
  DataStore r = SmallDataSet(dir.Path());
  store::LoadDataFile(r, common::DataFileCode::File_Evacuees);
  EXPECT_EQ(r.EvacueePointCount, store::kMaxEvacueePoints);
  store_test::Put(points, header + rows + "0,1,1,0,0\r\n");
  DataStore more = SmallDataSet(dir.Path());
  const std::string message = MessageOf([&] { store::LoadDataFile(more, common::DataFileCode::File_Evacuees); });
  EXPECT_TRUE(Contains(message, "避難者が多すぎます: 32768 件")) << message;
  EXPECT_EQ(more.EvacueePointCount, s.EvacueePointCount);
}

const std::string kIntersectionHeader = store_test::HeaderBytes({"X座標", "Y座標", "領域外接続", "避難接続"});
const std::string kRoadHeader = store_test::HeaderBytes({"始点交差点番号", "終点交差点番号"});

// A line with more or fewer values than its row's layout shifts every value
// after it; the error names that row, not the row where the shift shows.
TEST(HostileFiles, ARowWithTheWrongNumberOfValuesIsTheRowReported) {
  struct Case {
    const char* name;
    int code;
    std::string rows;
    std::int32_t count, row;
    const char* says;
  } cases[] = {
      {"an extra value on row 1", 11, "1,2,#FALSE#,#FALSE#,9\r\n3,4,#FALSE#,#FALSE#\r\n", 2, 1, "値が多すぎます"},
      {"a value missing on row 2", 12, "1,2\r\n2\r\n2,3\r\n", 3, 2, "値が足りません"},
      {"an extra value on the last row", 12, "1,2\r\n2,3,4\r\n", 2, 2, "値が多すぎます"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path file = store::DataFilePath(dir.Path(), common::ToDataFileCode(c.code));
    store_test::Put(file, (c.code == 11 ? kIntersectionHeader : kRoadHeader) + c.rows);
    try {
      if (c.code == 11)
        store::ReadIntersectionFile(dir.Path(), c.count);
      else
        store::ReadRoadFile(dir.Path(), c.count, 5);
      ADD_FAILURE() << "accepted";
    } catch (const DataFileError& e) {
      EXPECT_EQ(e.Row(), c.row) << e.what();
      EXPECT_EQ(e.Line(), c.row + 1) << e.what();
      EXPECT_TRUE(Contains(e.Problem(), c.says)) << e.what();
    }
  }
}

TEST(HostileFiles, RowsWithoutValuesAreCalledSoNotAShortFile) {
  // Rows of a comma alone are too short for the count of lines, so the file is
  // found not to hold its rows before reading; the reason is the empty rows.
  for (const char* empty : {",\r\n", ",\n"}) {
    TempDir dir;
    DataStore s = SmallDataSet(dir.Path());
    WriteAll(s);
    const fs::path roads = store::DataFilePath(s.StateFolder, common::DataFileCode::File_Roads);
    std::string rows;
    for (int k = 0; k < 1200000; ++k) rows += empty;
    store_test::Put(roads, kRoadHeader + "1,2\r\n" + rows + "2,3\r\n");
    DataStore r = SmallDataSet(dir.Path());
    try {
      store::LoadDataFile(r, common::DataFileCode::File_Roads);
      ADD_FAILURE() << "accepted";
    } catch (const DataFileError& e) {
      EXPECT_EQ(e.Row(), 2) << e.what();
      EXPECT_TRUE(Contains(e.Problem(), "空の行です")) << e.what();
    }
  }
}

TEST(HostileFiles, TheSameBlockTwiceInOneCellIsRefused) {
  TempDir dir;
  DataStore s = SmallDataSet(dir.Path());
  auto& slots = s.MeshBlocks[1];
  ASSERT_NE(slots[1], 0);
  slots[3] = slots[1];
  WriteAll(s);
  DataStore r = SmallDataSet(dir.Path());
  try {
    store::ReadDataFile(r, common::DataFileCode::File_MeshBlocks);
    FAIL() << "accepted";
  } catch (const DataFileError& e) {
    EXPECT_EQ(e.Row(), 1);
    EXPECT_EQ(e.Column(), "メッシュ上のブロック番号3");
  }
}

TEST(HostileFiles, ValuesAtTheEdgesOfTheirDomainsAreRead) {
  TempDir dir;
  DataStore s = SmallDataSet(dir.Path());
  s.MeshCoverage(1, 1) = 1.102;  // the pixel estimate exceeds 1 for a cell wholly inside a building
  s.MeshRateA(1, 1) = 1;
  s.MeshRateB(1, 1) = 0;
  s.MeshRateC(1, 1) = 0;
  s.BuildingX[1][1] = -12.5;  // a vertex left of the picture
  s.BlockArea[1] = 0;
  WriteAll(s);
  DataStore r = SmallDataSet(dir.Path());
  for (int code : store_fixture::kAllCodes)
    EXPECT_NO_THROW(store::LoadDataFile(r, common::ToDataFileCode(code))) << code;
  EXPECT_EQ(r.MeshCoverage(1, 1), 1.102);
  EXPECT_EQ(r.BuildingX[1][1], -12.5);
}

// --------------------------------------------------------------- row counts ----

TEST(HostileFiles, ARowCountTheFileCannotHoldIsRefusedBeforeTablesAreSized) {
  // Lines of one digit: each is a row to the row count, but a road row needs
  // at least "1,1" and its line end.
  TempDir dir;
  DataStore s = SmallDataSet(dir.Path());
  WriteAll(s);
  const fs::path roads = store::DataFilePath(s.StateFolder, common::DataFileCode::File_Roads);
  std::string bytes = store_test::Get(roads);
  bytes = bytes.substr(0, bytes.find('\n') + 1);
  for (int k = 0; k < 100000; ++k) bytes += "1\n";
  store_test::Put(roads, bytes);
  DataStore r = SmallDataSet(dir.Path());
  const std::string message = MessageOf([&] { store::LoadDataFile(r, common::DataFileCode::File_Roads); });
  // The first line too short for a row is named.
  EXPECT_TRUE(Contains(message, "2行目（データ1件目）: ファイルが短すぎます")) << message;
  EXPECT_TRUE(Contains(message, "入りきりません")) << message;
  EXPECT_EQ(r.RoadCount, s.RoadCount);
  // Rows of the right length, fewer than counted: the last line is named.
  r.BuildingCount = 100000;
  const std::string fewer = MessageOf([&] { store::ReadDataFile(r, common::DataFileCode::File_Buildings); });
  EXPECT_TRUE(Contains(
      fewer, "4行目（データ3件目）: ファイルが短すぎます: データが 100000 件あるはずですが、3 件で終わっています"))
      << fewer;
}

// Every number of the first two rows of every file, changed to an extreme
// value one at a time: the data program's reader takes the file or refuses it
// naming the very row and column (the sanitizer build checks every cast).
TEST(HostileFiles, EveryNumberAtAnExtremeIsReadOrRefusedAtItsRowAndColumn) {
  TempDir dir;
  DataStore s = SmallDataSet(dir.Path());
  WriteAll(s);
  int refused = 0, read = 0;
  for (int code : store_fixture::kAllCodes) {
    const common::DataFileCode file = common::ToDataFileCode(code);
    const fs::path path = code == 0 ? s.StatusFilePath : store::DataFilePath(s.StateFolder, file);
    const std::string pristine = store_test::Get(path);
    for (const test_support::NumberChange& c : test_support::NumberChanges(pristine, 2)) {
      SCOPED_TRACE(path.filename().string() + " row " + std::to_string(c.row) + " " + c.column + " = " + c.text);
      store_test::Put(path, c.bytes);
      DataStore r = SmallDataSet(dir.Path());
      try {
        store::LoadDataFile(r, file);
        ++read;
      } catch (const DataFileError& e) {
        ++refused;
        EXPECT_EQ(e.File(), path) << e.what();
        EXPECT_EQ(e.Line(), c.line) << e.what();
        EXPECT_EQ(e.Row(), c.row) << e.what();
        EXPECT_EQ(e.Column(), c.column) << e.what();
      }
    }
    store_test::Put(path, pristine);
  }
  EXPECT_GT(refused, 0);
  EXPECT_GT(read, 0);
}

TEST(HostileFiles, RunningOutOfMemoryWhileReadingIsTheFilesError) {
#ifdef VARMO_NO_ADDRESS_LIMIT
  GTEST_SKIP() << "address-space limits do not work under a sanitizer";
#endif
  // A valid mesh-properties file of 2 000 000 cells read in a child process
  // whose address space exceeds what it uses already by less than the cell
  // tables need (each over 32 MB, beyond what the heap may hold in reserve).
  TempDir dir;
  DataStore s = SmallDataSet(dir.Path());
  WriteAll(s);
  std::string file = store_test::Get(store::DataFilePath(s.StateFolder, common::DataFileCode::File_MeshProperties));
  file = file.substr(0, file.find('\n') + 1);
  for (int k = 0; k < 2000000; ++k) file += "\"N\",0,0,0,0\r\n";
  store_test::Put(store::DataFilePath(s.StateFolder, common::DataFileCode::File_MeshProperties), file);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    DataStore r = SmallDataSet(dir.Path());
    r.MeshColumns = 2000;
    r.MeshRows = 1000;
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    statm >> pages;
    const rlim_t used = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
    rlimit limit{used + (48 << 20), used + (48 << 20)};
    ::setrlimit(RLIMIT_AS, &limit);
    int code = 1;
    try {
      store::ReadDataFile(r, common::DataFileCode::File_MeshProperties);
      code = 2;  // the limit was not reached: nothing shown
    } catch (const DataFileError& e) {
      code = Contains(e.what(), "メモリ") ? 0 : 3;
    } catch (const std::bad_alloc&) {
      code = 4;
    }
    ::_exit(code);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "2: read within the limit, 3: another error, 4: bad_alloc escaped";
}

// ------------------------------------------------------ trailing blank lines ----

TEST(HostileFiles, BlankLinesAtTheEndAreRefusedAlikeByEveryFileSayingSo) {
  TempDir dir;
  DataStore s = SmallDataSet(dir.Path());
  WriteAll(s);
  for (int code : store_fixture::kAllCodes) {
    SCOPED_TRACE(code);
    const fs::path file =
        code == 0 ? s.StatusFilePath : store::DataFilePath(s.StateFolder, common::ToDataFileCode(code));
    const std::string good = store_test::Get(file);
    for (const char* tail : {"\r\n", "\r\n\r\n", "  \r\n"}) {
      store_test::Put(file, good + tail);
      DataStore r = SmallDataSet(dir.Path());
      const DataStore before = r;
      const std::string message = MessageOf([&] { store::LoadDataFile(r, common::ToDataFileCode(code)); });
      EXPECT_TRUE(Contains(message, "末尾に空の行")) << message;
      EXPECT_EQ(store_test::Differences(r, before), "");
    }
    store_test::Put(file, good);
  }
}

// ------------------------------------------------------------------ writing ----

TEST(HostileFiles, AReadOnlyDataFileIsNotReplacedAndTheMessageSaysWhy) {
  TempDir dir;
  DataStore s = SmallDataSet(dir.Path());
  WriteAll(s);
  const fs::path file = store::DataFilePath(s.StateFolder, common::DataFileCode::File_MeshProperties);
  const std::string before = store_test::Get(file);
  ::chmod(file.c_str(), 0444);
  s.MeshCoverage(1, 1) = 0.5;
  const std::string message = MessageOf([&] { store::WriteDataFile(s, common::DataFileCode::File_MeshProperties); });
  EXPECT_TRUE(Contains(message, "読み取り専用")) << message;
  EXPECT_EQ(store_test::Get(file), before);
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0444u);
}

}  // namespace
