// The one way a step opens its files: the read runs inside the hold and only
// there, the hold is let go before the call returns (also when the read
// throws), and a folder that cannot be held comes back as text, nothing read.
#include "step_frame/step_opening.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/folder_lock.h"
#include "store/data_files.h"
#include "store/opening.h"
#include "tests/support/crafted_sets.h"
#include "tests/support/folder_held.h"
#include "tests/support/save_elsewhere.h"
#include "tests/support/store_fixture.h"

namespace {

namespace fs = std::filesystem;

// What the logged hold finds, set by each case.
struct Found {
  bool held = true;
  std::string busy;
  std::string leftover;
};
Found gFound;
std::vector<std::string> gLog;

// A hold that writes when it is taken and let go.
class LoggedHold {
 public:
  explicit LoggedHold(const fs::path& folder) { gLog.push_back("hold " + folder.string()); }
  ~LoggedHold() { gLog.push_back("let go"); }
  LoggedHold(const LoggedHold&) = delete;
  LoggedHold& operator=(const LoggedHold&) = delete;
  bool Held() const { return gFound.held; }
  std::string Busy() const { return gFound.busy; }
  std::string Leftover() const { return gFound.leftover; }
};

TEST(OpenStepFiles, ReadsOnlyWithinTheHoldAndLetsGoBeforeTheCallerGoesOn) {
  using Log = std::vector<std::string>;
  struct Case {
    const char* name;
    Found found;
    bool readThrows;
    Log log;
    std::optional<std::string> busy, leftover;
  };
  const Case cases[] = {
      {"held", {true, "", ""}, false, {"hold f", "read", "let go", "returned"}, std::nullopt, std::nullopt},
      {"held, a leftover", {true, "", "left"}, false, {"hold f", "read", "let go", "returned"}, std::nullopt, "left"},
      {"not held", {false, "busy", "left"}, false, {"hold f", "let go", "returned"}, "busy", "left"},
      {"the read throws", {true, "", ""}, true, {"hold f", "read", "let go", "thrown"}, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gLog.clear();
    gFound = c.found;
    step_frame::OpeningNotes notes;
    try {
      notes = step_frame::OpenStepFiles<LoggedHold>("f", [&] {
        gLog.push_back("read");
        if (c.readThrows) throw std::runtime_error("unreadable");
      });
      gLog.push_back("returned");
    } catch (const std::runtime_error&) {
      gLog.push_back("thrown");
    }
    EXPECT_EQ(gLog, c.log);
    EXPECT_EQ(notes.busy, c.busy);
    EXPECT_EQ(notes.leftover, c.leftover);
  }
}

// With the state's own hold: the state folder and its data set's folder are
// held while the read runs and free once the call returns.
TEST(OpenStepFiles, HoldsTheStateAndItsDataSetWhileItReads) {
  const store_fixture::TempDir dir;
  store::DataStore s = store_fixture::SmallDataSet(dir.Path());
  store_fixture::WriteAll(s);
  const fs::path dataSet = s.StateFolder.parent_path();
  bool heldWhileRead = false;
  const step_frame::OpeningNotes notes = step_frame::OpenStepFiles(s.StateFolder, [&] {
    heldWhileRead = test_support::FolderHeld(s.StateFolder) && test_support::FolderHeld(dataSet);
  });
  EXPECT_TRUE(heldWhileRead);
  EXPECT_FALSE(test_support::FolderHeld(s.StateFolder));
  EXPECT_FALSE(test_support::FolderHeld(dataSet));
  EXPECT_FALSE(notes.busy);
  EXPECT_FALSE(notes.leftover);
}

// A save of another program that does not end in time, and an interrupted
// save that cannot be finished: the message comes back, the read never runs.
TEST(OpenStepFiles, AStateThatCannotBeHeldComesBackAsTextUnread) {
  std::optional<test_support::CraftedStaging> refused;
  for (const test_support::CraftedStaging& c : test_support::CraftedStagingFolders(test_support::SetKind::State))
    if (c.outcome == test_support::Outcome::Refused && !refused) refused = c;
  ASSERT_TRUE(refused);
  for (const bool saving : {true, false}) {
    SCOPED_TRACE(saving ? "saved elsewhere" : "an unfinished save");
    const store_fixture::TempDir dir;
    store::DataStore s = store_fixture::SmallDataSet(dir.Path() / "base");
    store_fixture::WriteAll(s);
    std::optional<test_support::SaveElsewhere> save;
    std::vector<fs::path> staging;
    if (saving)
      save.emplace(s.StateFolder);
    else
      staging.push_back(test_support::PutCraftedStaging(*refused, s.StateFolder, dir.Path()));
    platform::FolderLock::SetWaitForTesting(std::chrono::milliseconds(100));
    bool read = false;
    const step_frame::OpeningNotes notes = step_frame::OpenStepFiles(s.StateFolder, [&] { read = true; });
    platform::FolderLock::SetWaitForTesting(std::chrono::milliseconds(-1));
    EXPECT_FALSE(read);
    EXPECT_EQ(notes.busy, store::BusyText(s.StateFolder, saving, staging));
  }
}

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
