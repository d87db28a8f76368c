// Every kind of picture a planner's tools write, as the background of every
// place that uses one: the simulator's opening of a state, step 2 of the data
// program choosing it and steps 3 to 8 opening with it, the data change
// swapping it in and rebuilding a new state with it, and the Petri-net save.
// Each picture opens there and is saved, or is refused in Japanese with its
// kind named, and the window carries on without it.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QRadioButton>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cores/ui/core_step.h"
#include "data_change/ui/data_change_window.h"
#include "data_change/ui/new_state_dialog.h"
#include "mesh_division/ui/division_step.h"
#include "mesh_properties/ui/mesh_step.h"
#include "outlines/ui/outline_step.h"
#include "petri/net_save.h"
#include "platform/files/files.h"
#include "platform/pictures/drawing_surface.h"
#include "platform/pictures/shared_pixels.h"
#include "platform/texts/text.h"
#include "platform/widgets/picture_box.h"
#include "road_network/ui/network_step.h"
#include "simulator/scenario/model.h"
#include "simulator/ui/main_window.h"
#include "store/data_files.h"
#include "store/table_files.h"
#include "tests/support/png_claiming.h"
#include "tests/support/recording_host.h"
#include "tests/support/sim_fixture.h"
#include "tests/support/source_dir.h"
#include "tests/support/window_test.h"
#include "trees/ui/tree_step.h"
#include "wizard/data_sets.h"
#include "wizard/ui/background_step.h"

namespace {

namespace fs = std::filesystem;

#ifdef VARMO_EVERY_PICTURE_SHARED
// Built a second time so (pictures_everywhere_shared_tests): every picture is
// held as the largest are, in a memory file whose private view the surface
// draws on, so that the whole table runs through that way of holding a
// picture in every place too.
class EveryPictureShared : public ::testing::Environment {
  void SetUp() override { platform::SetSharedPixelsFrom(0); }
};
const ::testing::Environment* const kEveryPictureShared = ::testing::AddGlobalTestEnvironment(new EveryPictureShared);
#endif
using platform::MsgButtons;
using platform::MsgResult;

// How a kind's bytes are made from its file.
enum class Make { AsIs, CutInHalf, ClaimingTooMuch, ChunkTooLarge };

// A picture of tests/platform/pictures (cut in half, with a chunk of
// 8,000,001 bytes besides its image data, or in place of it a grey PNG whose
// header claims 20000 × 20000 pixels), and the words of its refusal when no
// window opens it.
struct Kind {
  const char* file;
  const char* refusal = nullptr;
  Make make = Make::AsIs;
};

const Kind kKinds[] = {
    {"jpeg_baseline.jpg"},
    {"jpeg_progressive.jpg"},
    {"jpeg_grey.jpg"},
    {"jpeg_cmyk.jpg"},
    {"png_im_palette.png"},
    {"png_im_grey.png"},
    {"png_im_rgb.png"},
    {"png_im_rgb16.png"},
    {"png_editor_palette.png"},
    {"png_editor_grey.png"},
    {"png_editor_rgb.png"},
    {"png_editor_rgb16.png"},
    {"gif_plain.gif"},
    {"bmp_1.bmp"},
    {"bmp_4.bmp"},
    {"bmp_8.bmp"},
    {"bmp_24.bmp"},
    {"bmp_32.bmp"},
    {"bmp_32_bitfields.bmp"},
    {"jpeg_12bit.jpg", "対応していない画像形式（12 ビット JPEG）です。"},
    {"jpeg_lossless.jpg", "対応していない画像形式（ロスレス JPEG）です。"},
    {"jpeg_baseline.jpg", "JPEG 形式の画像のデータが壊れているか、途中で切れています。", Make::CutInHalf},
    {"png_im_rgb.png", "PNG 形式の画像のデータが壊れているか、途中で切れています。", Make::CutInHalf},
    {"bmp_24.bmp", "BMP 形式の画像のデータが壊れているか、途中で切れています。", Make::CutInHalf},
    {"gif_plain.gif", "GIF 形式の画像のデータが壊れているか、途中で切れています。", Make::CutInHalf},
    {"png_im_palette.png", "PNG 形式の画像のデータが壊れているか、途中で切れています。", Make::CutInHalf},
    {"png_im_grey.png", "画像が大きすぎます（20000 × 20000 ピクセル", Make::ClaimingTooMuch},
    {"bound_jpeg_grey_100_scans.jpg"},
    {"jpeg_101_scans.jpg",
     "プログレッシブ JPEG 形式の画像で、スキャン（画像を分けて記録する区切り）が 101 "
     "個と多すぎます。画像ソフトで通常の（"
     "プログレッシブでない）JPEG として保存し直すと開けます。"},
    {"bmp_rle8_rows_without_pixels.bmp", "BMP 形式の画像のデータが壊れているか、途中で切れています。"},
    {"png_im_palette.png",
     "PNG 形式の画像に付いている情報（文字、色の設定、撮影情報など）が大きすぎます。画像ソフトで、付いている情報を"
     "含めずに保存し直すと開けます。",
     Make::ChunkTooLarge},
};

std::string Bytes(const Kind& k) {
  if (k.make == Make::ClaimingTooMuch) return test_support::PngClaiming(20000, 20000, 8, 0);
  const std::string bytes = platform::ReadWholeFile(test_support::SourcePath("tests/platform/pictures") / k.file);
  if (k.make == Make::ChunkTooLarge) {
    const std::size_t data = bytes.find("IDAT") - 4;
    return bytes.substr(0, data) + test_support::PngChunk("abCd", std::string(8'000'001, 'a')) + bytes.substr(data);
  }
  return k.make == Make::CutInHalf ? bytes.substr(0, bytes.size() / 2) : bytes;
}
// The kind as a trace names it.
std::string Name(const Kind& k) {
  const char* made[] = {"", " cut in half", " claiming 20000 x 20000", " with a chunk of 8,000,001 bytes"};
  return std::string(k.file) + made[static_cast<int>(k.make)];
}
std::string TypeOf(const Kind& k) { return fs::path(k.file).extension().string(); }

// The picture as an opening decodes it.
QImage Decoded(const Kind& k) { return platform::DecodePictureBytes(Bytes(k), k.file); }

// The same colours at every pixel, whatever the two images' formats.
bool SamePixels(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return false;
  const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
  for (int row = 0; row < x.height(); ++row)
    for (int column = 0; column < x.width(); ++column)
      if (x.pixel(column, row) != y.pixel(column, row)) return false;
  return true;
}

// Answers every box and records it: OK, or the answer of the first rule whose
// text the box contains. The places differ in what they say around the
// picture; the tests look for what matters in the texts recorded.
class AnsweringPrompter : public platform::Prompter {
 public:
  std::vector<std::pair<std::string, MsgResult>> rules;
  std::vector<std::string> texts;

  MsgResult MsgBox(const std::string& text, MsgButtons buttons, platform::MsgIcon, const std::string&) override {
    texts.push_back(text);
    for (const auto& [part, answer] : rules)
      if (text.find(part) != std::string::npos) return answer;
    if (buttons == MsgButtons::OK) return MsgResult::OK;
    ADD_FAILURE() << "a question no rule answers: " << text;
    return MsgResult::Cancel;
  }
  std::optional<std::string> InputBox(const std::string& prompt, const std::string&, const std::string&) override {
    ADD_FAILURE() << "an input box: " << prompt;
    return std::nullopt;
  }
  // The box that names `part`, if any.
  bool Said(const std::string& part) const {
    for (const std::string& t : texts)
      if (t.find(part) != std::string::npos) return true;
    return false;
  }
  std::string All() const {
    std::string all;
    for (const std::string& t : texts) all += "[" + t + "]\n";
    return all;
  }
};

// The small district of the simulator's tests at half its size (1 pixel a
// metre, cells of 10 pixels, 30 x 20 pixels in all), so that the pictures,
// 41 x 29 pixels, cover its mesh as the data change asks.
void Halve(common::VertexRow& x, common::VertexRow& y) {
  for (double& v : x) v /= 2;
  for (double& v : y) v /= 2;
}
sim_fixture::StateFolderBuilder SmallState(const fs::path& data, const std::string& stateName = "初期状態") {
  sim_fixture::StateFolderBuilder b(data, "Town", stateName);
  b.Status.PixelsPerMetre = 1;
  for (int k = 1; k <= b.Tables.BuildingCount; ++k) Halve(b.Tables.BuildingX[k], b.Tables.BuildingY[k]);
  for (int k = 1; k <= b.Tables.BlockCount; ++k) Halve(b.Tables.BlockX[k], b.Tables.BlockY[k]);
  for (int k = 1; k <= b.Tables.TreeCount; ++k) Halve(b.Tables.TreeX[k], b.Tables.TreeY[k]);
  for (common::IntersectionRow& r : b.Network.Intersections) r.X /= 2, r.Y /= 2;
  b.AerialPhoto = sim_fixture::StateFolderBuilder::Place::None;
  return b;
}

// A state of the small district whose background, 背景<type>, is `kind`.
fs::path WriteState(const fs::path& data, const Kind& kind, std::int16_t step = 8) {
  sim_fixture::StateFolderBuilder b = SmallState(data);
  b.Status.ImageType = TypeOf(kind);
  b.Status.CurrentStep = step;
  b.Background = sim_fixture::StateFolderBuilder::Place::None;
  const fs::path status = b.Write();
  platform::AtomicWriteFile(b.StateFolder() / ("背景" + TypeOf(kind)), Bytes(kind));
  return status;
}

class PicturesEverywhere : public test_support::WindowTest {
 protected:
  fs::path Data() const { return temp_.Path() / "Data"; }
  // A fresh data folder for each picture.
  void Clear() {
    fs::remove_all(Data());
    answers_.texts.clear();
  }
  // The refusal of `kind` was said in a box, in Japanese.
  void ExpectRefusedByName(const Kind& kind) {
    const std::string named = kind.refusal;
    EXPECT_TRUE(answers_.Said(named)) << answers_.All();
    // The box ends with the reason, closed as a sentence.
    for (const std::string& text : answers_.texts)
      if (text.find(named) != std::string::npos) {
        EXPECT_TRUE(text.ends_with("。")) << text;
      }
  }
  // No box told of a picture that cannot be read.
  void ExpectNoRefusal() { EXPECT_FALSE(answers_.Said("読み込めません")) << answers_.All(); }

  AnsweringPrompter answers_;
  platform::Services services{answers_, dialogs_, processes_, programFolder_, navigator_, {}};
};

// The simulator opens the state with each picture as its background, or tells
// why not and shows nothing.
TEST_F(PicturesEverywhere, TheSimulatorOpensAStateWithEachKind) {
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(Name(kind));
    Clear();
    const fs::path status = WriteState(Data(), kind);
    simulator::Model model;
    varmo::Form1 form(model, services);
    form.Startup(platform::PathText(status));
    if (kind.refusal != nullptr) {
      ExpectRefusedByName(kind);
      EXPECT_FALSE(form.DataShown());
      continue;
    }
    ExpectNoRefusal();
    EXPECT_TRUE(form.DataShown()) << answers_.All();
    EXPECT_EQ(form.Map->Picture1->PictureWidth(), 41);
    EXPECT_EQ(form.Map->Picture1->PictureHeight(), 29);
  }
}

// Step 2: the picture chosen through the menu is shown and, once the scale is
// decided, saved as the state's background, byte for byte; a picture that
// cannot be read is refused by name and none is shown.
TEST_F(PicturesEverywhere, Step2ChoosesEachKindAsTheBackground) {
  answers_.rules = {{"縮尺で決定します", MsgResult::OK}, {"個別に保存しますか", MsgResult::Yes}};
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(Name(kind));
    Clear();
    const fs::path picture = temp_.Path() / kind.file;
    platform::AtomicWriteFile(picture, Bytes(kind));
    store::DataStore store;
    wizard::CreateInitialState(store, Data(), "Town", "初期状態");
    test_support::RecordingHost host;
    {
      varmodata::Form2 empty(store, services, host, nullptr);
      empty.Form_Load();
      dialogs_.ExpectOpenFile(picture);
      empty.Menu_File_New_Click();
    }
    ASSERT_EQ(store.BackgroundPath, picture);
    varmodata::Form2 form(store, services, host, nullptr);
    form.Form_Load();
    if (kind.refusal != nullptr) {
      ExpectRefusedByName(kind);
      EXPECT_TRUE(store.BackgroundPath.empty());
      EXPECT_TRUE(form.Picture2->isHidden());
      continue;
    }
    ExpectNoRefusal();
    EXPECT_EQ(form.Picture2->PictureWidth(), 41);
    form.Command1_Click();  // the preset scale: 50 m
    form.Command2_Click();  // saved, on to step 3
    EXPECT_EQ(host.led.back(), "step3");
    const fs::path saved = store.StateFolder / ("背景" + TypeOf(kind));
    EXPECT_EQ(store.BackgroundPath, saved);
    EXPECT_EQ(platform::ReadWholeFile(saved), Bytes(kind));
    EXPECT_EQ(store.ImageType, TypeOf(kind));
  }
}

// Steps 3 to 8 open a state with each picture as its background: shown in
// full, or refused with a box naming the kind.
struct StepWindow {
  std::unique_ptr<QWidget> window;
  varmodata::step_ui::MapStepControls* controls = nullptr;
};
using MakeStep = std::function<StepWindow(store::DataStore&, const platform::Services&, varmodata::WizardHost&)>;

template <class Window>
MakeStep Opened() {
  return [](store::DataStore& s, const platform::Services& services, varmodata::WizardHost& host) {
    auto window = std::make_unique<Window>(s, services, host, nullptr);
    window->Form_Load();
    varmodata::step_ui::MapStepControls* controls = window.get();
    return StepWindow{std::move(window), controls};
  };
}

class StepOpening : public PicturesEverywhere, public ::testing::WithParamInterface<int> {
 protected:
  // Opens the window of the step on a state whose background is `kind`.
  StepWindow Open(const Kind& kind, store::DataStore& s, varmodata::WizardHost& host) {
    static const MakeStep steps[] = {Opened<varmodata::Form3>(), Opened<varmodata::Form4>(),
                                     Opened<varmodata::Form5>(), Opened<varmodata::Form6>(),
                                     Opened<varmodata::Form7>(), Opened<varmodata::Form8>()};
    s.StatusFilePath = WriteState(Data(), kind, static_cast<std::int16_t>(GetParam()));
    store::ReadDataFile(s, common::DataFileCode::File_Status);
    return steps[GetParam() - 3](s, services, host);
  }
};

TEST_P(StepOpening, EachKindThatOpensIsShown) {
  for (const Kind& kind : kKinds) {
    if (kind.refusal != nullptr) continue;
    SCOPED_TRACE(Name(kind));
    Clear();
    store::DataStore s;
    test_support::RecordingHost host;
    const StepWindow opened = Open(kind, s, host);
    ExpectNoRefusal();
    const platform::PictureBox& work = *opened.controls->Picture3;
    EXPECT_EQ(work.PictureWidth(), 41);
    EXPECT_EQ(work.PictureHeight(), 29);
    EXPECT_TRUE(SamePixels(work.Surface().Image(), Decoded(kind)));
  }
}

TEST_P(StepOpening, EachKindThatCannotBeReadIsRefusedByName) {
  for (const Kind& kind : kKinds) {
    if (kind.refusal == nullptr) continue;
    SCOPED_TRACE(Name(kind));
    Clear();
    store::DataStore s;
    test_support::RecordingHost host;
    const StepWindow opened = Open(kind, s, host);
    ExpectRefusedByName(kind);
    EXPECT_NE(opened.controls->Picture3->PictureWidth(), 41);
  }
}

INSTANTIATE_TEST_SUITE_P(Steps, StepOpening, ::testing::Range(3, 9),
                         [](const ::testing::TestParamInfo<int>& p) { return "Step" + std::to_string(p.param); });

// The Petri-net save of step 8 writes the whole set with each picture: its
// copy under its own type and its bitmap (for a bitmap background the bitmap
// alone, which takes the copy's name). A picture that cannot be read, put in
// the place of the one the window opened with, is refused by name and nothing
// is written.
TEST_F(PicturesEverywhere, ThePetriNetSaveOfStep8WritesTheSetWithEachKind) {
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(Name(kind));
    Clear();
    // A refused picture takes the place of a sound one of its own type.
    const Kind sound{TypeOf(kind) == ".png"   ? "png_im_rgb.png"
                     : TypeOf(kind) == ".bmp" ? "bmp_24.bmp"
                     : TypeOf(kind) == ".gif" ? "gif_plain.gif"
                                              : "jpeg_baseline.jpg"};
    store::DataStore s;
    s.StatusFilePath = WriteState(Data(), kind.refusal != nullptr ? sound : kind);
    const fs::path folder = s.StatusFilePath.parent_path();
    store::ReadDataFile(s, common::DataFileCode::File_Status);
    test_support::RecordingHost host;
    varmodata::Form8 form(s, services, host);
    form.Form_Load();
    ExpectNoRefusal();
    if (kind.refusal != nullptr) platform::AtomicWriteFile(folder / ("背景" + TypeOf(kind)), Bytes(kind));
    answers_.texts.clear();
    form.Command10_Click();
    if (kind.refusal != nullptr) {
      ExpectRefusedByName(kind);
      EXPECT_FALSE(fs::exists(folder / "Town.Sdata"));
      EXPECT_FALSE(fs::exists(folder / "Town.bmp"));
      continue;
    }
    EXPECT_TRUE(answers_.Said("保存が完了しました！")) << answers_.All();
    EXPECT_TRUE(fs::exists(folder / "Town.Sdata"));
    EXPECT_TRUE(fs::exists(folder / "Town.Ndata"));
    EXPECT_EQ(platform::ReadWholeFile(folder / "Town.bmp"), petri::BitmapBytes(Decoded(kind)));
    if (TypeOf(kind) != ".bmp") {
      EXPECT_EQ(platform::ReadWholeFile(folder / ("Town" + TypeOf(kind))), Bytes(kind));
    }
  }
}

// The data change takes each picture as the new background (背景画像を変更)
// and rebuilds a new state with it, which the simulator then opens; a picture
// that cannot be read is refused by name and the background stays.
TEST_F(PicturesEverywhere, TheDataChangeSwapsInEachKindAndRebuildsWithIt) {
  answers_.rules = {{"航空写真も追加しますか", MsgResult::No}};
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(Name(kind));
    Clear();
    const fs::path status = SmallState(Data()).Write();  // its background a white bitmap
    const fs::path picture = temp_.Path() / kind.file;
    platform::AtomicWriteFile(picture, Bytes(kind));
    simulator::Model model;
    varmo::Form1 main(model, services);
    main.Startup(platform::PathText(status));
    ASSERT_TRUE(main.DataShown()) << answers_.All();
    const fs::path before = model.StateFolder / model.BackgroundFileName;
    std::unique_ptr<QWidget> window = main.MakeDataChangeWindow();
    auto& form = static_cast<varmo::Form5&>(*window);
    form.show();
    answers_.texts.clear();
    dialogs_.ExpectOpenFile(picture);
    form.Command6->click();
    if (kind.refusal != nullptr) {
      ExpectRefusedByName(kind);
      EXPECT_EQ(form.Editor().Tables().EditBackgroundPath, before);
      continue;
    }
    ExpectNoRefusal();
    ASSERT_EQ(form.Editor().Tables().EditBackgroundPath, picture);
    EXPECT_EQ(form.MapBox().PictureWidth(), 41);

    form.Command3->click();  // apply: the name dialog
    varmo::Form6 dialog(form, model, services);
    dialog.Command1->click();
    EXPECT_TRUE(answers_.Said("データ作成が完了しました")) << answers_.All();
    const fs::path folder = Data() / "Town" / "変更1";
    EXPECT_EQ(platform::ReadWholeFile(folder / ("背景" + TypeOf(kind))), Bytes(kind));
    EXPECT_EQ(model.StateName, "変更1");
    EXPECT_TRUE(main.DataShown());
    EXPECT_EQ(main.Map->Picture1->PictureWidth(), 41);
    ExpectNoRefusal();
  }
}

}  // namespace
