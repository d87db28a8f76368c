// Writes the fuzz seeds into the folder given as the only argument: a valid
// file of every code, prefixed with the code's index and the shape byte.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz/fuzz_input.h"
#include "store/data_files.h"
#include "store/data_store.h"

namespace fs = std::filesystem;

namespace {

store::DataStore Seed(const fs::path& base) {
  store::DataStore s;
  s.DataName = "Sample";
  s.StateName = "初期状態";
  s.ImageType = ".jpg";
  s.CurrentStep = 4;
  s.FurthestStep = 5;
  s.PixelsPerMetre = 2;
  s.StateFolder = store::StateFolderPath(base, s.DataName, s.StateName);
  s.StatusFilePath = s.StateFolder / "データ作成状況.csv";
  store_fuzz::PrepareStore(s, store_fuzz::kSeedShape);
  const char* classes[] = {"", "A", "B", "L", "M"};
  auto polygons = [&](std::int32_t n, common::Table<std::int32_t>& vc, common::Table<common::VertexRow>& x,
                      common::Table<common::VertexRow>& y, common::Table<std::string>& cls, bool trees) {
    common::SizeTable(vc, n);
    common::SizeTable(x, n);
    common::SizeTable(y, n);
    common::SizeTable(cls, n);
    for (int k = 1; k <= n; ++k) {
      vc[k] = 3 + k % 3;
      for (int v = 1; v <= vc[k]; ++v) {
        x[k][v] = 10.5 * k + v;
        y[k][v] = 7.25 * v + 0.001 * k;
      }
      cls[k] = trees ? (k % 2 ? "Z1" : "Z2") : classes[1 + k % 4];
    }
  };
  polygons(s.BuildingCount, s.BuildingVertexCount, s.BuildingX, s.BuildingY, s.BuildingClass, false);
  polygons(s.BlockCount, s.BlockVertexCount, s.BlockX, s.BlockY, s.BlockClass, false);
  polygons(s.TreeCount, s.TreeVertexCount, s.TreeX, s.TreeY, s.TreeClass, true);
  common::SizeTable(s.BlockBuildingNo, 4);
  common::SizeTable(s.BlockArea, 4);
  common::SizeTable(s.BlockGroupNo, 4, std::int16_t{1});
  common::SizeTable(s.BlockLinkCheck, 4, std::string("なし"));
  common::SizeTable(s.BlockLinks, 4);
  for (int k = 1; k <= 4; ++k) {
    s.BlockBuildingNo[k] = 1 + k % 3;
    s.BlockArea[k] = 50 + k;
    s.BlockLinks[k][1] = k;
  }
  for (auto* g : {&s.MeshCoverage, &s.MeshRateA, &s.MeshRateB, &s.MeshRateC}) g->Resize(s.MeshColumns, s.MeshRows);
  s.MeshClass.Resize(s.MeshColumns, s.MeshRows, "N");
  s.MeshClass(1, 1) = "E";
  s.MeshCoverage(1, 1) = 0.45;
  s.MeshRateA(1, 1) = 0.9;
  s.MeshRateB(1, 1) = 0.1;
  common::SizeTable(s.MeshBlocks, static_cast<std::size_t>(s.MeshColumns * s.MeshRows));
  s.MeshBlocks[1][1] = 1;
  s.MeshBlocks[2][1] = 2;
  s.TreePositionCount = 2;
  for (auto* t : {&s.TreePosTreeNo, &s.TreePosK, &s.TreePosL, &s.TreePosI, &s.TreePosJ}) common::SizeTable(*t, 2, 1);
  for (auto* t : {&s.TreePosDistance, &s.TreePosHeight, &s.TreePosWidth}) common::SizeTable(*t, 2, 2.5);
  common::SizeTable(s.TreePosShieldRate, 2, std::int16_t{80});
  common::SizeTable(s.Intersections, 4);
  for (int k = 1; k <= 4; ++k) {
    s.Intersections[k].X = 30.5 * k;
    s.Intersections[k].Y = 20;
  }
  s.Intersections[4].EvacueeConnection = store::kTrue;
  common::SizeTable(s.Roads, 2);
  s.Roads[1] = {};
  s.Roads[1].StartNode = 1;
  s.Roads[1].EndNode = 2;
  s.Roads[2].StartNode = 2;
  s.Roads[2].EndNode = 3;
  s.EvacueePointCount = 1;
  common::SizeTable(s.EvacueePoints, 1);
  s.EvacueePoints[1].BuildingNo = 1;
  s.EvacueePoints[1].X = 10.25;
  s.EvacueePoints[1].ConnectedRoad = 1;
  s.EvacueePoints[1].ConnectionNode = 4;
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s SEED_FOLDER\n", argv[0]);
    return 2;
  }
  const fs::path out = argv[1];
  const fs::path work = out / ".state";
  fs::create_directories(out);
  store::DataStore s = Seed(work);
  fs::create_directories(s.StateFolder);
  for (int index = 0; index < store_fuzz::kCodeCount; ++index) {
    const int code = store_fuzz::kCodes[index];
    store::WriteDataFile(s, code);
    std::ifstream in(store::DataFilePath(s.StateFolder, code), std::ios::binary);
    std::string bytes(std::istreambuf_iterator<char>(in), {});
    std::ofstream seed(out / ("code" + std::to_string(code)), std::ios::binary | std::ios::trunc);
    seed.put(static_cast<char>(index));
    seed.put(static_cast<char>(store_fuzz::kSeedShape));
    seed << bytes;
  }
  fs::remove_all(work);
  return 0;
}
