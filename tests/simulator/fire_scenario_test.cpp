// A small district built in code, run for 60 minutes under each of the five
// spread judgements: the figures of every minute, the final states and the
// result files are compared with golden text in tests/simulator/golden/, so
// that any change of results shows here.
//
// The same district with cells 1,000 and 5,000 m wide, every cell marked for
// the heat-influence distances, keeps its distances in golden text too: those
// searches reach kilometres, with and past the tree belt's screen.
//
// To regenerate the golden files after an intended change of results, run the
// test with VARMO_UPDATE_GOLDEN=1 in the environment and review the diff.
#include <gtest/gtest.h>

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <tuple>

#include "fire_test_model.h"
#include "platform/files/files.h"
#include "platform/texts/text.h"
#include "simulator/fire/fire_engine.h"
#include "tests/support/sim_fixture.h"
#include "tests/support/source_dir.h"

namespace {

namespace fs = std::filesystem;
using fire_test::CellProperties;
using simulator::Model;

constexpr int kColumns = 6;
constexpr int kRows = 8;

// Class of cell (I, J) in a fixed pattern that mixes every class.
CellProperties CellAt(int i, int j) {
  static const CellProperties kinds[] = {
      {"A", 0.5, 0.9, 0.1, 0},    {"L", 0.4, 0.1, 0.8, 0.1}, {"E", 0.3, 0.5, 0.3, 0.2},
      {"E", 0.45, 0.2, 0.3, 0.5}, {"B", 0.6, 0, 0.2, 0.8},   {"M", 0.35, 0, 0.35, 0.65},
      {"N", 0, 0, 0, 0},          {"A", 0.2, 0.9, 0.1, 0},   {"L", 0.65, 0.1, 0.8, 0.1},
  };
  CellProperties p = kinds[(i * 4 + j * 7) % 9];
  if (p.cls != "N") p.coverage += 0.01 * ((i + 2 * j) % 5);
  return p;
}

Model Scenario(const fs::path& stateFolder, int judgement, int meshWidth) {
  Model m = fire_test::MakeModel(kColumns, kRows, meshWidth, {}, "北", 5, 60);
  for (int i = 1; i <= kColumns; ++i)
    for (int j = 1; j <= kRows; ++j) fire_test::SetCell(m, i, j, CellAt(i, j));
  // Two green-area cells (with their density rows) and one tree belt.
  fire_test::SetCell(m, 4, 6, {"Z2", 0.3, 0.5, 0.5, 0});
  fire_test::SetCell(m, 5, 6, {"Z2", 0.3, 0.5, 0.5, 0});
  m.TreeCount = 2;
  m.TreeClass = {"", "Z1", "Z2"};
  m.TreePositionCount = 3;
  m.TreePosTreeNo = {0, 2, 2, 1};
  m.TreePosK = {0, 4, 5, 3};
  m.TreePosL = {0, 6, 6, 5};
  m.TreePosI = {0, 4, 5, 3};
  m.TreePosJ = {0, 6, 6, 4};
  m.TreePosDistance = {0, 0, 0, 4};
  m.TreePosHeight = {0, 5, 5, 6};
  m.TreePosWidth = {0, 10, 10, 3};
  m.TreePosShieldRate = {0, 70, 55, 60};

  // Buildings of two vertically adjacent cells; one block per built cell,
  // linked to the other block of its building (or to itself).
  m.BuildingCount = kColumns * kRows / 2;
  common::SizeTable(m.BuildingClass, static_cast<std::size_t>(m.BuildingCount), std::string("A"));
  common::SizeTable(m.BuildingIgnitionMinute, static_cast<std::size_t>(m.BuildingCount), 0);
  std::vector<std::pair<int, int>> blockCells;
  for (int i = 1; i <= kColumns; ++i)
    for (int j = 1; j <= kRows; ++j)
      if (m.MeshClass(i, j) != "N") blockCells.emplace_back(i, j);
  const auto blocks = blockCells.size();
  m.BlockCount = static_cast<std::int32_t>(blocks);
  common::SizeTable(m.BlockBuildingNo, blocks);
  common::SizeTable(m.BlockClass, blocks);
  common::SizeTable(m.BlockArea, blocks);
  common::SizeTable(m.BlockLinks, blocks);
  for (std::size_t n = 1; n <= blocks; ++n) {
    const auto [i, j] = blockCells[n - 1];
    m.BlockBuildingNo[n] = ((i - 1) * kRows + (j - 1)) / 2 + 1;
    const std::string& cls = m.MeshClass(i, j);
    m.BlockClass[n] = (cls == "E" || cls == "Z2") ? "A" : cls;
    m.BlockArea[n] = static_cast<std::int32_t>(100 * m.MeshCoverage(i, j));
    m.MeshBlocks[static_cast<std::size_t>((i - 1) * kRows + j)][1] = static_cast<std::int32_t>(n);
  }
  for (std::size_t n = 1; n <= blocks; ++n) {
    m.BlockLinks[n][1] = static_cast<std::int32_t>(n);
    for (std::size_t o = 1; o <= blocks; ++o)
      if (o != n && m.BlockBuildingNo[o] == m.BlockBuildingNo[n]) m.BlockLinks[n][1] = static_cast<std::int32_t>(o);
  }

  simulator::PrepareCellInputs(m);
  fire_test::AddFireStart(m, 2, 2, 0, 1);
  fire_test::AddFireStart(m, 5, 3, 10, 2);
  simulator::HeatDistancePoint p;
  p.MeshI = 2;
  p.MeshJ = 3;
  m.HeatPoints = {simulator::HeatDistancePoint{}, p};
  if (meshWidth != 10) {
    // Fires spread little between cells this wide: more fire starts make
    // zones up to 3 wide and 3 deep, one under the tree belt's screen (3,4
    // screens toward 3,5) and, later, one on the screen's protected side.
    for (const auto& [i, j, minute] : {std::tuple{3, 4, 0},
                                       {2, 4, 5},
                                       {4, 4, 5},
                                       {3, 3, 10},
                                       {3, 2, 15},
                                       {1, 7, 20},
                                       {2, 7, 25},
                                       {3, 5, 40},
                                       {6, 8, 45}})
      fire_test::AddFireStart(m, i, j, minute, 0);
    for (int i = 1; i <= kColumns; ++i)
      for (int j = 1; j <= kRows; ++j) {
        if (i == p.MeshI && j == p.MeshJ) continue;
        simulator::HeatDistancePoint q;
        q.MeshI = i;
        q.MeshJ = j;
        m.HeatPoints.push_back(q);
      }
  }
  m.SpreadJudgement = static_cast<std::int16_t>(judgement);
  m.TreesEnabled = simulator::kTrue;
  m.SaveResults = true;
  m.StateFolder = stateFolder;
  return m;
}

// Every digit of the double (as printf's "%.17g" in the C locale), so that the
// smallest change of a sum shows. to_chars ignores the locale: printf would
// write a decimal comma once a test in the same process has set a comma locale.
std::string Num(double v) {
  char buf[40];
  const auto end = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 17).ptr;
  return std::string(buf, end);
}

// Runs minutes 0..60 (display every 5 minutes) and describes the run.
std::string RunScenario(int judgement, int meshWidth = 10) {
  sim_fixture::TempFolder folder;
  Model m = Scenario(folder.Path(), judgement, meshWidth);
  simulator::FireEngine engine;
  std::ostringstream out;
  out << "judgement " << judgement << "\n";
  for (int t = 0; t <= m.EndMinutes; ++t) {
    m.ElapsedMinutes = static_cast<std::int16_t>(t);
    engine.SpreadStep(m);
    if (t % 5 == 0) engine.WriteMinuteOutputs(m);
    const auto& f = m.LastTally;
    const auto& h = m.HeatPoints[1];
    out << "T" << t << " buildings " << f.BuildingCount << " area " << Num(f.BuildingArea) << " cells " << f.MeshCount
        << " " << Num(f.MeshArea) << " burning " << f.BurningMeshCount << " " << Num(f.BurningMeshArea) << " heat "
        << h.DownwindM << "/" << h.SideM << "/" << h.UpwindM << "\n";
    for (std::size_t n = 2; n < m.HeatPoints.size(); ++n) {
      const auto& q = m.HeatPoints[n];
      if (q.DownwindM + q.SideM + q.UpwindM != 0)
        out << "  heat " << q.MeshI << "," << q.MeshJ << " " << q.DownwindM << "/" << q.SideM << "/" << q.UpwindM
            << "\n";
    }
  }
  out << "states\n";
  for (int j = 1; j <= kRows; ++j) {
    for (int i = 1; i <= kColumns; ++i) out << (i > 1 ? " " : "") << m.MeshFireStates(i, j);
    out << "\n";
  }
  out << "ignition\n";
  for (int j = 1; j <= kRows; ++j) {
    for (int i = 1; i <= kColumns; ++i) out << (i > 1 ? " " : "") << m.MeshIgnitionMinute(i, j);
    out << "\n";
  }
  out << "buildings\n";
  for (int b = 1; b <= m.BuildingCount; ++b)
    out << b << " " << m.BuildingClass[b] << " " << m.BuildingIgnitionMinute[b] << "\n";
  const auto& h = m.HeatPoints[1];
  out << "maxima " << h.MaxNW << " " << h.MaxN << " " << h.MaxNE << " " << h.MaxE << " " << h.MaxSE << " " << h.MaxS
      << " " << h.MaxSW << " " << h.MaxW << "\n";
  for (std::size_t n = 2; n < m.HeatPoints.size(); ++n) {
    const auto& q = m.HeatPoints[n];
    out << "maxima " << q.MeshI << "," << q.MeshJ << " " << q.MaxNW << " " << q.MaxN << " " << q.MaxNE << " " << q.MaxE
        << " " << q.MaxSE << " " << q.MaxS << " " << q.MaxSW << " " << q.MaxW << "\n";
  }
  for (const char* name : {"延焼面積.csv", "受熱量結果.csv"}) {
    const fs::path path = folder.Path() / "Output" / fs::path(std::u8string(name, name + std::strlen(name)));
    out << "file " << name << "\n";
    std::string text = platform::Cp932ToUtf8(platform::ReadWholeFile(path));
    std::erase(text, '\r');  // the bytes' CR LF is checked by the result-file tests
    out << text;
  }
  EXPECT_TRUE(engine.Errors().empty());
  return out.str();
}

// Compares the run with its golden file (or writes it, see above).
void ExpectGolden(const std::string& actual, const std::string& name) {
  const fs::path golden = test_support::SourcePath("tests/simulator") / "golden" / name;
  const char* update = std::getenv("VARMO_UPDATE_GOLDEN");
  if (update != nullptr && std::string(update) == "1") {
    fs::create_directories(golden.parent_path());
    std::ofstream(golden, std::ios::binary) << actual;
    GTEST_SKIP() << "golden file written: " << golden;
  }
  ASSERT_TRUE(fs::exists(golden)) << golden << " is missing; run with VARMO_UPDATE_GOLDEN=1 to create it";
  EXPECT_EQ(actual, platform::ReadWholeFile(golden));
}

class FireScenario : public ::testing::TestWithParam<int> {};

TEST_P(FireScenario, MatchesGolden) {
  const int judgement = GetParam();
  const std::string actual = RunScenario(judgement);
  ExpectGolden(actual, "fire_scenario_judgement" + std::to_string(judgement) + ".txt");
  // The same run twice gives the same result.
  EXPECT_EQ(RunScenario(judgement), actual);
}

INSTANTIATE_TEST_SUITE_P(AllJudgements, FireScenario, ::testing::Values(0, 1, 2, 3, 4));

TEST(FireScenarioWideMesh, MatchesGolden) {
  for (const int width : {1000, 5000}) {
    SCOPED_TRACE(width);
    ExpectGolden(RunScenario(simulator::kSpeedLimitOrHeat, width),
                 "fire_scenario_wide" + std::to_string(width) + ".txt");
  }
}

}  // namespace
