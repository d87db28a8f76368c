// The largest pictures that open (16384 × 16384 pixels, a gigabyte decoded)
// are held once in the whole program: the process's peak (VmHWM) stays
// within the picture limit plus 300 MB when the simulator opens a state on
// such a background, and when the data change takes one as its new
// background and rebuilds the state with it. A copy of the picture for the
// map drawn over it would take the peak past two gigabytes.
//
// Its own program, run alone (the test command runs it under a lock of its
// own): it needs about 1.2 GB, and the peak it reads is the whole process's.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <QApplication>
#include <QImage>
#include <QImageWriter>
#include <QPushButton>
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "data_change/ui/data_change_window.h"
#include "data_change/ui/new_state_dialog.h"
#include "platform/pictures/picture_refusals.h"
#include "platform/system/memory.h"
#include "simulator/ui/main_window.h"
#include "tests/support/sanitizer.h"
#include "tests/support/sim_fixture.h"
#include "tests/support/window_test.h"
#include "tools/sample_district.h"

namespace {

namespace fs = std::filesystem;
using platform::MsgResult;

constexpr int kSide = 16384;
constexpr double kAllowedMb = platform::kPictureLimitMb + 300;
constexpr const char* kGreeting = "出火点を指定";

// A field of /proc/self/status in megabytes.
double StatusMegabytes(const std::string& field) {
  std::ifstream in("/proc/self/status");
  std::string name;
  while (in >> name) {
    double kb = 0;
    if (name == field + ":" && in >> kb) return kb / 1024.0;
    in.ignore(1 << 16, '\n');
  }
  return -1;
}
double PeakMegabytes() {
  const double peak = StatusMegabytes("VmHWM");
  std::printf("peak %.0f MB\n", peak);
  return peak;
}
// The peak starts again from the memory held now.
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// A flat baseline JPEG of kSide² pixels as encoders write it (optimised
// Huffman tables, quality 75): 1.5 MB that decode to a gigabyte. Written by
// a child process, so that the image it is made from does not stay in this
// process's heap.
void WriteFlatJpeg(const fs::path& path) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    QImage image(kSide, kSide, QImage::Format_RGB32);
    bool written = false;
    if (!image.isNull()) {
      image.fill(qRgb(200, 180, 160));
      QImageWriter writer(QString::fromStdString(path.string()), "jpeg");
      writer.setQuality(75);
      writer.setOptimizedWrite(true);
      written = writer.write(image);
    }
    ::_exit(written ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

void Chunk(std::ofstream& out, const char* type, const std::string& data) {
  const auto be32 = [&](std::uint32_t v) {
    const char b[4] = {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
    out.write(b, 4);
  };
  be32(static_cast<std::uint32_t>(data.size()));
  std::string typed = std::string(type, 4) + data;
  out.write(typed.data(), static_cast<std::streamsize>(typed.size()));
  be32(static_cast<std::uint32_t>(
      ::crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()))));
}

// A flat RGB PNG of kSide² pixels (8 bits a sample), its rows compressed one
// at a time.
void WriteFlatPng(const fs::path& path) {
  std::ofstream out(path, std::ios::binary);
  out.write("\x89PNG\r\n\x1a\n", 8);
  std::string header;
  for (int k = 0; k < 2; ++k) header += std::string{'\0', '\0', static_cast<char>(kSide >> 8), '\0'};
  header += std::string{8, 2, 0, 0, 0};
  Chunk(out, "IHDR", header);
  std::string row(1 + 3 * kSide, '\0');
  for (int x = 0; x < kSide; ++x) row.replace(1 + 3 * static_cast<std::size_t>(x), 3, "\x50\x90\xc0");
  z_stream z{};
  ASSERT_EQ(::deflateInit(&z, 6), Z_OK);
  std::array<unsigned char, 1 << 16> buffer{};
  for (int y = 0; y < kSide; ++y) {
    z.next_in = reinterpret_cast<Bytef*>(row.data());
    z.avail_in = static_cast<uInt>(row.size());
    const int flush = y + 1 == kSide ? Z_FINISH : Z_NO_FLUSH;
    do {
      z.next_out = buffer.data();
      z.avail_out = static_cast<uInt>(buffer.size());
      ::deflate(&z, flush);
      const std::size_t n = buffer.size() - z.avail_out;
      if (n > 0) Chunk(out, "IDAT", std::string(reinterpret_cast<const char*>(buffer.data()), n));
    } while (z.avail_out == 0 || (flush == Z_FINISH && z.avail_in > 0));
  }
  ::deflateEnd(&z);
  Chunk(out, "IEND", "");
}

class PictureMemoryTest : public test_support::WindowTest {
 protected:
  void SetUp() override {
#if defined(VARMO_UNDER_ASAN)
    GTEST_SKIP() << "the sanitizer's allocator holds memory of its own";
#endif
    WindowTest::SetUp();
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

}  // namespace
