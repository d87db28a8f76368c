// The windows of steps 3 to 8 opened on a state whose background is there but
// refused (a 12-bit JPEG, which no reader here decodes): each says why, in the
// words step 2 uses for a picture it cannot open, before anything else.
#include <gtest/gtest.h>

#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cores/ui/core_step.h"
#include "mesh_division/ui/division_step.h"
#include "mesh_properties/ui/mesh_step.h"
#include "outlines/ui/outline_step.h"
#include "platform/files/files.h"
#include "platform/widgets/picture_box.h"
#include "road_network/ui/network_step.h"
#include "store/data_files.h"
#include "store/table_files.h"
#include "tests/support/recording_host.h"
#include "tests/support/source_dir.h"
#include "tests/support/store_fixture.h"
#include "tests/support/window_test.h"
#include "trees/ui/tree_step.h"
#include "wizard/ui/background_step.h"

namespace {

namespace fs = std::filesystem;
using platform::MsgResult;

using Make =
    std::function<std::unique_ptr<QWidget>(store::DataStore&, const platform::Services&, varmodata::WizardHost&)>;
struct Step {
  int step;
  Make make;
  std::function<void(QWidget&)> load;
};

template <class Window>
Step StepOf(int step) {
  return {step, [](auto& s, auto& sv, auto& h) { return std::make_unique<Window>(s, sv, h, nullptr); },
          [](QWidget& w) { static_cast<Window&>(w).Form_Load(); }};
}

class StepBackgroundTest : public test_support::WindowTest {
 protected:
  // A data set at `step` whose background "背景.jpg" in the state folder is a
  // 12-bit JPEG; the store as the program opens a step (the status file read,
  // no tables).
  store::DataStore RefusedAtStep(const store_fixture::TempDir& root, int step) {
    store::DataStore written = store_fixture::SmallDataSet(root.Path() / "base");
    written.CurrentStep = static_cast<std::int16_t>(step);
    written.ImageType = ".jpg";
    store_fixture::WriteAll(written);
    background_ = written.StateFolder / "背景.jpg";
    fs::copy_file(test_support::SourcePath("tests/platform/pictures/jpeg_12bit.jpg"), background_,
                  fs::copy_options::overwrite_existing);
    store::DataStore s;
    s.StatusFilePath = written.StatusFilePath;
    store::ReadDataFile(s, common::DataFileCode::File_Status);
    return s;
  }

  // Why the picture is refused, as the picture reader says it.
  std::string Reason() {
    platform::PictureBox box;
    try {
      box.Surface().LoadPicture(background_);
    } catch (const platform::FileError& e) {
      return e.what();
    }
    ADD_FAILURE() << "the picture was read";
    return {};
  }

  fs::path background_;
};

// Step 2 says the reason under its heading; steps 3 to 7 say it in the same
// words, step 8 under the line its missing background shows; each as its
// first box, under "注意！", and the window shows no picture.
TEST_F(StepBackgroundTest, EveryStepSaysWhyItsBackgroundIsRefusedFirst) {
  std::string step2Heading;  // what step 2 says before the reason
  {
    const store_fixture::TempDir root;
    store::DataStore s = RefusedAtStep(root, 2);
    test_support::RecordingHost host;
    varmodata::Form2 form(s, services_, host, nullptr);
    s.BackgroundPath = background_;
    s.FurthestStep = 2;
    prompter_.Expect("画像ファイルを読み込めません！", MsgResult::OK).Expect("画像を指定して下さい", MsgResult::OK);
    form.Form_Load();
    ASSERT_FALSE(prompter_.Asked().empty());
    EXPECT_EQ(prompter_.Asked().front().title, "注意！");
    const std::string words = prompter_.Asked().front().text;
    CheckScripts();
    const std::string reason = Reason();
    ASSERT_GT(words.size(), reason.size());
    ASSERT_EQ(words.substr(words.size() - reason.size()), reason) << words;
    step2Heading = words.substr(0, words.size() - reason.size());
  }

  const std::vector<Step> steps = {StepOf<varmodata::Form3>(3), StepOf<varmodata::Form4>(4),
                                   StepOf<varmodata::Form5>(5), StepOf<varmodata::Form6>(6),
                                   StepOf<varmodata::Form7>(7), StepOf<varmodata::Form8>(8)};
  for (const Step& step : steps) {
    SCOPED_TRACE("step " + std::to_string(step.step));
    const store_fixture::TempDir root;
    store::DataStore s = RefusedAtStep(root, step.step);
    const std::string expected = (step.step == 8 ? "背景画像ファイルが読み込めません！\r\n" : step2Heading) + Reason();
    prompter_.Expect(expected, MsgResult::OK);
    test_support::RecordingHost host;
    std::unique_ptr<QWidget> window = step.make(s, services_, host);
    step.load(*window);
    ASSERT_EQ(prompter_.Asked().size(), 1u);
    EXPECT_EQ(prompter_.Asked().front().text, expected);
    EXPECT_EQ(prompter_.Asked().front().title, "注意！");
    EXPECT_EQ(prompter_.Asked().front().icon, platform::MsgIcon::Exclamation);
    CheckScripts();
    EXPECT_TRUE(s.BackgroundPath.empty() || s.BackgroundPath == background_);
    EXPECT_TRUE(host.led.empty());
  }
}

}  // namespace
