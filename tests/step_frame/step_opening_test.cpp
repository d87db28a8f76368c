// The rule by which a step reads the files it needs.
#include "step_frame/step_opening.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "store/data_files.h"
#include "tests/support/store_fixture.h"

namespace {

namespace fs = std::filesystem;

// The files a step needs, in order: the first missing or unreadable one is
// named; a table the store holds already is not read again, and a file that
// is only looked for is not read at all.
TEST(ReadRequiredFiles, NamesTheFirstFileMissingOrUnreadable) {
  using common::DataFileCode;
  const store_fixture::TempDir root;
  store::DataStore written = store_fixture::SmallDataSet(root.Path() / "base");
  store_fixture::WriteAll(written);
  auto spoil = [&](DataFileCode code, bool folder) {
    const fs::path path = store::DataFilePath(written.StateFolder, code);
    fs::remove(path);
    if (folder) fs::create_directory(path);
  };
  auto fresh = [&] {
    store::DataStore s;
    s.StateFolder = written.StateFolder;
    return s;
  };
  const auto codes = {DataFileCode::File_Buildings, DataFileCode::File_MeshLayout, DataFileCode::File_Blocks,
                      DataFileCode::File_MeshProperties, DataFileCode::File_MeshBlocks};
  store::DataStore s = fresh();
  EXPECT_EQ(step_frame::ReadRequiredFiles(s, codes), std::nullopt);
  EXPECT_EQ(s.BuildingCount, written.BuildingCount);
  EXPECT_EQ(s.BlockCount, written.BlockCount);
  EXPECT_EQ(s.MeshWidth, written.MeshWidth);

  // A file only looked for is named when it is missing, and not read when it is there.
  spoil(DataFileCode::File_MeshBlocks, false);
  EXPECT_EQ(step_frame::ReadRequiredFiles(s, codes), "　メッシュ＿ブロック.csvファイルが見つかりません！　");
  spoil(DataFileCode::File_MeshBlocks, true);
  EXPECT_EQ(step_frame::ReadRequiredFiles(s, codes), std::nullopt);
  // Held already: the buildings are not read again, so a file spoiled since does not matter.
  spoil(DataFileCode::File_Buildings, true);
  EXPECT_EQ(step_frame::ReadRequiredFiles(s, codes), std::nullopt);
  // Read afresh it is named, and nothing after it is read.
  store::DataStore again = fresh();
  const std::optional<std::string> unreadable = step_frame::ReadRequiredFiles(again, codes);
  ASSERT_TRUE(unreadable);
  EXPECT_EQ(unreadable->rfind("　建物＿形態.csvファイルが読み込めません！　\r\n", 0), 0u) << *unreadable;
  EXPECT_EQ(again.MeshWidth, 0);
  // Missing: named, whatever is held.
  spoil(DataFileCode::File_Buildings, false);
  EXPECT_EQ(step_frame::ReadRequiredFiles(s, codes), "　建物＿形態.csvファイルが見つかりません！　");
}

}  // namespace
