// The windows of steps 4 to 8 opened on a state whose folder holds the
// leftover of a save from elsewhere, with a background that cannot be read:
// the window says why the background is refused, then tells the leftover
// although it ends early, and the leftover only once while the program runs: a window opened on that state after it, or
// after the start screen that opened the data set, tells nothing of it.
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
#include "mesh_properties/ui/mesh_step.h"
#include "platform/files/file_set.h"
#include "road_network/ui/network_step.h"
#include "store/data_files.h"
#include "store/table_files.h"
#include "tests/support/crafted_sets.h"
#include "tests/support/recording_host.h"
#include "tests/support/store_fixture.h"
#include "tests/support/window_test.h"
#include "trees/ui/tree_step.h"
#include "wizard/ui/start_screen.h"

namespace {

namespace fs = std::filesystem;
using test_support::SetKind;

using Make =
    std::function<std::unique_ptr<QWidget>(store::DataStore&, const platform::Services&, varmodata::WizardHost&)>;
struct Step {
  int step;
  Make make;
  std::function<void(QWidget&)> load;
  std::string refusal;  // what the window says first of its background
};

template <class Window>
Step StepOf(int step, std::string refusal) {
  return {step, [](auto& s, auto& sv, auto& h) { return std::make_unique<Window>(s, sv, h); },
          [](QWidget& w) { static_cast<Window&>(w).Form_Load(); }, std::move(refusal)};
}

const std::vector<Step>& Steps() {
  static const std::vector<Step> steps = {
      StepOf<varmodata::Form4>(4, "画像ファイルを読み込めません！\r\n"),
      StepOf<varmodata::Form5>(5, "画像ファイルを読み込めません！\r\n"),
      StepOf<varmodata::Form6>(6, "画像ファイルを読み込めません！\r\n"),
      StepOf<varmodata::Form7>(7, "画像ファイルを読み込めません！\r\n"),
      StepOf<varmodata::Form8>(8, "背景画像ファイルが読み込めません！\r\n"),
  };
  return steps;
}

class StepLeftoverTest : public test_support::WindowTest {
 protected:
  // A data set at `step` whose background is no picture and whose state
  // folder holds a leftover from elsewhere; the store as the program opens a
  // step (the status file read, no tables).
  store::DataStore LeftoverAtStep(const store_fixture::TempDir& root, int step) {
    store::DataStore written = store_fixture::SmallDataSet(root.Path() / "base");
    written.CurrentStep = static_cast<std::int16_t>(step);
    store_fixture::WriteAll(written);
    std::ofstream(written.StateFolder / (std::string(store::kBackgroundStem) + written.ImageType)) << "no picture";
    const test_support::CraftedStaging unsealed = test_support::CraftedStagingFolders(SetKind::State).front();
    EXPECT_EQ(unsealed.outcome, test_support::Outcome::Foreign);
    test_support::LaySetSurroundings(written.StateFolder, root.Path(), SetKind::State);
    staging_ = test_support::PutCraftedStaging(unsealed, written.StateFolder, root.Path());
    store::DataStore s;
    s.StatusFilePath = written.StatusFilePath;
    store::ReadDataFile(s, common::DataFileCode::File_Status);
    return s;
  }
  // Opens the window of `step`, whose boxes are expected.
  void Open(const Step& step, store::DataStore& s) {
    test_support::RecordingHost host;
    std::unique_ptr<QWidget> window = step.make(s, services_, host);
    step.load(*window);
  }

  fs::path staging_;
};

TEST_F(StepLeftoverTest, AWindowWhoseBackgroundCannotBeReadStillTellsTheLeftoverOnce) {
  for (const Step& step : Steps()) {
    SCOPED_TRACE("step " + std::to_string(step.step));
    const store_fixture::TempDir root;
    store::DataStore s = LeftoverAtStep(root, step.step);
    prompter_.Expect(step.refusal, platform::MsgResult::OK)
        .Expect(platform::LeftoverSaveText({staging_}), platform::MsgResult::OK);
    Open(step, s);
    EXPECT_EQ(prompter_.Asked().size(), 2u);
    // The same window again, as after going back and on: told already.
    store::DataStore again;
    again.StatusFilePath = s.StatusFilePath;
    store::ReadDataFile(again, common::DataFileCode::File_Status);
    prompter_.Expect(step.refusal, platform::MsgResult::OK);
    Open(step, again);
    EXPECT_EQ(prompter_.Asked().size(), 3u);
    EXPECT_EQ(prompter_.Remaining(), 0u);
    CheckScripts();
  }
}

// The data set is opened at its step: the start screen's opening tells the
// leftover, and the step's window, which meets it again, does not.
TEST_F(StepLeftoverTest, ADataSetOpenedAtAStepTellsTheLeftoverAtTheStartScreenOnly) {
  for (const Step& step : Steps()) {
    SCOPED_TRACE("step " + std::to_string(step.step));
    const store_fixture::TempDir root;
    store::DataStore s = LeftoverAtStep(root, step.step);
    prompter_.Expect(platform::LeftoverSaveText({staging_}), platform::MsgResult::OK);
    test_support::RecordingHost host;
    varmodata::Form1 start(s, services_, host);
    start.Form_Load();
    EXPECT_EQ(host.led, std::vector<std::string>{"step" + std::to_string(step.step)});
    prompter_.Expect(step.refusal, platform::MsgResult::OK);
    Open(step, s);
    EXPECT_EQ(prompter_.Asked().size(), 2u);
    EXPECT_EQ(prompter_.Remaining(), 0u);
    CheckScripts();
  }
}

}  // namespace
