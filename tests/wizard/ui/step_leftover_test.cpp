// The windows of steps 5 to 8 opened on a state whose folder holds the
// leftover of a save that cannot be finished, with a background that cannot
// be read: the opening that read the files met the leftover, and the window
// tells it although it ends early (the opening marks it told, so no later
// opening would).
#include <gtest/gtest.h>

#include <QWidget>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cores/ui/core_step.h"
#include "mesh_division/ui/division_step.h"
#include "platform/file_set.h"
#include "road_network/ui/network_step.h"
#include "store/data_files.h"
#include "store/table_files.h"
#include "tests/support/crafted_sets.h"
#include "tests/support/recording_host.h"
#include "tests/support/store_fixture.h"
#include "tests/support/window_test.h"
#include "trees/ui/tree_step.h"

namespace {

namespace fs = std::filesystem;
using test_support::SetKind;

class StepLeftoverTest : public test_support::WindowTest {};

TEST_F(StepLeftoverTest, AWindowWhoseBackgroundCannotBeReadStillTellsTheLeftover) {
  using Make =
      std::function<std::unique_ptr<QWidget>(store::DataStore&, const platform::Services&, varmodata::WizardHost&)>;
  struct Case {
    int step;
    Make make;
    std::function<void(QWidget&)> load;
    std::vector<std::string> afterLeftover;  // what the window says next
  };
  const Case cases[] = {
      {5,
       [](auto& s, auto& sv, auto& h) { return std::make_unique<varmodata::Form5>(s, sv, h); },
       [](QWidget& w) { static_cast<varmodata::Form5&>(w).Form_Load(); },
       {}},
      {6,
       [](auto& s, auto& sv, auto& h) { return std::make_unique<varmodata::Form6>(s, sv, h); },
       [](QWidget& w) { static_cast<varmodata::Form6&>(w).Form_Load(); },
       {}},
      {7,
       [](auto& s, auto& sv, auto& h) { return std::make_unique<varmodata::Form7>(s, sv, h); },
       [](QWidget& w) { static_cast<varmodata::Form7&>(w).Form_Load(); },
       {}},
      {8,
       [](auto& s, auto& sv, auto& h) { return std::make_unique<varmodata::Form8>(s, sv, h); },
       [](QWidget& w) { static_cast<varmodata::Form8&>(w).Form_Load(); },
       {"背景画像ファイルが読み込めません！"}},
  };
  const test_support::CraftedStaging unsealed = test_support::CraftedStagingFolders(SetKind::State).front();
  ASSERT_EQ(unsealed.outcome, test_support::Outcome::Foreign);
  for (const Case& c : cases) {
    SCOPED_TRACE("step " + std::to_string(c.step));
    const store_fixture::TempDir root;
    store::DataStore written = store_fixture::SmallDataSet(root.Path() / "base");
    store_fixture::WriteAll(written);
    std::ofstream(written.StateFolder / (std::string(store::kBackgroundStem) + written.ImageType)) << "no picture";
    test_support::LaySetSurroundings(written.StateFolder, root.Path(), SetKind::State);
    const fs::path staging = test_support::PutCraftedStaging(unsealed, written.StateFolder, root.Path());
    // The store as the program opens a step: the status file read, no tables.
    store::DataStore s;
    s.StatusFilePath = written.StatusFilePath;
    store::ReadDataFile(s, common::DataFileCode::File_Status);
    prompter_.Expect(platform::LeftoverSaveText({staging}), platform::MsgResult::OK);
    for (const std::string& next : c.afterLeftover) prompter_.Expect(next, platform::MsgResult::OK);
    test_support::RecordingHost host;
    std::unique_ptr<QWidget> window = c.make(s, services_, host);
    c.load(*window);
    window.reset();
    EXPECT_EQ(prompter_.Asked().size(), 1 + c.afterLeftover.size());
    EXPECT_EQ(prompter_.Remaining(), 0u);
    CheckScripts();
  }
}

}  // namespace
