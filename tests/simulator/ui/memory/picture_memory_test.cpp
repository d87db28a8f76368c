// The largest pictures that open (16384 × 16384 pixels, a gigabyte decoded)
// are held once in the whole program: the process's peak (VmHWM) stays
// within the picture limit plus 300 MB when the simulator opens a state on
// such a background, when the data change takes one as its new background
// and rebuilds the state with it, and when the Petri-net save writes its
// bitmap (step 2: step2_memory_test.cpp). A copy of the picture for the map
// drawn over it would take the peak past two gigabytes.
//
// Its own program, run under a lock of its own: it needs about 1.2 GB, and
// the peak it reads is the whole process's.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <cstdint>
#include <memory>
#include <string>

#include "data_change/ui/data_change_window.h"
#include "data_change/ui/new_state_dialog.h"
#include "petri/generation.h"
#include "petri/net_save.h"
#include "platform/files/files.h"
#include "platform/pictures/drawing_surface.h"
#include "platform/system/memory.h"
#include "simulator/ui/main_window.h"
#include "tests/petri/petri_fixture.h"
#include "tests/simulator/ui/memory/large_pictures.h"
#include "tests/support/sanitizer.h"
#include "tests/support/sim_fixture.h"
#include "tests/support/window_test.h"
#include "tools/sample_district.h"

namespace {

namespace fs = std::filesystem;
using platform::MsgResult;

constexpr const char* kGreeting = "出火点を指定";
using namespace large_pictures;

class PictureMemoryTest : public test_support::WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
#if defined(VARMO_UNDER_ASAN)
    GTEST_SKIP() << "the sanitizer's allocator holds memory of its own";
#endif
    platform::KeepFreedMemory();  // as the programs' main sets the allocator
  }
  void TearDown() override {
    window.reset();
    main.reset();
    WindowTest::TearDown();
  }
  // A small state whose background is the file `picture` (its name's
  // extension gives the kind).
  fs::path StateOn(const fs::path& picture) {
    sim_fixture::StateFolderBuilder b(temp_.Path() / "Data", "Large", "初期状態");
    b.WriteNetwork = false;
    b.Status.ImageType = picture.extension().string();
    b.Background = sim_fixture::StateFolderBuilder::Place::None;
    b.AerialPhoto = sim_fixture::StateFolderBuilder::Place::None;
    const fs::path status = b.Write();
    fs::rename(picture, b.StateFolder() / ("背景" + b.Status.ImageType));
    return status;
  }
  void OpenMain(const std::string& commandLine) {
    prompter_.Expect(kGreeting, MsgResult::OK);
    main = std::make_unique<varmo::Form1>(model, services_);
    main->Startup(commandLine);
    ASSERT_TRUE(main->DataShown());
    QApplication::processEvents();
  }

  simulator::Model model;
  std::unique_ptr<varmo::Form1> main;
  std::unique_ptr<QWidget> window;
};

TEST_F(PictureMemoryTest, TheSimulatorOpensAStateOnTheLargestPicturesWithinTheLimit) {
  struct Case {
    const char* name;
    void (*write)(const fs::path&);
  };
  for (const Case& c : {Case{"背景.png", WriteFlatPng}, Case{"背景.jpg", WriteFlatJpeg}}) {
    SCOPED_TRACE(c.name);
    const fs::path file = temp_.Path() / c.name;
    c.write(file);
    const fs::path status = StateOn(file);
    ResetPeak();
    OpenMain(status.string());
    EXPECT_EQ(main->Map->Picture1->PictureWidth(), kSide);
    EXPECT_LE(PeakMegabytes(), kAllowedMb);
    main.reset();
    fs::remove_all(temp_.Path() / "Data");
  }
}

TEST_F(PictureMemoryTest, TheDataChangeTakesTheLargestPictureAndRebuildsWithinTheLimit) {
  tools::SampleOptions o;
  o.width = 480;
  o.height = 360;
  o.buildings = 120;
  tools::MakeSampleDistrict(temp_.Path() / "Data", o);
  const fs::path file = temp_.Path() / "large.jpg";
  WriteFlatJpeg(file);
  ResetPeak();
  OpenMain("");
  window = main->MakeDataChangeWindow();
  auto* form = static_cast<varmo::Form5*>(window.get());
  form->show();
  dialogs_.ExpectOpenFile(file);
  prompter_.Expect("航空写真も追加しますか", MsgResult::No);
  form->Command6->click();
  QApplication::processEvents();
  ASSERT_EQ(form->MapBox().PictureWidth(), kSide);
  EXPECT_LE(PeakMegabytes(), kAllowedMb) << "背景画像を変更";

  prompter_.Expect("フォルダ名を設定して下さい", MsgResult::OK);
  form->Command3->click();
  varmo::Form6 dialog(*form, model, services_);
  prompter_.Expect("データ作成が完了しました", MsgResult::OK).Expect(kGreeting, MsgResult::OK);
  dialog.Command1->click();
  QApplication::processEvents();
  EXPECT_EQ(model.StateName, "変更1");
  EXPECT_EQ(main->Map->Picture1->PictureWidth(), kSide);
  EXPECT_LE(PeakMegabytes(), kAllowedMb) << "the rebuild";
}

// The step-8 window holds the picture as its surface decoded it and draws
// the network over it; the Petri-net save writes the picture's bitmap from it.
TEST_F(PictureMemoryTest, ThePetriNetSaveWritesTheBitmapOfTheLargestPictureWithinTheLimit) {
  store::DataStore s = petri_fixture::Network({{0, 100}, {100, 100}}, {{1, 2}});
  s.StateFolder = temp_.Path();
  s.DataName = "Town";
  s.ImageType = ".jpg";
  s.BackgroundPath = temp_.Path() / "背景.jpg";
  WriteFlatJpeg(s.BackgroundPath);
  petri::BuildPetriNet(s, petri_fixture::DefaultLane(), false);
  ResetPeak();
  platform::DrawingSurface surface;
  const QImage held = surface.LoadPicture(s.BackgroundPath);
  for (int k = 0; k < 64; ++k) surface.Line(0, k * 256, kSide - 1, k * 256, common::Rgb{255, 0, 0});
  const petri::DecodedBackground decoded{s.BackgroundPath, held, *platform::StampOf(s.BackgroundPath)};
  petri::SaveNetFiles(s, &decoded);
  EXPECT_EQ(fs::file_size(temp_.Path() / "Town.bmp"), 54u + std::uintmax_t{3} * kSide * kSide);
  EXPECT_LE(PeakMegabytes(), kAllowedMb);
}

}  // namespace
