/*
 * Fills a store::DataStore with a small, hand-set data set and writes it out through the store's
 * own writer. SmallDataSet sets every table in memory only; WriteAll then creates the state folder
 * and writes each file code in kAllCodes, in that order.
 */
#include "tests/support/store_fixture.h"

namespace store_fixture {

namespace fs = std::filesystem;

namespace {

// Writes the points into slots 1, 2, … in order; the caller sets the vertex count separately, and
// slots past the last point are not touched.
void SetPolygon(common::VertexRow& x, common::VertexRow& y, std::initializer_list<std::pair<double, double>> pts) {
  int v = 1;
  for (auto [px, py] : pts) {
    x[static_cast<std::size_t>(v)] = px;
    y[static_cast<std::size_t>(v)] = py;
    ++v;
  }
}

}  // namespace

store::DataStore SmallDataSet(const fs::path& base, const std::string& dataName, const std::string& stateName) {
  store::DataStore s;
  s.DataName = dataName;
  s.StateName = stateName;
  s.ImageType = ".jpg";
  s.CurrentStep = 4;
  s.FurthestStep = 5;
  s.PixelsPerMetre = 2;
  s.BaseFolder = base;
  s.StateFolder = store::StateFolderPath(base, dataName, stateName);
  s.StatusFilePath = s.StateFolder / "データ作成状況.csv";

  // Buildings: a square "A", a triangle "B", a pentagon "L".
  s.SizeBuildings(3);
  s.BuildingVertexCount[1] = 4;
  SetPolygon(s.BuildingX[1], s.BuildingY[1], {{2, 2}, {18.5, 2}, {18.5, 17.25}, {2, 17.25}});
  s.BuildingClass[1] = "A";
  s.BuildingVertexCount[2] = 3;
  SetPolygon(s.BuildingX[2], s.BuildingY[2], {{22, 3}, {38.125, 10}, {22, 18}});
  s.BuildingClass[2] = "B";
  s.BuildingVertexCount[3] = 5;
  SetPolygon(s.BuildingX[3], s.BuildingY[3], {{42, 22}, {55.3333333333333, 22}, {58, 30}, {50, 38.0000001}, {42, 30}});
  s.BuildingClass[3] = "L";

  // Blocks: building 1 and 2 whole, building 3 cut in two.
  s.SizeBlocks(4);
  // Entry 0 is unused; blocks 3 and 4 both copy building 3's whole outline and class, so the two
  // blocks share one shape.
  const int buildingOf[] = {0, 1, 2, 3, 3};
  for (int k = 1; k <= 4; ++k) {
    const int b = buildingOf[k];
    s.BlockBuildingNo[k] = b;
    s.BlockVertexCount[k] = s.BuildingVertexCount[b];
    s.BlockX[k] = s.BuildingX[b];
    s.BlockY[k] = s.BuildingY[b];
    s.BlockClass[k] = s.BuildingClass[b];
    s.BlockArea[k] = 60 + k;
  }

  // Mesh: 3 columns, 2 rows of 10 m.
  s.MeshColumns = 3;
  s.MeshRows = 2;
  s.MeshWidth = 10;
  s.MeshClass.Resize(3, 2);
  s.MeshCoverage.Resize(3, 2);
  s.MeshRateA.Resize(3, 2);
  s.MeshRateB.Resize(3, 2);
  s.MeshRateC.Resize(3, 2);
  for (int i = 1; i <= 3; ++i) {
    for (int j = 1; j <= 2; ++j) s.MeshClass(i, j) = "N";
  }
  s.MeshClass(1, 1) = "A";
  s.MeshCoverage(1, 1) = 0.1234;
  s.MeshRateA(1, 1) = 0.9;
  s.MeshRateB(1, 1) = 0.1;
  s.MeshClass(2, 1) = "E";
  s.MeshCoverage(2, 1) = 0.45;
  s.MeshRateA(2, 1) = 0.333;
  s.MeshRateB(2, 1) = 0.334;
  s.MeshRateC(2, 1) = 0.333;
  s.MeshClass(3, 2) = "Z2";
  s.MeshCoverage(3, 2) = 1;
  s.MeshRateC(3, 2) = 1;

  common::SizeTable(s.MeshBlocks, 6);
  s.MeshBlocks[1][1] = 1;  // cell (1, 1)
  s.MeshBlocks[3][1] = 2;  // cell (2, 1)
  s.MeshBlocks[6][1] = 3;  // cell (3, 2)
  // Cell (3, 2) lists both blocks of building 3 in its first two slots.
  s.MeshBlocks[6][2] = 4;
  common::SizeTable(s.MeshBlockCheck, 6);

  common::SizeTable(s.BlockGroupNo, 4, std::int16_t{1});
  common::SizeTable(s.BlockLinkCheck, 4);
  common::SizeTable(s.BlockLinks, 4);
  const char* checks[] = {"", "なし", "True", "False", "False"};
  for (int k = 1; k <= 4; ++k) {
    s.BlockLinkCheck[k] = checks[k];
    // Blocks 1 and 2 link to themselves; blocks 3 and 4 both link to block 3.
    s.BlockLinks[k][1] = k <= 2 ? k : 3;
  }
  // SizeTable filled every entry with 1, including entry 0, which no block uses; that entry is set
  // back to 0 here.
  s.BlockGroupNo[0] = 0;

  // Trees: a belt and a green area, three protection rows.
  s.SizeTrees(2);
  s.TreeVertexCount[1] = 4;
  SetPolygon(s.TreeX[1], s.TreeY[1], {{20, 20}, {40, 20}, {40, 22}, {20, 22}});
  s.TreeClass[1] = "Z1";
  s.TreeVertexCount[2] = 3;
  SetPolygon(s.TreeX[2], s.TreeY[2], {{42, 24}, {58, 24}, {50, 39}});
  s.TreeClass[2] = "Z2";
  s.SizeTreePositions(3);
  // Each row holds tree number, K, L, I, J: rows 1 and 2 belong to tree 1, and row 3 belongs to
  // tree 2 with distance 1, height 6 and rate 29.
  const int rows[3][5] = {{1, 2, 2, 2, 1}, {1, 2, 2, 1, 1}, {2, 3, 2, 3, 2}};
  for (int k = 1; k <= 3; ++k) {
    s.TreePosTreeNo[k] = rows[k - 1][0];
    s.TreePosK[k] = rows[k - 1][1];
    s.TreePosL[k] = rows[k - 1][2];
    s.TreePosI[k] = rows[k - 1][3];
    s.TreePosJ[k] = rows[k - 1][4];
    s.TreePosDistance[k] = k == 3 ? 1 : 2.5;
    s.TreePosHeight[k] = k == 3 ? 6 : 3;
    s.TreePosWidth[k] = 10;
    s.TreePosShieldRate[k] = static_cast<std::int16_t>(k == 3 ? 29 : 100);
  }

  // Road network: three intersections on a line, a hidden node, an evacuee.
  s.IntersectionCount = 4;
  common::SizeTable(s.Intersections, 4);
  // Node 4 at x 10 lies between nodes 1 and 2 on y = 20, but no road uses it; it is the evacuee
  // point's connection node on road 1.
  const double nodes[4][2] = {{0, 20}, {30.5, 20}, {60, 20}, {10, 20}};
  for (int k = 1; k <= 4; ++k) {
    s.Intersections[k].X = nodes[k - 1][0];
    s.Intersections[k].Y = nodes[k - 1][1];
  }
  s.Intersections[1].OutsideConnection = store::kTrue;
  s.Intersections[3].OutsideConnection = store::kTrue;
  s.Intersections[4].EvacueeConnection = store::kTrue;
  s.Intersections[4].OutsideConnection = store::kTrue;
  s.RoadCount = 2;
  common::SizeTable(s.Roads, 2);
  s.Roads[1].StartNode = 1;
  s.Roads[1].EndNode = 2;
  s.Roads[2].StartNode = 2;
  s.Roads[2].EndNode = 3;
  s.EvacueePointCount = 1;
  // The evacuee point lies inside building 1 (x 2..18.5, y 2..17.25) and is joined to road 1 at
  // node 4, which is at nearly the same x.
  common::SizeTable(s.EvacueePoints, 1);
  s.EvacueePoints[1].BuildingNo = 1;
  s.EvacueePoints[1].X = 10.25;
  s.EvacueePoints[1].Y = 10;
  s.EvacueePoints[1].ConnectedRoad = 1;
  s.EvacueePoints[1].ConnectionNode = 4;
  return s;
}

void WriteAll(store::DataStore& s) {
  fs::create_directories(s.StateFolder);
  for (int code : kAllCodes) store::WriteDataFile(s, common::ToDataFileCode(code));
}

}  // namespace store_fixture
