// The Petri-net save of a data set whose background is itself a bitmap: its
// copy and the bitmap have the same name, and the bitmap is the file that
// remains.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "petri/generation.h"
#include "petri/net_commands.h"
#include "petri/net_save.h"
#include "platform/files/files.h"
#include "platform/pictures/drawing_surface.h"
#include "tests/petri/petri_fixture.h"
#include "tests/support/folder_tree.h"
#include "tests/support/source_dir.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Bitmaps of every depth and layout a planner's tools write: the save
// writes the whole set, with the bitmap of the decoded picture (not the
// file's own bytes) as <DataName>.bmp, from the picture the window decoded
// and from the file decoded anew alike, and the next opening reads the net.
TEST(BmpBackground, TheWholeSetIsSavedWithTheBitmapAsTheBmp) {
  for (const char* name :
       {"bmp_1.bmp", "bmp_4.bmp", "bmp_8.bmp", "bmp_rle4.bmp", "bmp_rle8.bmp", "bmp_16_bitfields.bmp", "bmp_24.bmp",
        "bmp_32.bmp", "bmp_32_bitfields.bmp", "bmp_os2.bmp", "bmp_topdown.bmp"}) {
    SCOPED_TRACE(name);
    const test_support::TempFolder temp;
    const fs::path folder = temp.Path() / "Town" / "初期状態";
    fs::create_directories(folder);
    const std::string bytes = platform::ReadWholeFile(test_support::SourcePath("tests/platform/pictures") / name);
    const fs::path background = folder / "背景.bmp";
    platform::AtomicWriteFile(background, bytes);

    store::DataStore s = petri_fixture::Network({{0, 10}, {30, 10}}, {{1, 2}});
    s.StateFolder = folder;
    s.DataName = "Town";
    s.ImageType = ".bmp";
    s.BackgroundPath = background;
    petri::BuildPetriNet(s, petri_fixture::DefaultLane(), false);

    const std::string bitmap = petri::BitmapBytes(platform::DecodePictureBytes(bytes, background));
    ASSERT_FALSE(bitmap.empty());
    const std::map<std::string, std::string> expectedNames = {
        {"Town.Ndata", ""}, {"Town.Sdata", ""}, {"Town.bmp", bitmap}, {"背景.bmp", bytes}};

    platform::DrawingSurface surface;
    surface.LoadPicture(background);
    const petri::DecodedBackground held{background, surface.Picture(), *platform::StampOf(background)};
    for (const petri::DecodedBackground* decoded : {static_cast<const petri::DecodedBackground*>(nullptr), &held}) {
      SCOPED_TRACE(decoded != nullptr ? "from the picture held" : "decoded anew");
      const petri::SaveOutcome saved = petri::SaveNet(s, decoded);
      ASSERT_TRUE(saved.saved) << (saved.said.Notices.empty() ? "" : saved.said.Notices.front().Text);
      std::map<std::string, std::string> files = test_support::FolderTree(folder);
      for (auto& [file, content] : files)
        if (file.ends_with("data")) content.clear();
      EXPECT_EQ(files, expectedNames);

      store::DataStore opened = petri_fixture::Network({}, {});
      opened.StateFolder = folder;
      opened.DataName = "Town";
      opened.ImageType = ".bmp";
      EXPECT_TRUE(petri::LoadSavedNet(opened).read);
      EXPECT_EQ(opened.PlaceCount, s.PlaceCount);
    }
  }
}

}  // namespace
