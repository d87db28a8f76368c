// Step 4's opening through its logic: the building file, the window's picture
// and the stored mesh are read in that order within the state's hold, and
// each failure stops the reading where the window stops telling.
#include "mesh_properties/step4_opening.h"

#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/codes.h"
#include "platform/files/folder_lock.h"
#include "store/data_files.h"
#include "tests/support/folder_held.h"
#include "tests/support/save_elsewhere.h"
#include "tests/support/store_fixture.h"

namespace {

namespace fs = std::filesystem;
using common::DataFileCode;

// Each test writes the small data set to a temporary folder, then clears the tables and mesh size
// in memory, so any value seen afterwards was read by OpenStep4.
class Step4OpeningTest : public ::testing::Test {
 protected:
  store_fixture::TempDir dir;
  store::DataStore s = store_fixture::SmallDataSet(dir.Path());
  // Set by the picture callback: whether it ran, whether the state folder was held at that moment,
  // and the building count then.
  bool pictureTaken = false;
  bool heldAtPicture = false;
  std::int32_t buildingsAtPicture = -1;

  void SetUp() override {
    store_fixture::WriteAll(s);
    store::ClearDataTables(s);
    s.MeshColumns = s.MeshRows = s.MeshWidth = 0;
  }
  fs::path File(DataFileCode code) const { return store::DataFilePath(s.StateFolder, code); }
  // Runs OpenStep4 with a callback for the window's picture load that records the moment and
  // returns pictureLoads; after the call the folder must no longer be held.
  mesh_properties::Step4Opening Open(bool pictureLoads = true) {
    const mesh_properties::Step4Opening opening = mesh_properties::OpenStep4(s, [&] {
      pictureTaken = true;
      heldAtPicture = test_support::FolderHeld(s.StateFolder);
      buildingsAtPicture = s.BuildingCount;
      return pictureLoads;
    });
    EXPECT_FALSE(test_support::FolderHeld(s.StateFolder)) << "let go before the window shows anything";
    return opening;
  }
};

TEST_F(Step4OpeningTest, ReadsTheBuildingsThenTakesThePictureThenReadsTheMesh) {
  const mesh_properties::Step4Opening opening = Open();
  EXPECT_FALSE(opening.busy);
  EXPECT_TRUE(heldAtPicture);
  // Three buildings already in memory when the callback runs show the building file was read
  // first, and the held folder shows the picture is taken within the hold.
  EXPECT_EQ(buildingsAtPicture, 3) << "the building file is read before the picture is waited for";
  EXPECT_TRUE(opening.pictureLoaded && opening.buildingFileFound && opening.meshRead);
  EXPECT_FALSE(opening.buildingsUnread);
  EXPECT_FALSE(opening.meshProblem);
  // The small set's mesh is 3 columns by 2 rows.
  EXPECT_EQ(s.MeshColumns, 3);
  EXPECT_EQ(s.MeshRows, 2);
}

// Each failure and what is read after it: nothing once the picture fails or
// the buildings are missing or unreadable; an unreadable mesh is a message.
TEST_F(Step4OpeningTest, AFailureStopsTheReadingWhereTheWindowStops) {
  enum class Fault { Picture, NoBuildings, BadBuildings, BadMesh, NoMesh };
  struct Case {
    const char* name;
    Fault fault;
    bool buildingFileFound;
    bool buildingsUnread;
    std::int32_t buildings;
  };
  const Case cases[] = {
      {"the picture fails", Fault::Picture, true, false, 3},
      {"no building file", Fault::NoBuildings, false, false, 0},
      {"an unreadable building file", Fault::BadBuildings, true, true, 0},
      {"an unreadable mesh", Fault::BadMesh, true, false, 3},
      {"no stored mesh", Fault::NoMesh, true, false, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Rewriting the whole set each round undoes the previous case's damage to the files before
    // this case's fault is applied.
    store::DataStore whole = store_fixture::SmallDataSet(dir.Path());
    store_fixture::WriteAll(whole);
    store::ClearDataTables(s);
    s.MeshColumns = s.MeshRows = s.MeshWidth = 0;
    if (c.fault == Fault::NoBuildings) fs::remove(File(DataFileCode::File_Buildings));
    if (c.fault == Fault::BadBuildings) std::ofstream(File(DataFileCode::File_Buildings)) << "not,a\nbuilding file\n";
    if (c.fault == Fault::BadMesh) std::ofstream(File(DataFileCode::File_MeshProperties)) << "not,a\nmesh\n";
    // Removing the layout file leaves no stored mesh; that gives no problem message, only meshRead
    // false.
    if (c.fault == Fault::NoMesh) fs::remove(File(DataFileCode::File_MeshLayout));
    pictureTaken = false;
    const mesh_properties::Step4Opening opening = Open(c.fault != Fault::Picture);
    EXPECT_TRUE(pictureTaken) << "the picture is taken whatever the building file";
    EXPECT_EQ(opening.pictureLoaded, c.fault != Fault::Picture);
    EXPECT_EQ(opening.buildingFileFound, c.buildingFileFound);
    EXPECT_EQ(static_cast<bool>(opening.buildingsUnread), c.buildingsUnread);
    EXPECT_EQ(s.BuildingCount, c.buildings);
    // meshRead is false in every case; the mesh width is checked in all but the unreadable mesh
    // case.
    EXPECT_FALSE(opening.meshRead);
    if (c.fault != Fault::BadMesh) {
      EXPECT_EQ(s.MeshWidth, 0) << "no mesh is read after a failure before it";
    }
    EXPECT_EQ(opening.meshProblem.has_value(), c.fault == Fault::BadMesh);
    if (opening.meshProblem) {
      // rfind from position 0 matches only at the start, so the message must begin with this fixed
      // text.
      EXPECT_EQ(opening.meshProblem->rfind("メッシュデータが読み込めません！もう一度作成して下さい。\r\n", 0), 0u);
    }
  }
}

TEST_F(Step4OpeningTest, AStateSavedElsewhereIsNotReadNorThePictureTaken) {
  const test_support::SaveElsewhere save(s.StateFolder);
  // A short lock wait lets OpenStep4 give up quickly while another save holds the folder; the wait
  // is set to -1 again after the call.
  platform::FolderLock::SetWaitForTesting(std::chrono::milliseconds(100));
  const mesh_properties::Step4Opening opening = mesh_properties::OpenStep4(s, [&] {
    pictureTaken = true;
    return true;
  });
  platform::FolderLock::SetWaitForTesting(std::chrono::milliseconds(-1));
  // A busy result carries the message that another program is saving, and neither the picture
  // callback nor the building read has run.
  ASSERT_TRUE(opening.busy);
  EXPECT_NE(opening.busy->find("他のプログラムがこのデータを保存しています"), std::string::npos);
  EXPECT_FALSE(pictureTaken);
  EXPECT_EQ(s.BuildingCount, 0);
}

}  // namespace
