// What the editor saves is what the simulator loads: a generated sample
// district's network edited, given an evacuee point on every building, saved,
// and loaded by the simulator's loader.
#include <gtest/gtest.h>

#include <filesystem>

#include "road_network/network_edit.h"
#include "simulator/scenario/loader.h"
#include "store/data_files.h"
#include "tests/support/temp_folder.h"
#include "tools/sample_district.h"

namespace {

// Generates a 400 by 300 sample district with 24 buildings and a road network, opens it, and
// checks the road count against the generator's report before editing. It then inserts an
// intersection at the midpoint of road 1's two end intersections, adds evacuee points on all
// buildings, saves both file sets, and loads the state folder's status file through the
// simulator's loader. Each intersection and road is compared index by index from 1; roads are
// compared only as their common::RoadRow part. The final count expects one intersection per
// building on top of the insertion: with the 24 buildings asked for, 25 more than generated.
TEST(SimulatorReads, TheEditedNetworkWithHiddenNodes) {
  test_support::TempFolder dir;
  tools::SampleOptions options;
  options.width = 400;
  options.height = 300;
  options.buildings = 24;
  options.roadNetwork = true;
  const tools::SampleReport report = tools::MakeSampleDistrict(dir.Path(), options);

  store::DataStore s;
  s.StatusFilePath = report.stateFolder / "データ作成状況.csv";
  store::ReadDataFile(s, common::DataFileCode::File_Status);
  const road_network::OpenResult opened = road_network::OpenNetwork(s);
  ASSERT_FALSE(opened.problem);
  ASSERT_EQ(s.RoadCount, report.roads);
  road_network::Selection sel;
  road_network::InsertIntersection(
      s, 1,
      road_network::Point{(s.Intersections[s.Roads[1].StartNode].X + s.Intersections[s.Roads[1].EndNode].X) / 2,
                          (s.Intersections[s.Roads[1].StartNode].Y + s.Intersections[s.Roads[1].EndNode].Y) / 2},
      road_network::ImageSize{400, 300});
  road_network::PlaceEvacueesOnAllBuildings(s, sel);
  road_network::SaveRoadNetwork(s);
  road_network::SaveEvacuees(s);

  simulator::Model model;
  ASSERT_TRUE(simulator::LoadDataFolder(model, s.StatusFilePath).Succeeded());
  ASSERT_EQ(model.IntersectionCount(), s.IntersectionCount);
  ASSERT_EQ(model.RoadCount(), s.RoadCount);
  for (std::int32_t n = 1; n <= s.IntersectionCount; ++n) {
    const auto& read = model.Intersections[n];
    const auto& saved = s.Intersections[n];
    EXPECT_NEAR(read.X, saved.X, 1e-9) << n;  // 15 significant digits in the file
    EXPECT_NEAR(read.Y, saved.Y, 1e-9) << n;
    EXPECT_EQ(read.OutsideConnection, saved.OutsideConnection) << n;
    EXPECT_EQ(read.EvacueeConnection, saved.EvacueeConnection) << n;
  }
  for (std::int32_t r = 1; r <= s.RoadCount; ++r)
    EXPECT_EQ(model.Roads[r], static_cast<const common::RoadRow&>(s.Roads[r])) << r;
  EXPECT_EQ(model.IntersectionCount(), report.intersections + 1 + s.BuildingCount);
}

}  // namespace
