// The one way an opening reads: the read runs inside the hold and only there,
// the hold is let go before the call returns (also when the read throws), and
// a folder that cannot be held comes back as text, nothing read.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/files/folder_lock.h"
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
  std::vector<fs::path> leftovers;
};
Found gFound;
std::vector<std::string> gLog;

// A hold that writes when it is taken and let go.
class LoggedHold {
 public:
  LoggedHold(const fs::path& folder, store::OpeningScope scope) {
    gLog.push_back("hold " + folder.string() + (scope == store::OpeningScope::FolderAlone ? " alone" : ""));
  }
  ~LoggedHold() { gLog.push_back("let go"); }
  LoggedHold(const LoggedHold&) = delete;
  LoggedHold& operator=(const LoggedHold&) = delete;
  bool Held() const { return gFound.held; }
  std::string Busy() const { return gFound.busy; }
  platform::OpeningNotes Notes() const { return {gFound.leftovers}; }
};

TEST(OpenAndRead, ReadsOnlyWithinTheHoldAndLetsGoBeforeTheCallerGoesOn) {
  using Log = std::vector<std::string>;
  const std::vector<fs::path> left = {"f/.varmo-set-1-2-3"};
  struct Case {
    const char* name;
    Found found;
    bool readThrows;
    Log log;
    std::optional<std::string> busy;
  };
  const Case cases[] = {
      {"held", {true, "", {}}, false, {"hold f", "read", "let go", "returned"}, std::nullopt},
      {"held, a leftover", {true, "", left}, false, {"hold f", "read", "let go", "returned"}, std::nullopt},
      {"not held", {false, "busy", left}, false, {"hold f", "let go", "returned"}, "busy"},
      {"the read throws", {true, "", {}}, true, {"hold f", "read", "let go", "thrown"}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gLog.clear();
    gFound = c.found;
    store::OpenedRead opened;
    try {
      opened = store::OpenAndRead<LoggedHold>("f", [&] {
        gLog.push_back("read");
        if (c.readThrows) throw std::runtime_error("unreadable");
      });
      gLog.push_back("returned");
    } catch (const std::runtime_error&) {
      gLog.push_back("thrown");
    }
    EXPECT_EQ(gLog, c.log);
    EXPECT_EQ(opened.busy, c.busy);
    if (!c.readThrows) {
      EXPECT_EQ(opened.notes.leftovers, c.found.leftovers);
    }
  }
}

// With the real hold: the state folder, and its data set's folder unless the
// folder is opened alone, are held while the read runs and free once the
// call returns.
TEST(OpenAndRead, HoldsTheFoldersOfItsScopeWhileItReads) {
  for (const store::OpeningScope scope : {store::OpeningScope::State, store::OpeningScope::FolderAlone}) {
    const bool alone = scope == store::OpeningScope::FolderAlone;
    SCOPED_TRACE(alone ? "the folder alone" : "a state");
    const store_fixture::TempDir dir;
    store::DataStore s = store_fixture::SmallDataSet(dir.Path());
    store_fixture::WriteAll(s);
    const fs::path dataSet = s.StateFolder.parent_path();
    bool stateHeld = false;
    bool dataSetHeld = false;
    const store::OpenedRead opened = store::OpenAndRead(
        s.StateFolder,
        [&] {
          stateHeld = test_support::FolderHeld(s.StateFolder);
          dataSetHeld = test_support::FolderHeld(dataSet);
        },
        scope);
    EXPECT_TRUE(stateHeld);
    EXPECT_EQ(dataSetHeld, !alone);
    EXPECT_FALSE(test_support::FolderHeld(s.StateFolder));
    EXPECT_FALSE(test_support::FolderHeld(dataSet));
    EXPECT_FALSE(opened.busy);
    EXPECT_TRUE(opened.notes.Empty());
  }
}

// A save of another program that does not end in time, and an interrupted
// save that cannot be finished: the message comes back, the read never runs.
// A folder opened alone says it in the same words.
TEST(OpenAndRead, AFolderThatCannotBeHeldComesBackAsTextUnread) {
  std::optional<test_support::CraftedStaging> refused;
  for (const test_support::CraftedStaging& c : test_support::CraftedStagingFolders(test_support::SetKind::State))
    if (c.outcome == test_support::Outcome::Refused && !refused) refused = c;
  ASSERT_TRUE(refused);
  for (const store::OpeningScope scope : {store::OpeningScope::State, store::OpeningScope::FolderAlone}) {
    for (const bool saving : {true, false}) {
      SCOPED_TRACE(std::string(saving ? "saved elsewhere" : "an unfinished save") +
                   (scope == store::OpeningScope::FolderAlone ? ", the folder alone" : ""));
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
      const store::OpenedRead opened = store::OpenAndRead(
          s.StateFolder, [&] { read = true; }, scope);
      platform::FolderLock::SetWaitForTesting(std::chrono::milliseconds(-1));
      EXPECT_FALSE(read);
      EXPECT_EQ(opened.busy, store::BusyText(s.StateFolder, saving, staging));
    }
  }
}

}  // namespace
