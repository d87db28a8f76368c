// The five side files: byte-exact round trips, the place-text encoding of
// households, the record structure of shelters and obstructions, and what the
// readers accept or refuse.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "petri/net_model.h"
#include "petri/side_files.h"
#include "platform/files/files.h"
#include "platform/texts/text.h"
#include "store/data_files.h"
#include "store/petri_records.h"
#include "tests/support/source_dir.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using petri::SideFile;

// A net whose places 1..3 lie at (10k, 5k).
store::PetriNet SmallNet() {
  store::PetriNet net;
  petri::ClearNet(net);
  // Place k sits at (10k, 5k), so places 1, 2 and 3 are at (10, 5), (20, 10) and (30, 15); the
  // formatted households and shelters print these positions.
  for (int k = 1; k <= 3; ++k) petri::Create_PLACE(net, 0, 10 * k, 5 * k);
  return net;
}

store::PetriSideTables SampleTables() {
  store::PetriSideTables t;
  // Each table keeps an unused element 0 and counts its records from 1, so the count is one less
  // than the vector's size.
  t.TranAnalysisItems = {{}, {1, 2, 3}, {4, 5, 6}};
  t.TranAnalysisCount = 2;
  // Households 1 to 3 lie at places 2, 0 and 3, and their last two fields are the ones written as
  // quoted side text.
  t.Households = {{}, {0, 0, 2, 1, 3, 4, 5, -1, 1}, {0, 0, 0, 2, 0, 0, 0, -4, 0}, {0, 0, 3, 0, 1, 1, 1, 7, -9}};
  t.HouseholdCount = 3;
  store::Shelter s1;
  s1.SetPlace = 1;
  // Lists keep a leading 0 before their entries: {0, 4, 9} carries the 2 transitions of
  // InputTranCount, and s2 has only the 0.
  s1.InputTranCount = 2;
  s1.InputTrans = {0, 4, 9};
  s1.OutputPlaceLists = {{}, {2, {0, 5, 6}}, {0, {0}}};
  store::Shelter s2;
  s2.SetPlace = 3;
  s2.InputTrans = {0};
  s2.OutputPlaceLists = {{}};
  t.Shelters = {{}, s1, s2};
  t.ShelterCount = 2;
  store::Obstruction o1;
  o1.X = 12, o1.Y = 100, o1.SetPlace = 7, o1.Time = 90.5, o1.InhibitTran1 = 3, o1.InhibitTran2 = 4;
  o1.Count1 = 3, o1.Voice1 = 1, o1.Colour1 = 5;
  o1.Down1 = {0, 1, 2, 3}, o1.Up1 = {0, 4, 5, 6};
  o1.Count2 = 0, o1.Down2 = {0}, o1.Up2 = {0};
  o1.SubnetStartPlace = 10, o1.SubnetStartTran = 11, o1.SubnetStartArc = 12;
  o1.SubnetEndPlace = 13, o1.SubnetEndTran = 14, o1.SubnetEndArc = 15;
  store::Obstruction o2;
  o2.X = 1, o2.Y = 2, o2.Down1 = {0}, o2.Up1 = {0};
  // o2 leaves its first subnet empty (Count1 0) and fills the second, the record shape whose
  // written lines ShelterAndObstructionRecords looks for.
  o2.Count2 = 2, o2.Voice2 = 1, o2.Colour2 = -1, o2.Down2 = {0, 8, 9}, o2.Up2 = {0, 9, 8};
  t.Obstructions = {{}, o1, o2};
  t.ObstructionCount = 2;
  t.DangerZones = {{}, {30, 40, 2, 1, 2, 600, 255}, {50, 60, 0, 3, 4, 0.25, 0}, {70, 80, 1, 5, 6, 1200, 3}};
  t.DangerZoneCount = 3;
  return t;
}

// Each kind cast to int indexes kPetriSideFileSuffixes, giving the file name that also names its
// golden file.
const SideFile kKinds[] = {SideFile::TranAnalysis, SideFile::Household, SideFile::Shelter, SideFile::Obstruction,
                           SideFile::DangerZone};

// With VARMO_UPDATE_GOLDEN=1 the actual bytes are written first, so that run passes and refreshes
// the file; a missing file yields a message that never equals the bytes, so the check fails with
// the hint.
std::string Golden(const std::string& name, const std::string& actual) {
  const fs::path golden = test_support::SourcePath("tests/petri") / "golden" / name;
  const char* update = std::getenv("VARMO_UPDATE_GOLDEN");
  if (update != nullptr && std::string(update) == "1") std::ofstream(golden, std::ios::binary) << actual;
  if (!fs::exists(golden)) return "(missing " + golden.string() + "; run with VARMO_UPDATE_GOLDEN=1)";
  return platform::ReadWholeFile(golden);
}

TEST(SideFiles, EveryKindRoundTripsByteForByte) {
  const store::PetriNet net = SmallNet();
  store::PetriSideTables tables = SampleTables();
  for (SideFile kind : kKinds) {
    const std::string name = "sample" + std::string(store::kPetriSideFileSuffixes[static_cast<int>(kind)]);
    SCOPED_TRACE(name);
    // 10 and 2 are the mesh width and pixels per metre, which the danger-zone reading gives back
    // in the mesh.
    const std::string bytes = petri::FormatSideFile(kind, tables, net, 10, 2, name);
    EXPECT_EQ(bytes, Golden(name, bytes));
    store::PetriSideTables back;
    petri::DangerZoneMesh mesh;
    ASSERT_TRUE(petri::ParseSideFile(kind, bytes, name, back, &mesh));
    EXPECT_EQ(petri::SideCount(back, kind), petri::SideCount(tables, kind));
    // Formatting what was parsed must give the same bytes again, so nothing the reader drops or
    // changes goes unseen.
    EXPECT_EQ(petri::FormatSideFile(kind, back, net, 10, 2, name), bytes);
    if (kind == SideFile::DangerZone) {
      EXPECT_TRUE(mesh.present);
      EXPECT_EQ(mesh.MeshWidth, 10);
      EXPECT_EQ(mesh.PixelsPerMetre, 2);
      EXPECT_EQ(back.DangerZones, tables.DangerZones);
    }
    if (kind == SideFile::Obstruction) {
      EXPECT_EQ(back.Obstructions, tables.Obstructions);
    } else if (kind == SideFile::Shelter) {
      EXPECT_EQ(back.Shelters, tables.Shelters);
    } else if (kind == SideFile::Household) {
      EXPECT_EQ(back.Households, tables.Households);
    } else if (kind == SideFile::TranAnalysis) {
      EXPECT_EQ(back.TranAnalysisItems, tables.TranAnalysisItems);
    }
  }
}

TEST(SideFiles, HouseholdsTakeTheirPlacePositionAndEncodeTheSide) {
  // Not const: formatting writes each household's place position into the table, as the last check
  // shows.
  store::PetriSideTables tables = SampleTables();
  // Side files are CP932 text; converting to UTF-8 lets the checks use plain literals. Mesh width
  // and pixels per metre are 0 here.
  const std::string text =
      platform::Cp932ToUtf8(petri::FormatSideFile(SideFile::Household, tables, SmallNet(), 0, 0, "h"));
  // Place 1 on the left is "-0", place 1 on the right "0", none " ", -4 is "-3".
  EXPECT_NE(text.find("\r\n0,20,10,1,1,2,3,4,\"-0\",\"0\"\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\r\n1,0,0,2,-1,-1,-1,-1,\"-3\",\" \"\r\n"), std::string::npos) << text;
  // Side values keep their sign and lose one from their size, so 7 is written "6" and -9 "-8".
  EXPECT_NE(text.find("\r\n2,30,15,0,2,0,0,0,\"6\",\"-8\"\r\n"), std::string::npos) << text;
  EXPECT_EQ(tables.Households[1].X, 20);  // the position stays in memory
}

TEST(SideFiles, ShelterAndObstructionRecords) {
  store::PetriSideTables tables = SampleTables();
  const std::string shelters =
      platform::Cp932ToUtf8(petri::FormatSideFile(SideFile::Shelter, tables, SmallNet(), 0, 0, "s"));
  // Records are numbered from 0 in the file: shelter 2 starts as 1 and carries the position (30,
  // 15) of place 3.
  EXPECT_NE(shelters.find("\r\n\" \",2,8,0\r\n1,30,15,2,0\r\n"), std::string::npos) << shelters;
  const std::string obstructions =
      platform::Cp932ToUtf8(petri::FormatSideFile(SideFile::Obstruction, tables, SmallNet(), 0, 0, "o"));
  // Count1 0: line 3 of the record is followed at once by the subnet-2 line.
  EXPECT_NE(obstructions.find("\r\n\" \",0,0,0\r\n\" \",2,1,-1\r\n\" \",\" \",7,8\r\n"), std::string::npos)
      << obstructions;

  // Records without any subnet-2 line end where the next record begins, also
  // at the end of the file.
  std::string bare;
  // Eight header lines come before the first record, as in the malformed obstruction case below.
  for (int k = 0; k < 8; ++k) bare += "\"h\"\r\n";
  // Record 1 has Count1 1 with one-entry Down1 and Up1 lines; record 2 has Count1 0, Voice1 1 and
  // Colour1 2, and stops at the end of the text.
  bare += "0,1,2,3,4.5,5,6\r\n\" \",1,2,3,4,5,6\r\n\" \",1,0,0\r\n\" \",\" \",9\r\n\" \",\" \",8\r\n";
  bare += "1,1,2,3,4.5,5,6\r\n\" \",1,2,3,4,5,6\r\n\" \",0,1,2";  // last line without CR LF
  store::PetriSideTables read;
  ASSERT_TRUE(petri::ParseSideFile(SideFile::Obstruction, platform::Utf8ToCp932(bare), "o", read));
  ASSERT_EQ(read.ObstructionCount, 2);
  // The 9 of the Down1 line reads back as 10 after the leading 0, as list entries are kept one
  // higher than written.
  EXPECT_EQ(read.Obstructions[1].Down1, (std::vector<std::int32_t>{0, 10}));
  // The first line of record 2 follows the Up1 line of record 1, so record 1 gets no subnet-2
  // data.
  EXPECT_EQ(read.Obstructions[1].Count2, 0);
  EXPECT_EQ(read.Obstructions[2].Voice1, 1);
  EXPECT_EQ(read.Obstructions[2].Colour1, 2);
}

TEST(SideFiles, RowsAreTheLinesPresent) {
  const std::string zones = "\"a\",\"b\"\r\n10,2\r\n\"h\"\r\n0,1,2,0,5,1,1,0\r\n1,1,2,0,5,1,1,0\r\n2,1,2,0,5,1,1,0";
  store::PetriSideTables t;
  petri::DangerZoneMesh mesh;
  ASSERT_TRUE(petri::ParseSideFile(SideFile::DangerZone, zones, "z", t, &mesh));
  EXPECT_EQ(t.DangerZoneCount, 3);
  const std::string items = "\"h\"\r\n0,1,2,3\r\n1,4,5,6";
  ASSERT_TRUE(petri::ParseSideFile(SideFile::TranAnalysis, items, "a", t));
  EXPECT_EQ(t.TranAnalysisCount, 2);
  EXPECT_EQ(t.TranAnalysisItems[2].TargetTran, 7);
}

TEST(SideFiles, MalformedFilesAreRefusedWithTheirLine) {
  // Each case names the 1-based line that the DataFileError must report.
  const struct {
    SideFile kind;
    std::string text;
    std::int64_t line;
  } cases[] = {
      {SideFile::TranAnalysis, "\"h\"\r\n0,1,2\r\n", 2},    // a column missing
      {SideFile::TranAnalysis, "\"h\"\r\n0,1,x,3\r\n", 2},  // not a number
      {SideFile::Household, "\"n\",\"X座標\"\r\n0,1e20,0,0,0,0,0,0,\" \",\" \"\r\n", 2},
      {SideFile::Shelter, "\"n\",\"X座標\"\r\n\"a\"\r\n\"b\"\r\n0,1,2,3,99999\r\n", 4},  // count beyond the file
      {SideFile::Shelter, "\"n\",\"X座標\"\r\n\"a\"\r\n\"b\"\r\n0,1,2,3,1\r\n\" \",1,2,5\r\n", 5},
      {SideFile::Obstruction,
       "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n0,1,2,3,4,5,6\r\n\" \",1,2,3,4,5,6\r\n"
       "\" \",3,0,0\r\n\" \",\" \",1\r\n",
       12},  // a list shorter than its count
      {SideFile::DangerZone, "\"a\"\r\n10\r\n", 2},
  };
  for (const auto& c : cases) {
    store::PetriSideTables t;
    try {
      petri::ParseSideFile(c.kind, platform::Utf8ToCp932(c.text), "f.csv", t);
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const store::DataFileError& e) {
      EXPECT_EQ(e.Line(), c.line) << c.text << "\n" << e.what();
    }
  }
  store::PetriSideTables t;
  // A lone byte that does not complete a CP932 character is refused too.
  EXPECT_THROW(petri::ParseSideFile(SideFile::TranAnalysis, "\x82", "f.csv", t), store::DataFileError);
}

TEST(SideFiles, ReadSideFilesSkipsOnlyTheBadShelterFile) {
  const test_support::TempFolder temp;
  const fs::path& folder = temp.Path();
  const fs::path stem = folder / "Net";
  const store::PetriNet net = SmallNet();
  store::PetriSideTables tables = SampleTables();
  for (SideFile kind : kKinds) {
    // All five kinds are written valid first, so only the shelter file replaced below can be
    // refused.
    platform::AtomicWriteFile(petri::SideFilePath(stem, kind), petri::FormatSideFile(kind, tables, net, 10, 2, "x"));
  }
  platform::AtomicWriteFile(petri::SideFilePath(stem, SideFile::Shelter),
                            platform::Utf8ToCp932("\"番号\",\"X\"\r\n0,1,2,3,0\r\n"));
  // A refused file leaves its table empty and is listed in notTaken, while the other four kinds
  // still load.
  const petri::SideFilesRead read = petri::ReadSideFiles(stem);
  EXPECT_EQ(read.tables.ShelterCount, 0);
  EXPECT_EQ(read.tables.HouseholdCount, 3);
  EXPECT_EQ(read.tables.ObstructionCount, 2);
  EXPECT_EQ(read.tables.DangerZoneCount, 3);
  EXPECT_EQ(read.tables.TranAnalysisCount, 2);
  ASSERT_EQ(read.notTaken.size(), 1u);
  EXPECT_EQ(read.notTaken[0], petri::SideFilePath(stem, SideFile::Shelter));

  // No side files at all: every table empty.
  const petri::SideFilesRead none = petri::ReadSideFiles(folder / "Other");
  EXPECT_EQ(none.tables.HouseholdCount + none.tables.ShelterCount + none.tables.ObstructionCount +
                none.tables.DangerZoneCount + none.tables.TranAnalysisCount,
            0);
}

}  // namespace
