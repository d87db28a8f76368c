// The step-8 commands: generating with its questions, saving the file set and
// reading the saved net when the window opens.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "petri/net_commands.h"
#include "petri/net_files.h"
#include "petri/net_model.h"
#include "petri/net_save.h"
#include "petri/side_files.h"
#include "platform/files/file_set.h"
#include "platform/files/files.h"
#include "platform/pictures/drawing_surface.h"
#include "platform/services/prompter.h"
#include "store/table_files.h"
#include "tests/petri/petri_fixture.h"
#include "tests/support/folder_tree.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using platform::MsgIcon;
using platform::MsgResult;

const char* const kCarryQuestion = "既存データの設定を反映させますか？";
const char* const kSaveQuestion = "ペトリネットワーク作成が終了しました。";

class NetCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(folder_);
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(QColor(10, 200, 30));
    ASSERT_TRUE(image.save(QString::fromStdString((folder_ / "背景.png").string())));
  }

  store::DataStore Store(bool evacuee) {
    store::DataStore s =
        evacuee ? petri_fixture::Network({{0, 100}, {100, 100}, {50, 100, false, true}}, {{1, 2}}, {{50, 130, 1, 3}})
                : petri_fixture::Network({{0, 100}, {100, 100}}, {{1, 2}});
    s.StateFolder = folder_;
    s.DataName = "Town";
    s.ImageType = ".png";
    s.BackgroundPath = folder_ / "背景.png";
    return s;
  }
  // The commands as the step-8 window runs them: messages and questions
  // through the scripted prompter, the existing net as the test chose it.
  bool Generate(store::DataStore& s, const petri::NetSettings& settings) {
    petri::GenerationStart start = petri::StartGeneration(s, settings);
    const auto blockSections = platform::Ask(prompter_, start.said);
    if (!start.plan) return false;
    if (blockSections) petri::AnswerBlockSections(*start.plan, *blockSections);
    if (platform::Ask(prompter_, petri::BuildNet(s, *start.plan)) == common::Reply::Yes) {
      ChooseNet(s);
      platform::Show(prompter_, petri::CarryOverChosenNet(s).Notices);
    }
    ++generated_;
    const common::Outcome offer = petri::OfferSave();
    if (offer.Ask && platform::Ask(prompter_, *offer.Ask) == common::Reply::Yes) Save(s);
    return true;
  }
  // The existing net is the path the test chose (as the open-file dialog
  // gives it), none being a cancelled dialog.
  void ChooseNet(store::DataStore& s) {
    if (!chosenNet_) {
      s.AutoCreationFlag = store::kFalse;
      return;
    }
    s.ExistingNetPath = *std::exchange(chosenNet_, std::nullopt);
  }
  bool Save(store::DataStore& s) {
    const petri::SaveOutcome saved = petri::SaveNet(s, nullptr);
    platform::Show(prompter_, saved.said.Notices);
    return saved.saved;
  }
  bool LoadSavedNet(store::DataStore& s) {
    const petri::SavedNet net = petri::LoadSavedNet(s);
    platform::Show(prompter_, net.refusal);
    return net.read;
  }
  // `save`, a first save of a net (no net files before it), killed after each
  // of its steps, `reset` putting the folder back as it was before it: the
  // next opening of the net leaves the folder with no net or the whole net,
  // and reads the net only in the second case.
  void ExpectEveryKilledFirstSaveFinishedOrUndone(const std::function<void()>& save,
                                                  const std::function<void()>& reset) {
    const auto noNet = Listing();
    platform::FileSet::StopAfterStepsForTesting(-1);
    save();
    const int steps = platform::FileSet::StepsForTesting();
    const auto net = Listing();
    for (int k = 0; k < steps; ++k) {
      SCOPED_TRACE("killed after step " + std::to_string(k));
      reset();
      ASSERT_EQ(Listing(), noNet);
      platform::FileSet::StopAfterStepsForTesting(k);
      EXPECT_THROW(save(), platform::SimulatedKill);
      platform::FileSet::StopAfterStepsForTesting(-1);
      store::DataStore opened = Store(false);
      const bool read = LoadSavedNet(opened);
      const auto after = Listing();
      EXPECT_TRUE(after == noNet || after == net);
      EXPECT_EQ(read, after == net);
    }
    prompter_.ExpectNoMore();
  }
  fs::path File(const std::string& suffix) const { return folder_ / ("Town" + suffix); }
  static std::map<std::string, std::string> Tree(const fs::path& root) { return test_support::FolderTree(root); }
  std::map<std::string, std::string> Listing() const { return Tree(folder_); }

  test_support::TempFolder temp_;
  const fs::path& base_ = temp_.Path();
  fs::path folder_ = base_ / "Town" / "初期状態";
  platform::ScriptedPrompter prompter_;
  std::optional<fs::path> chosenNet_;
  int generated_ = 0;
};

TEST_F(NetCommands, RefusalsChangeNothing) {
  store::DataStore s = Store(false);
  petri::Create_PLACE(s, 0, 1, 2);
  const store::PetriNet before = s;
  prompter_.Expect("移動速度", MsgResult::OK);
  EXPECT_FALSE(Generate(s, {"0", "10", "10", true}));
  EXPECT_EQ(static_cast<store::PetriNet&>(s), before);
  EXPECT_EQ(s.Roads[1].LaneEnds[1], 0);
  EXPECT_EQ(prompter_.Asked().back().title, "注意！");
  EXPECT_EQ(prompter_.Asked().back().icon, MsgIcon::Exclamation);

  store::DataStore empty = Store(false);
  empty.RoadCount = 0;
  prompter_.Expect("moss", MsgResult::OK);
  EXPECT_FALSE(Generate(empty, {}));
  prompter_.ExpectNoMore();
  EXPECT_EQ(generated_, 0);
}

TEST_F(NetCommands, WithEvacueesNoBlockQuestionAndNoAnswersLeaveTheNetUnsaved) {
  store::DataStore s = Store(true);
  prompter_.Expect(kCarryQuestion, MsgResult::No).Expect(kSaveQuestion, MsgResult::No);
  EXPECT_TRUE(Generate(s, {}));
  prompter_.ExpectNoMore();
  EXPECT_EQ(prompter_.Asked()[0].title, "次へ");
  EXPECT_EQ(prompter_.Asked()[0].icon, MsgIcon::None);
  EXPECT_EQ(prompter_.Asked()[1].title, "確認");
  EXPECT_GT(s.PlaceCount, 0);
  EXPECT_EQ(generated_, 1);
  EXPECT_FALSE(fs::exists(File(".Sdata")));
}

TEST_F(NetCommands, BlockSectionsSkipTheCarryOverAndSaveWritesTheSet) {
  store::DataStore s = Store(false);
  prompter_.Expect("車両用の閉塞区間", MsgResult::Yes)
      .Expect(kSaveQuestion, MsgResult::Yes)
      .Expect("保存が完了しました！", MsgResult::OK);
  EXPECT_TRUE(Generate(s, {}));
  prompter_.ExpectNoMore();
  store::PetriNet copy = s;
  EXPECT_EQ(platform::ReadWholeFile(File(".Sdata")), petri::FormatSdata(copy));
  EXPECT_EQ(platform::ReadWholeFile(File(".Ndata")), petri::FormatNdata(copy));
  EXPECT_EQ(platform::ReadWholeFile(File(".png")), platform::ReadWholeFile(folder_ / "背景.png"));
  EXPECT_EQ(platform::ReadWholeFile(File(".bmp")).substr(0, 2), "BM");
  EXPECT_EQ(s.TokenHeaderCount, 100);  // block tokens only, fewer than 100
  for (const auto& entry : fs::directory_iterator(folder_)) EXPECT_NE(entry.path().extension(), ".saving");
}

TEST_F(NetCommands, ASavedNetInSecondsModeAtItsDefaultWritesTheDelaysInPlainDecimals) {
  // Seconds mode at its default of "10": each lane place waits 10 s, written
  // "10" (the external net tool reads plain decimals), never "1e+01".
  store::DataStore s = Store(false);
  petri::NetSettings settings;
  settings.metresMode = false;
  ASSERT_EQ(settings.secondsText, "10");
  prompter_.Expect("車両用の閉塞区間", MsgResult::No)
      .Expect(kCarryQuestion, MsgResult::No)
      .Expect(kSaveQuestion, MsgResult::Yes)
      .Expect("保存が完了しました！", MsgResult::OK);
  EXPECT_TRUE(Generate(s, settings));
  prompter_.ExpectNoMore();
  const std::string sdata = platform::ReadWholeFile(File(".Sdata"));
  EXPECT_NE(sdata.find(" -1 10 0 / PLACE "), std::string::npos);
  EXPECT_EQ(sdata.find("e+"), std::string::npos);
  store::DataStore opened = Store(false);
  ASSERT_TRUE(LoadSavedNet(opened));
  EXPECT_EQ(petri::FormatSdata(opened), sdata);
}

TEST_F(NetCommands, CarryOverFromAChosenNetOfAnyCase) {
  store::DataStore old = Store(true);
  petri::BuildPetriNet(old, petri_fixture::DefaultLane(), false);
  const fs::path chosen = base_ / "old.SData";
  store::PetriNet oldNet = old;
  platform::AtomicWriteFile(chosen, petri::FormatSdata(oldNet));
  platform::AtomicWriteFile(base_ / "old.Ndata", petri::FormatNdata(oldNet));

  store::DataStore s = Store(true);
  chosenNet_ = fs::path("\"" + chosen.string() + "\"");
  prompter_.Expect(kCarryQuestion, MsgResult::Yes)
      .Expect("1 件 / 1 件中 のカラー確率", MsgResult::OK)
      .Expect(kSaveQuestion, MsgResult::No);
  EXPECT_TRUE(Generate(s, {}));
  prompter_.ExpectNoMore();
  EXPECT_EQ(s.ExistingNetPath, base_ / "old");
  EXPECT_EQ(petri::ExistingNetStem("/a/b.sdata"), fs::path("/a/b"));
  EXPECT_EQ(petri::ExistingNetStem("/a/b.txt"), fs::path("/a/b.txt"));
}

TEST_F(NetCommands, SaveReplacesTheSetAndDeletesOnlyItsObsoleteSideFiles) {
  store::DataStore s = Store(false);
  petri::BuildPetriNet(s, petri_fixture::DefaultLane(), false);
  // A side file beside a folder without a saved net is not ours to delete.
  platform::AtomicWriteFile(File("_避難所.csv"), "keep");
  s.Households = {{}, {0, 0, 1, 0, 0, 0, 0, 0, 0}};
  s.HouseholdCount = 1;
  petri::SaveNetFiles(s);
  EXPECT_TRUE(fs::exists(File("_世帯.csv")));
  EXPECT_EQ(platform::ReadWholeFile(File("_避難所.csv")), "keep");
  // Saving again replaces the set: the shelter file belongs to it now and goes,
  // and so does the household file once its table is empty.
  s.HouseholdCount = 0;
  petri::SaveNetFiles(s);
  EXPECT_FALSE(fs::exists(File("_避難所.csv")));
  EXPECT_FALSE(fs::exists(File("_世帯.csv")));
  EXPECT_TRUE(fs::exists(File(".Sdata")));
}

TEST_F(NetCommands, FailedSaveKeepsThePreviousSet) {
  store::DataStore s = Store(false);
  petri::BuildPetriNet(s, petri_fixture::DefaultLane(), false);
  petri::SaveNetFiles(s);
  const std::string sdata = platform::ReadWholeFile(File(".Sdata"));
  petri::Create_PLACE(s, 0, 5, 5);
  fs::remove(File(".Ndata"));
  fs::create_directories(File(".Ndata"));  // the layout file cannot be written
  prompter_.Expect("Town.Ndata", MsgResult::OK);
  EXPECT_FALSE(Save(s));
  prompter_.ExpectNoMore();
  EXPECT_EQ(platform::ReadWholeFile(File(".Sdata")), sdata);

  // A missing background is named too, before anything is written.
  s.BackgroundPath = folder_ / "gone.png";
  prompter_.Expect("gone.png", MsgResult::OK);
  EXPECT_FALSE(Save(s));
  EXPECT_EQ(platform::ReadWholeFile(File(".Sdata")), sdata);
  EXPECT_EQ(Listing().size(), 5u);  // the background, three files of the set and the folder: nothing left behind
}

// A side file whose records cannot be written stops the save before anything
// is staged, while the net files and the bitmap are being made on threads:
// the side file is named and the previous set stays, nothing left beside it.
TEST_F(NetCommands, ASideFileThatCannotBeWrittenStopsTheSaveBeforeAnythingIsStaged) {
  store::DataStore s = Store(false);
  petri::BuildPetriNet(s, petri_fixture::DefaultLane(), false);
  petri::SaveNetFiles(s);
  const auto saved = Listing();
  petri::Create_PLACE(s, 0, 5, 5);
  store::Obstruction obstruction;
  obstruction.SetPlace = 1;
  obstruction.Time = std::numeric_limits<double>::quiet_NaN();
  s.Obstructions = {{}, obstruction};
  s.ObstructionCount = 1;
  platform::FileSet::StopAfterStepsForTesting(-1);  // counts the steps on disk from here
  try {
    petri::SaveNetFiles(s);
    ADD_FAILURE() << "the save reported success";
  } catch (const store::DataFileError& e) {
    EXPECT_EQ(e.File(), File("_阻害.csv"));
  }
  EXPECT_EQ(platform::FileSet::StepsForTesting(), 0);
  EXPECT_EQ(Listing(), saved);
}

// The bitmap and the copy of the picture are made from the picture as it is at
// each save, also when it was changed in place under the same name.
TEST_F(NetCommands, SavingAgainAfterThePictureChangedWritesItsOwnBitmap) {
  store::DataStore s = Store(false);
  petri::BuildPetriNet(s, petri_fixture::DefaultLane(), false);
  petri::SaveNetFiles(s);
  const QString picture = QString::fromStdString(s.BackgroundPath.string());
  EXPECT_EQ(platform::ReadWholeFile(File(".bmp")), petri::BitmapBytes(QImage(picture)));

  QImage changed(picture);
  changed.setPixel(3, 2, qRgb(200, 10, 40));  // same size, same file
  ASSERT_TRUE(changed.save(picture));
  petri::SaveNetFiles(s);
  EXPECT_EQ(platform::ReadWholeFile(File(".bmp")), petri::BitmapBytes(QImage(picture)));
  EXPECT_EQ(platform::ReadWholeFile(File(".png")), platform::ReadWholeFile(s.BackgroundPath));

  // A picture spoiled since is refused, the saved set left as it was: bytes
  // that are no picture, a JPEG cut short, which Qt's reader alone would
  // take with its missing part filled in, and a JPEG of a kind Qt's reader
  // cannot read (lossless: its frame marker changed).
  QByteArray jpeg;
  QBuffer jpegBuffer(&jpeg);
  ASSERT_TRUE(jpegBuffer.open(QIODevice::WriteOnly));
  ASSERT_TRUE(changed.save(&jpegBuffer, "JPEG"));
  const auto saved = Listing();
  const struct {
    std::string bytes;
    const char* reason;
  } spoiled[] = {
      {"no picture", "画像ではありません"},
      {jpeg.left(jpeg.size() / 3).toStdString(), "JPEG 形式の画像のデータが壊れているか、途中で切れています"},
      {jpeg.toStdString().replace(jpeg.indexOf("\xff\xc0") + 1, 1, "\xc3"),
       "対応していない画像形式（ロスレス JPEG）です。"}};
  for (const auto& c : spoiled) {
    platform::AtomicWriteFile(s.BackgroundPath, c.bytes);
    try {
      petri::SaveNetFiles(s);
      ADD_FAILURE() << "the save reported success";
    } catch (const store::DataFileError& e) {
      EXPECT_EQ(e.File(), s.BackgroundPath);
      EXPECT_THAT(e.what(), testing::HasSubstr(c.reason));
    }
    auto expected = saved;
    expected["背景.png"] = c.bytes;
    EXPECT_EQ(Listing(), expected);
  }
}

// A save given the picture the window decoded writes the same set as one that
// decodes the file: for an opaque picture (held as decoded) and for one with
// transparency (held made opaque for showing, so the file is decoded again).
TEST_F(NetCommands, ASaveFromTheDecodedPictureWritesTheSameSetAsOneThatDecodes) {
  const struct {
    const char* name;
    QImage::Format format;
    QColor colour;
  } pictures[] = {{"opaque", QImage::Format_RGB32, QColor(10, 200, 30)},
                  {"transparent", QImage::Format_ARGB32, QColor(200, 30, 10, 90)},
                  {"palette", QImage::Format_Indexed8, QColor(10, 200, 30)},
                  {"grey", QImage::Format_Grayscale8, QColor(90, 90, 90)},
                  {"16-bit grey", QImage::Format_Grayscale16, QColor(90, 90, 90)},
                  {"16-bit RGBA", QImage::Format_RGBA64, QColor(200, 30, 10, 90)}};
  for (const auto& p : pictures) {
    SCOPED_TRACE(p.name);
    store::DataStore s = Store(true);
    QImage image(9, 5, p.format == QImage::Format_Indexed8 ? QImage::Format_RGB32 : p.format);
    image.fill(p.colour);
    image.setPixelColor(2, 3, QColor(1, 2, 3));
    if (p.format == QImage::Format_Indexed8) image = image.convertToFormat(p.format);
    ASSERT_TRUE(image.save(QString::fromStdString(s.BackgroundPath.string())));
    petri::BuildPetriNet(s, petri_fixture::DefaultLane(), false);
    petri::SaveNetFiles(s);
    const auto decodedSave = Listing();

    platform::DrawingSurface surface;
    surface.LoadPicture(s.BackgroundPath);
    const petri::DecodedBackground held{s.BackgroundPath, surface.Picture(), *platform::StampOf(s.BackgroundPath)};
    petri::SaveNetFiles(s, &held);
    EXPECT_EQ(Listing(), decodedSave) << p.name;
  }
}

// The bitmap is written as it is converted, a few megabytes of rows at a
// time: large pictures of each layout (several pieces, rows converted in
// bands; palette rows padded to four bytes) give the bytes of BitmapBytes,
// from the picture held and from the file decoded again alike.
TEST_F(NetCommands, TheBitmapOfALargePictureIsWrittenWhole) {
  const struct {
    const char* name;
    QSize size;
    int colours;  // 0: full colour
  } pictures[] = {{"24 bits, several pieces", {1501, 1400}, 0},
                  {"8 bits, several pieces", {2503, 1700}, 40},
                  {"4 bits, odd width", {1001, 700}, 11}};
  for (const auto& p : pictures) {
    SCOPED_TRACE(p.name);
    store::DataStore s = Store(false);
    QImage image(p.size, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
      auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
      for (int x = 0; x < image.width(); ++x)
        row[x] =
            p.colours > 0 ? qRgb(((x / 7 + y / 5) % p.colours) * 6, 40, 90) : qRgb(x & 0xff, y & 0xff, (x ^ y) & 0xff);
    }
    if (p.colours > 0) image = image.convertToFormat(QImage::Format_Indexed8);
    ASSERT_EQ(image.colorCount(), p.colours);
    ASSERT_TRUE(image.save(QString::fromStdString(s.BackgroundPath.string())));
    const QImage decoded(QString::fromStdString(s.BackgroundPath.string()));
    ASSERT_EQ(decoded.format(), image.format());
    const std::string expected = petri::BitmapBytes(decoded);
    petri::BuildPetriNet(s, petri_fixture::DefaultLane(), false);

    petri::SaveNetFiles(s);
    EXPECT_TRUE(platform::ReadWholeFile(File(".bmp")) == expected);
    const petri::DecodedBackground held{s.BackgroundPath, decoded, *platform::StampOf(s.BackgroundPath)};
    petri::SaveNetFiles(s, &held);
    EXPECT_TRUE(platform::ReadWholeFile(File(".bmp")) == expected);
  }
}

// The picture held is taken only while it is that of the background file as
// it is: another path or a file written since (same bytes, new stamp) is
// decoded again.
TEST_F(NetCommands, TheDecodedPictureIsTakenOnlyForTheUnchangedFile) {
  store::DataStore s = Store(false);
  petri::BuildPetriNet(s, petri_fixture::DefaultLane(), false);
  const QString path = QString::fromStdString(s.BackgroundPath.string());
  QImage marked(path);
  marked.setPixel(1, 1, qRgb(255, 0, 0));  // tells the held picture from the file's
  const std::string fromFile = petri::BitmapBytes(QImage(path));
  const std::string fromHeld = petri::BitmapBytes(marked);
  ASSERT_NE(fromFile, fromHeld);

  petri::DecodedBackground held{s.BackgroundPath, marked, *platform::StampOf(s.BackgroundPath)};
  petri::SaveNetFiles(s, &held);
  EXPECT_EQ(platform::ReadWholeFile(File(".bmp")), fromHeld);

  held.path = folder_ / "other.png";
  petri::SaveNetFiles(s, &held);
  EXPECT_EQ(platform::ReadWholeFile(File(".bmp")), fromFile);

  held.path = s.BackgroundPath;
  platform::AtomicWriteFile(s.BackgroundPath, platform::ReadWholeFile(s.BackgroundPath));
  ASSERT_NE(platform::StampOf(s.BackgroundPath), held.stamp);
  petri::SaveNetFiles(s, &held);
  EXPECT_EQ(platform::ReadWholeFile(File(".bmp")), fromFile);
}

// A store whose saves differ: the old set has a household file and no
// shelter file, the new one a shelter file and no household file.
class NetSaveSet : public NetCommands {
 protected:
  void TearDown() override {
    platform::FileSet::StopAfterStepsForTesting(-1);
    NetCommands::TearDown();
  }
  // The old set on disk; returns the store edited to the new one.
  store::DataStore Reset() {
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(QColor(10, 200, 30));
    EXPECT_TRUE(image.save(QString::fromStdString((folder_ / "背景.png").string())));
    store::DataStore s = Store(false);
    petri::BuildPetriNet(s, petri_fixture::DefaultLane(), false);
    s.Households = {{}, {0, 0, 1, 0, 0, 0, 0, 0, 0}};
    s.HouseholdCount = 1;
    petri::SaveNetFiles(s);
    petri::Create_PLACE(s, 0, 5, 5);
    s.HouseholdCount = 0;
    store::Shelter shelter;
    shelter.SetPlace = 1;
    s.Shelters = {{}, shelter};
    s.ShelterCount = 1;
    return s;
  }
  // The next read of the net (it may fail on the spoiled file; what counts is the folder).
  void NextRead() {
    store::PetriNet net;
    try {
      petri::ReadNetFiles(net, folder_ / "Town");
    } catch (const store::DataFileError&) {
    }
  }
};

TEST_F(NetSaveSet, AFileThatCannotBeReplacedLeavesTheWholeOldSet) {
  for (const char* suffix : {".Sdata", ".Ndata", ".png", ".bmp", "_避難所.csv", "_世帯.csv"}) {
    SCOPED_TRACE(suffix);
    store::DataStore s = Reset();
    fs::remove(File(suffix));
    fs::create_directories(File(suffix));  // a folder in place of one file of the set
    const auto before = Tree(folder_);
    try {
      petri::SaveNetFiles(s);
      ADD_FAILURE() << "the save reported success";
    } catch (const store::DataFileError& e) {
      EXPECT_EQ(e.File(), File(suffix));
    }
    EXPECT_EQ(Tree(folder_), before);
    NextRead();
    EXPECT_EQ(Tree(folder_), before);
  }
}

TEST_F(NetSaveSet, AKillAtAnyStepLeavesTheOldOrTheNewSetAfterTheNextRead) {
  store::DataStore s = Reset();
  const auto oldTree = Tree(folder_);
  platform::FileSet::StopAfterStepsForTesting(-1);
  petri::SaveNetFiles(s);
  const int steps = platform::FileSet::StepsForTesting();
  const auto newTree = Tree(folder_);
  ASSERT_NE(oldTree, newTree);
  for (int k = 0; k < steps; ++k) {
    SCOPED_TRACE("killed after step " + std::to_string(k));
    s = Reset();
    platform::FileSet::StopAfterStepsForTesting(k);
    EXPECT_THROW(petri::SaveNetFiles(s), platform::SimulatedKill);
    NextRead();
    const auto after = Tree(folder_);
    EXPECT_TRUE(after == oldTree || after == newTree);
  }
}

// The very first save of a net, killed at any step: the step's opening of the
// net finishes or undoes it although no net files stood before.
TEST_F(NetCommands, AKilledFirstSaveIsFinishedOrUndoneByTheNextOpening) {
  auto save = [&] {
    store::DataStore s = Store(false);
    petri::BuildPetriNet(s, petri_fixture::DefaultLane(), false);
    petri::SaveNetFiles(s);
  };
  ExpectEveryKilledFirstSaveFinishedOrUndone(save, [&] {
    fs::remove_all(folder_);
    SetUp();
  });
}

// A background of a picture type of any name (the step-2 dialog offers all
// files, and pictures are read by their contents) is copied with the set
// under the type the status file names, and a save of it killed at any step is
// finished or undone by the next opening like any other.
TEST_F(NetCommands, ABackgroundOfAnyPictureTypeIsSavedAndAKilledSaveOfItFinished) {
  const fs::path picture = folder_ / "背景.jfif";
  QImage image(8, 6, QImage::Format_RGB32);
  image.fill(QColor(10, 200, 30));
  ASSERT_TRUE(image.save(QString::fromStdString(picture.string()), "JPG"));
  store::WriteStatusFile(folder_ / "データ作成状況.csv", common::DataStatus{"Town", "初期状態", ".jfif", 8, 8, 2});
  auto save = [&] {
    store::DataStore s = Store(false);
    s.ImageType = ".jfif";
    s.BackgroundPath = picture;
    petri::BuildPetriNet(s, petri_fixture::DefaultLane(), false);
    petri::SaveNetFiles(s);
  };
  auto removeSet = [&] {
    for (const auto& [name, bytes] : Listing())
      if (name.rfind("Town.", 0) == 0) fs::remove(folder_ / name);
  };
  save();
  EXPECT_EQ(platform::ReadWholeFile(File(".jfif")), platform::ReadWholeFile(picture));
  removeSet();
  ExpectEveryKilledFirstSaveFinishedOrUndone(save, removeSet);
}

// Files of the names that saves of earlier versions worked under are the
// user's to remove: a read leaves them as they are.
TEST_F(NetSaveSet, TheNextReadLeavesFilesItDidNotWriteAlone) {
  store::DataStore s = Reset();
  platform::AtomicWriteFile(folder_ / "Town.Ndata.saving", "half");
  platform::AtomicWriteFile(folder_ / "Town_世帯.csv.saving", "half");
  const auto before = Tree(folder_);
  NextRead();
  EXPECT_EQ(Tree(folder_), before);
}

TEST_F(NetCommands, NamesFromTheStatusFileCannotLeaveTheFolder) {
  for (const char* name : {"../Town", "a/b", "", ".."}) {
    store::DataStore s = Store(false);
    s.DataName = name;
    EXPECT_THROW(petri::SaveNetFiles(s), store::DataFileError) << name;
  }
  store::DataStore s = Store(false);
  s.ImageType = "/../../x";
  EXPECT_THROW(petri::SaveNetFiles(s), store::DataFileError);
  int files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(base_)) files += entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 1);  // the background picture only
}

TEST_F(NetCommands, LoadSavedNetReadsOrReports) {
  store::DataStore s = Store(true);
  EXPECT_FALSE(LoadSavedNet(s));  // nothing saved yet
  petri::BuildPetriNet(s, petri_fixture::DefaultLane(), false);
  petri::SaveNetFiles(s);
  store::PetriNet saved = s;
  store::DataStore opened = Store(true);
  ASSERT_TRUE(LoadSavedNet(opened));
  EXPECT_EQ(petri::FormatSdata(opened), petri::FormatSdata(saved));
  EXPECT_NE(opened.Arcs[1].DstX, 0);  // the arcs' end points are recomputed

  platform::AtomicWriteFile(File(".Ndata"), "PLACE absolute position x, y radius\r\n");
  prompter_.Expect("Town.Ndata", MsgResult::OK);
  EXPECT_FALSE(LoadSavedNet(opened));
  prompter_.ExpectNoMore();
  EXPECT_EQ(opened.PlaceCount, 0);
}

}  // namespace
