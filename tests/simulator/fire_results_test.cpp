// Result files in "Output": exact bytes of "延焼面積.csv" and "受熱量結果.csv",
// when they are made, and what happens when they cannot be written.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "fire_test_model.h"
#include "platform/files/files.h"
#include "platform/texts/text.h"
#include "simulator/fire/fire_engine.h"
#include "simulator/fire/results.h"
#include "tests/support/sim_fixture.h"

namespace {

namespace fs = std::filesystem;
using fire_test::MakeModel;
using simulator::Model;

// Building the path from a u8string makes the file names below be read as UTF-8 rather than
// through the narrow native encoding.
fs::path U8(std::string_view s) { return fs::path(std::u8string(s.begin(), s.end())); }

// The result files are converted from CP932 to UTF-8 before they are compared with the UTF-8
// literals in these tests.
std::string ReadUtf8(const fs::path& p) { return platform::Cp932ToUtf8(platform::ReadWholeFile(p)); }

TEST(FireResults, NumberText) {
  // Whole values print without a decimal point. 0.1 + 0.2 prints as "0.3", and the long value
  // keeps 15 significant digits. Very large and very small values switch to a capital-E exponent
  // with at least two digits.
  const std::pair<double, const char*> cases[] = {{3, "3"},
                                                  {1.5, "1.5"},
                                                  {0, "0"},
                                                  {160, "160"},
                                                  {783.41391234567891, "783.413912345679"},
                                                  {0.1 + 0.2, "0.3"},
                                                  {-2.25, "-2.25"},
                                                  {1e15, "1E+15"},
                                                  {0.00001, "1E-05"}};
  for (auto [v, text] : cases) EXPECT_EQ(simulator::CsvNumberText(v), text) << v;
}

// Runs minutes 0..last through the engine, displaying every `unit` minutes.
void RunEngine(Model& m, simulator::FireEngine& engine, int last, int unit = 1) {
  // SpreadStep runs every minute, but WriteMinuteOutputs only runs on multiples of unit. For
  // example, last 10 with unit 5 writes at minutes 0, 5 and 10.
  for (int t = 0; t <= last; ++t) {
    m.ElapsedMinutes = static_cast<std::int16_t>(t);
    engine.SpreadStep(m);
    if (t % unit == 0) engine.WriteMinuteOutputs(m);
  }
}

TEST(FireResults, SpreadAreaFile) {
  struct Case {
    int endMinutes;
    const char* line2;
  } cases[] = {{180, "\"3\",\"1\""}, {90, "\"1.5\",\"1\""}};
  for (const Case& c : cases) {
    sim_fixture::TempFolder folder;
    Model m = MakeModel(3, 3, 10, {"A", 0.4, 0.9, 0.1, 0}, "北", 5, c.endMinutes);
    m.StateFolder = folder.Path();
    m.SaveResults = true;
    // Minute 0 keeps the 北 wind at 5 from MakeModel. From minute 5 on, the table gives 東 at 7,
    // which the rows for 5 and 10 must show.
    for (std::size_t t = 5; t < m.WindTable.size(); ++t)
      m.WindTable[t] = {simulator::kEast, 7, t == 5 ? std::int16_t{-1} : std::int16_t{0}};
    fire_test::AddFireStart(m, 2, 2);
    simulator::FireEngine engine;
    RunEngine(m, engine, 10, 5);
    EXPECT_TRUE(engine.Errors().empty());
    const std::string text = ReadUtf8(folder.Path() / "Output" / U8("延焼面積.csv"));
    const std::string expectedHead =
        std::string("\"終了時間(時間)\",\"単位時間(分)\"\r\n") + c.line2 +
        "\r\n\"\"\r\n"
        "\"経過時間(分)\",\"風向\",\"風速(メートル毎秒)\",\"延焼建物数(軒)\",\"延焼面積(平方メートル)\"\r\n"
        "\"0\",\"北\",\"5\",\"0\",\"40\"\r\n";
    ASSERT_EQ(text.substr(0, expectedHead.size()), expectedHead);
    // Lines for minutes 0, 5 and 10 only, with the wind of each minute.
    const std::string rest = text.substr(expectedHead.size());
    EXPECT_EQ(rest.find("\"5\",\"東\",\"7\",\"0\","), 0u) << rest;
    EXPECT_NE(rest.find("\r\n\"10\",\"東\",\"7\",\"0\","), std::string::npos) << rest;
    // Four header lines plus the rows for minutes 0, 5 and 10.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 7);
  }
}

TEST(FireResults, UnitTimeFiveForOneHourGivesThirteenLines) {
  sim_fixture::TempFolder folder;
  Model m = MakeModel(3, 3, 10, {}, "北", 5, 60);
  m.StateFolder = folder.Path();
  m.SaveResults = true;
  fire_test::AddFireStart(m, 2, 2);
  simulator::FireEngine engine;
  RunEngine(m, engine, 60, 5);
  const std::string text = ReadUtf8(folder.Path() / "Output" / U8("延焼面積.csv"));
  // Minutes 0, 5, …, 60 give 13 rows after the 4 header lines. The end of 60 minutes is written as
  // 1 hour.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4 + 13);
  EXPECT_NE(text.find("\"1\",\"1\"\r\n"), std::string::npos);
  EXPECT_NE(text.find("\r\n\"55\",\"北\",\"5\","), std::string::npos);
  EXPECT_NE(text.find("\r\n\"60\",\"北\",\"5\","), std::string::npos);
  EXPECT_EQ(text.find("\r\n\"59\","), std::string::npos);
}

TEST(FireResults, NewRunReplacesTheFiles) {
  sim_fixture::TempFolder folder;
  Model m = MakeModel(3, 3, 10, {}, "北", 5);
  m.StateFolder = folder.Path();
  m.SaveResults = true;
  fire_test::AddFireStart(m, 2, 2);
  simulator::FireEngine engine;
  RunEngine(m, engine, 3);
  // The second run returns to minute 0 with the same engine. The file must hold only its header
  // and the rows for minutes 0 and 1 (6 lines), with nothing left from the first run.
  RunEngine(m, engine, 1);
  const std::string text = ReadUtf8(folder.Path() / "Output" / U8("延焼面積.csv"));
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 6);
}

TEST(FireResults, HeatLogWithTreesOnly) {
  struct Case {
    bool trees, saveResults, saveImages;
    bool logExists;
    bool rows;
  } cases[] = {
      {true, true, false, true, true},
      {true, false, true, true, false},  // pictures only: the header alone
      {false, true, false, false, false},
  };
  for (const Case& c : cases) {
    sim_fixture::TempFolder folder;
    Model m = MakeModel(3, 3, 10, {}, "北", 3);
    m.StateFolder = folder.Path();
    m.SaveResults = c.saveResults;
    m.SaveImages = c.saveImages;
    m.TreesEnabled = c.trees ? simulator::kTrue : simulator::kFalse;
    m.SpreadJudgement = simulator::kSpeedLimitOrHeat;
    fire_test::AddFireStart(m, 2, 2);
    simulator::FireEngine engine;
    RunEngine(m, engine, 1);
    const fs::path log = folder.Path() / "Output" / U8("受熱量結果.csv");
    ASSERT_EQ(fs::exists(log), c.logExists);
    if (!c.logExists) continue;
    const std::string text = ReadUtf8(log);
    const std::string header =
        "\"経過時間(分)\",\"火元メッシュI番号\",\"火元メッシュJ番号\",\"受熱メッシュI番号\",\"受熱メッシュJ番号\","
        "\"火元からみた受熱位置\",\"受熱温度(℃)\"\r\n";
    ASSERT_EQ(text.substr(0, header.size()), header);
    if (!c.rows) {
      EXPECT_EQ(text, header);
      continue;
    }
    // Minute 1 from the centre under 北: k = 1 (NW) first, then k = 2 (N).
    const std::string first = "\"1\",\"2\",\"2\",\"1\",\"1\",\"風上(斜め)\",\"";
    EXPECT_EQ(text.substr(header.size(), first.size()), first);
    // The downwind neighbour's temperature matches ReceivedTemperatureValue's worked value for k 6
    // at 10 m.
    EXPECT_NE(text.find("\"1\",\"2\",\"2\",\"2\",\"3\",\"風下\",\"783.413"), std::string::npos);
    // The header plus one row for each of the eight neighbours of (2,2) at minute 1.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 9);
  }
}

// A log whose last row was cut (the program killed while it wrote) gets the
// next minute's rows after its last whole row, not glued to the cut one.
TEST(FireResults, TheNextMinuteDropsARowCutInTheMiddle) {
  sim_fixture::TempFolder folder;
  Model m = MakeModel(3, 3, 10, {}, "北", 3);
  m.StateFolder = folder.Path();
  m.SaveResults = true;
  m.TreesEnabled = simulator::kTrue;
  m.SpreadJudgement = simulator::kSpeedLimitOrHeat;
  fire_test::AddFireStart(m, 2, 2);
  simulator::FireEngine engine;
  RunEngine(m, engine, 1);
  const fs::path log = folder.Path() / "Output" / U8("受熱量結果.csv");
  // The bytes are read raw here, so the prefix comparison below checks the file byte for byte.
  const std::string whole = platform::ReadWholeFile(log);
  ASSERT_EQ(whole.substr(whole.size() - 2), "\r\n");
  // This appends a fragment of a row with no CR LF, as a write cut short would leave it.
  std::ofstream(log, std::ios::binary | std::ios::app) << "\"2\",\"2\",\"2\",\"1";
  m.ElapsedMinutes = 2;
  // Only SpreadStep runs for minute 2, so the heat log rows come from the spread step itself.
  engine.SpreadStep(m);
  EXPECT_TRUE(engine.Errors().empty());
  const std::string text = platform::ReadWholeFile(log);
  ASSERT_GT(text.size(), whole.size());
  EXPECT_EQ(text.substr(0, whole.size()), whole);
  const std::string added = text.substr(whole.size());
  EXPECT_EQ(added.rfind("\"2\",\"", 0), 0u) << added;
  // A fragment glued to a new row would give a line with other than six commas, so this loop
  // catches it.
  for (std::size_t start = 0; start < added.size();) {  // every added line is a whole row of seven items
    const std::size_t end = added.find("\r\n", start);
    ASSERT_NE(end, std::string::npos);
    const std::string row = added.substr(start, end - start);
    EXPECT_EQ(std::count(row.begin(), row.end(), ','), 6) << row;
    start = end + 2;
  }
}

TEST(FireResults, UnwritableFolderIsReportedAndTheRunGoesOn) {
  sim_fixture::TempFolder folder;
  // "Output" exists as a file: the folder cannot be made.
  std::ofstream(folder.Path() / "Output") << "x";
  Model m = MakeModel(3, 3, 10, {}, "北", 5);
  m.StateFolder = folder.Path();
  m.SaveResults = true;
  m.TreesEnabled = simulator::kTrue;
  fire_test::AddFireStart(m, 2, 2);
  std::vector<std::string> seen;
  // The callback is handed each error as it is raised, so its count must match Errors().
  simulator::FireEngine engine([&](const std::string& e) { seen.push_back(e); });
  RunEngine(m, engine, 5);
  EXPECT_FALSE(seen.empty());
  EXPECT_EQ(seen.size(), engine.Errors().size());
  EXPECT_LE(seen.size(), 3u) << "each error once per run";
  // The file standing in the folder's place is left unchanged.
  EXPECT_EQ(platform::ReadWholeFile(folder.Path() / "Output"), "x");
  // The fire still advances: the start cell is burning or has reached state 9.
  EXPECT_TRUE(simulator::IsBurning(m.MeshFireStates(2, 2)) || m.MeshFireStates(2, 2) == 9);
}

TEST(FireResults, NoStateFolderWritesNothing) {
  // With no state folder set, saving is reported as an error and no "Output" appears in the
  // working directory.
  Model m = MakeModel(3, 3, 10, {}, "北", 5);
  m.SaveResults = true;
  fire_test::AddFireStart(m, 2, 2);
  simulator::FireEngine engine;
  RunEngine(m, engine, 1);
  EXPECT_FALSE(engine.Errors().empty());
  EXPECT_FALSE(fs::exists("Output"));
}

}  // namespace
