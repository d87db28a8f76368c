// The wrapped texts of both programs break their lines between words: every
// word-wrapping label of every window at the window's opening size, and the
// message boxes at the width Qt gives them.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QTextDocument>
#include <QTimer>
#include <QWidget>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "cores/ui/core_step.h"
#include "data_change/ui/data_change_window.h"
#include "mesh_division/ui/division_step.h"
#include "mesh_properties/cell_editor.h"
#include "mesh_properties/ui/mesh_step.h"
#include "outlines/building_file.h"
#include "outlines/ui/outline_step.h"
#include "petri/net_commands.h"
#include "platform/files/file_set.h"
#include "platform/files/files.h"
#include "platform/files/user_key.h"
#include "platform/texts/path_breaks.h"
#include "platform/texts/phrase_breaks.h"
#include "platform/widgets/qt_prompter.h"
#include "road_network/network_edit.h"
#include "road_network/ui/network_step.h"
#include "simulator/scenario/model.h"
#include "simulator/ui/green_material_window.h"
#include "simulator/ui/main_window.h"
#include "simulator/ui/overview_window.h"
#include "store/data_store.h"
#include "store/opening.h"
#include "store/staged_files.h"
#include "store/table_files.h"
#include "tests/support/recording_host.h"
#include "tests/support/window_test.h"
#include "tools/line_break_check.h"
#include "trees/ui/tree_step.h"
#include "wizard/background.h"
#include "wizard/data_sets.h"
#include "wizard/ui/background_step.h"
#include "wizard/ui/help_window.h"
#include "wizard/ui/start_screen.h"

namespace {

namespace fs = std::filesystem;

// What a save says when a folder stands where one of its files goes.
std::string FolderInPlaceText(const fs::path& folder) {
  const fs::path target = folder / "道路ネットワーク.Sdata";
  fs::create_directories(target / "中身");
  platform::FileSet set(folder, [](const fs::path&, std::string_view, platform::SetChange) { return true; });
  set.Write(target, "x");
  try {
    store::CommitDataFiles(set);
  } catch (const store::DataFileError& e) {
    return e.what();
  }
  ADD_FAILURE() << "saved over a folder";
  return {};
}

// What the data program says of a data set opened through its status file
// after its folder was renamed to `name` (the box names the folder twice: in
// the status file's path, and as "フォルダ「<name>/初期状態」").
std::string RenamedText(const fs::path& data, const std::string& name) {
  fs::create_directories(data / "中央区三丁目地区" / "初期状態");
  store::WriteStatusFile(data / "中央区三丁目地区" / "初期状態" / "データ作成状況.csv",
                         {"中央区三丁目地区", "初期状態", ".png", 2, 2, 2});
  fs::rename(data / "中央区三丁目地区", data / name);
  store::DataStore renamed;
  const wizard::DataSetOpening refused = wizard::OpenDataSet(renamed, data / name / "初期状態" / "データ作成状況.csv");
  EXPECT_TRUE(refused.problem);
  return refused.problem.value_or("");
}

// `text` shown in a box, and what is copied from it: the whole text, or its
// last line alone.
struct Copied {
  QString whole;
  QString lastLine;
  std::vector<std::string> cut;
};
Copied CopyFromBox(const std::string& text) {
  Copied copied;
  for (const bool whole : {true, false}) {
    platform::QtPrompter prompter;
    prompter.beforeMessageBox = [&](QMessageBox* box) {
      QTimer::singleShot(0, box, [&, box] {
        if (whole) copied.cut = tools::LayOutBox(*box).cut;
        auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        QTextDocument shown;
        shown.setHtml(label->text());
        const int end = shown.characterCount() - 1;
        const int start = whole ? 0 : static_cast<int>(shown.toPlainText().lastIndexOf(QLatin1Char('\n'))) + 1;
        label->setSelection(start, end - start);
        QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
        QApplication::sendEvent(label, &copy);
        (whole ? copied.whole : copied.lastLine) = QGuiApplication::clipboard()->text();
        box->button(QMessageBox::Ok)->click();
      });
    };
    prompter.MsgBox(text, platform::MsgButtons::OK, platform::MsgIcon::Exclamation, "注意！");
  }
  return copied;
}

class WrappedTextsTest : public test_support::WindowTest {
 protected:
  store::DataStore store;
  simulator::Model model;
  test_support::RecordingHost host;
};

// The phrase rule itself, on texts of both programs: where it lets a line
// break ("|"), and nowhere else.
TEST_F(WrappedTextsTest, ThePhraseRuleBreaksBetweenPhrasesOnly) {
  const char* const cases[] = {
      "初めての|データを|作成する|場合は、|初期状態　を|選択して|下さい。",
      "防護対象となる|メッシュを|クリックして|下さい。|(複数可)",
      "※読み込んだ|画像の|縮尺の|始点と|終点を ダブルクリックして，　距離を|記入して|下さい",
      "出火点を|指定|(建物表示を|クリック)|して、|シミュレーションの|設定を|選択してから|開始して|下さい。",
      "「作成した|データで|火災シミュレーションを|実行する」|ボタンを|押して|下さい。",
      // A kana ending inside a compound word, and an honorific prefix.
      "書き込みを|取り消して|ご確認下さい",
      "ファイルを|お確かめ|下さい",
      // Latin words and numbers stay whole, and so do a word and its unit.
      "Dataフォルダ内に|新規作成",
      "3点以上座標を|指定して|下さい。|(時計回り)",
      // A kana stem and the verb it joins are one word; a particle before a kanji word is not.
      "もう|一度やり直して|下さい。",
      "作成をし直すか、|ファイルを|入れ替えて|下さい。",
      "ファイルを|直して|下さい",
  };
  for (const char* c : cases) {
    SCOPED_TRACE(c);
    const QString marked = QString::fromUtf8(c);
    QString text = marked;
    text.remove(QLatin1Char('|'));
    QString got;
    for (qsizetype k = 0; k < text.size(); ++k) {
      const bool blank = text[k].isSpace() || (k > 0 && text[k - 1].isSpace());
      if (k > 0 && !blank && platform::PhraseBreakAllowed(text, k)) got += QLatin1Char('|');
      got += text[k];
    }
    EXPECT_EQ(got.toStdString(), marked.toStdString());
    EXPECT_EQ(platform::WithoutBreakMarks(platform::BreakAtPhrases(text)), text);
  }
  // A blank before a particle or between a number and its unit is kept from
  // breaking; any other blank is left to break.
  const std::pair<const char*, bool> blanks[] = {
      {"作成場所を任意に指定 をクリックし", true},  {"データが、6 件あるはずですが", true},
      {"ファイルメニュー  から読み込みたい", true}, {"データ作成状況.csv ファイルを", false},
      {"『初期状態』に 建物＿形態.csv", false},
  };
  for (const auto& [c, kept] : blanks) {
    SCOPED_TRACE(c);
    const QString text = QString::fromUtf8(c);
    const QString shown = platform::BreakAtPhrases(text);
    EXPECT_EQ(shown.contains(QLatin1Char(' ')), !kept);
    EXPECT_EQ(platform::WithoutBreakMarks(shown), text);
  }
}

// The check of the laid-out lines finds a compound verb split where kana
// gives way to kanji inside it, and lets a run of 40 characters or more with
// no break between words break inside itself.
TEST_F(WrappedTextsTest, TheLineCheckFindsASplitCompoundVerbAndLetsALongNameBreak) {
  const auto lines = [](const char* before, const char* after) {
    return QStringList{QString::fromUtf8(before), QString::fromUtf8(after)};
  };
  EXPECT_EQ(tools::BreakFaults(lines("もう一度やり", "直して下さい。")).size(), 1u);
  EXPECT_EQ(tools::BreakFaults(lines("ファイルを読み", "込めません。")).size(), 1u);
  EXPECT_TRUE(tools::BreakFaults(lines("もう一度やり直して", "下さい。")).empty());
  const std::string name(40, 'n');
  EXPECT_TRUE(tools::BreakFaults(lines(("フォルダ " + name).c_str(), "nnnn/初期状態")).empty());
  EXPECT_EQ(tools::BreakFaults(lines(("フォルダ " + name.substr(1)).c_str(), "nnnn/初期状態")).size(), 1u);
}

// Every word-wrapping label of every window, with the text its window set up,
// laid out at its width as the programs' style draws it.
TEST_F(WrappedTextsTest, EveryWrappedLabelBreaksBetweenWordsAndFits) {
  struct Case {
    const char* window;
    std::function<std::unique_ptr<QWidget>()> make;
  };
  const Case cases[] = {
      {"data program start", [&] { return std::make_unique<varmodata::Form1>(store, services_, host); }},
      {"step 2", [&] { return std::make_unique<varmodata::Form2>(store, services_, host, nullptr); }},
      {"step 3", [&] { return std::make_unique<varmodata::Form3>(store, services_, host, nullptr); }},
      {"step 4", [&] { return std::make_unique<varmodata::Form4>(store, services_, host); }},
      {"step 5", [&] { return std::make_unique<varmodata::Form5>(store, services_, host); }},
      {"step 6", [&] { return std::make_unique<varmodata::Form6>(store, services_, host); }},
      {"step 7", [&] { return std::make_unique<varmodata::Form7>(store, services_, host); }},
      {"step 8", [&] { return std::make_unique<varmodata::Form8>(store, services_, host); }},
      {"help", [&] { return std::make_unique<varmodata::Form9>(store, services_, host, nullptr); }},
      {"simulator", [&] { return std::make_unique<varmo::Form1>(model, services_); }},
      {"simulator overview", [&] { return std::make_unique<varmo::Form2>(); }},
      {"green-area material", [&] { return std::make_unique<varmo::Form4>(model, prompter_); }},
      {"data change",
       [&] {
         // Opened without a state, it cannot read the background.
         prompter_.Expect("背景画像を読み込めません", platform::MsgResult::OK);
         return std::make_unique<varmo::Form5>(model, services_, varmo::DataChangeHooks{});
       }},
  };
  int labels = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.window);
    const std::unique_ptr<QWidget> window = c.make();
    for (const QLabel* label : window->findChildren<QLabel*>()) {
      if (!label->wordWrap() || label->text().isEmpty()) continue;
      ++labels;
      for (const std::string& fault : tools::LabelFaults(*label)) ADD_FAILURE() << fault;
    }
  }
  EXPECT_GE(labels, 20) << "the windows' wrapped labels were not found";
}

// Message boxes of both programs, each at the width Qt gives it: sentences,
// lines padded with full-width blanks, a path, lines given by the text, and
// the texts the programs build for a renamed data set, a save left unfinished
// for want of the key, a key that cannot be used, a folder where a file goes,
// renumbered buildings, a network without an exit and a result file that
// cannot be written. Every line breaks between words and lies inside the box: no text is
// cut off. A screen reader gets each text as given, without the marks that
// steer the line breaks.
TEST_F(WrappedTextsTest, MessageBoxesBreakBetweenWordsAndShowTheirWholeText) {
  // A data set whose folder was renamed after it was made, opened by the data program.
  const fs::path data = temp_.Path() / "防災計画" / "Data";
  // The first status file, as step 2 writes it with the picture and scale.
  fs::create_directories(data / "中央区三丁目地区" / "初期状態");
  store::WriteStatusFile(data / "中央区三丁目地区" / "初期状態" / "データ作成状況.csv",
                         {"中央区三丁目地区", "初期状態", ".png", 2, 2, 2});
  fs::rename(data / "中央区三丁目地区", data / "中央区三丁目地区 (2)");
  store::DataStore renamed;
  const wizard::DataSetOpening refused =
      wizard::OpenDataSet(renamed, data / "中央区三丁目地区 (2)" / "初期状態" / "データ作成状況.csv");
  ASSERT_TRUE(refused.problem);
  const fs::path state = data / "中央区三丁目地区" / "初期状態";
  const fs::path staging = state / ".varmo-set-48213-7-2946150172";
  const fs::path key = "/home/planner/.local/state/varmo/file-set.key";
  const std::string built[] = {
      *refused.problem,
      platform::LeftoverSaveText({staging, state / ".varmo-set-48213-8-2946150173"}, key),
      platform::LeftoverSaveText({staging}),
      std::string("ペトリネットを保存できませんでした。\r\n") +
          store::KeyFileError(platform::KeyError(platform::KeyProblem{platform::KeyFault::TooOpen, key})).what(),
      std::string("ペトリネットを保存できませんでした。\r\n") + FolderInPlaceText(state),
      outlines::RenumberedMessage(),
      road_network::kNoBorderExitWarning,
      std::string("計算結果を保存できません！\r\n") +
          platform::Sentence("結果ファイル「" + platform::PathText(state / "Output" / "延焼面積.csv") +
                             "」に書き込めません: " + platform::ErrorText(ENOSPC)),
      // The programs' own texts at the margin, breaking between sentences only.
      wizard::ManualScale("300", "100", "50").problem,
      platform::ExceptionText(std::logic_error("unexpected")),
      std::string(mesh_properties::kShareRangeMessage),
      petri::kSaveOutOfMemory,
  };
  std::vector<std::string> texts = {
      "出火点を指定(建物表示をクリック)して、シミュレーションの設定を選択してから開始して下さい。",
      "　作成した『初期状態』データフォルダ内の　\r\n　データ作成状況.csv ファイルを　\r\n　選択して下さい。　",
      "データ作成が完了しました！\r\n\r\n作成したデータで火災シミュレーションを実行する場合には\r\n"
      "「作成したデータで火災シミュレーションを実行する」ボタン\r\nを押して下さい。",
      "　植樹の防護対象となるメッシュ位置をクリックして　\r\n　詳細データを選択して下さい。(複数可)　",
      "　結果ファイルに書き込めません！　\r\n　/home/planner/防災計画/Data/中央区三丁目地区/初期状態からの変更その二/"
      "延焼シミュレーション結果/データ作成状況.csv",
      "建物データの読み込み中に問題が見つかりました。建物番号と座標の数が合わないため、この状態のデータは開けません。"
      "データ作成プログラムで建物の形態を作り直してから、もう一度開いて下さい。",
  };
  texts.insert(texts.end(), std::begin(built), std::end(built));
  platform::QtPrompter prompter;
  std::vector<std::string> faults;
  QStringList read;
  int lines = 0;
  prompter.beforeMessageBox = [&](QMessageBox* box) {
    QTimer::singleShot(0, box, [&, box] {
      for (const QStringList& paragraph : tools::BoxLines(*box)) lines += static_cast<int>(paragraph.size());
      faults = tools::BoxFaults(*box);
      const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
      for (QObject* shown : {static_cast<QObject*>(box), static_cast<QObject*>(const_cast<QLabel*>(label))}) {
        QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(shown);
        if (reader != nullptr) read << reader->text(QAccessible::Name) << reader->text(QAccessible::Value);
      }
      box->button(QMessageBox::Ok)->click();
    });
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    lines = 0;
    faults.clear();
    read.clear();
    prompter.MsgBox(text, platform::MsgButtons::OK, platform::MsgIcon::Information, "はじめに");
    EXPECT_GT(lines, 0);
    for (const std::string& fault : faults) ADD_FAILURE() << fault;
    QString given = QString::fromStdString(text);
    given.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    EXPECT_TRUE(read.contains(given)) << "what a screen reader gets: " << read.join(QLatin1Char('|')).toStdString();
    for (const QString& said : read) EXPECT_FALSE(platform::HasBreakMarks(said)) << said.toStdString();
  }
}

// A save refused for its key, and one refused for a busy folder, end their
// boxes with the path bare, as the Petri-net save tells them: the last line
// copied from the box is the key file (or the folder), blanks and all, and the
// whole text copied is the text as given.
TEST_F(WrappedTextsTest, APathThatEndsABoxIsCopiedAsTheFileItNames) {
  const fs::path key = "/home/My  Plans/ state/varmo/file-set.key";
  const fs::path folder = temp_.Path() / "防災 計画" / "中央区三丁目地区" / "初期状態";
  const struct {
    std::string text;
    fs::path path;
  } cases[] = {
      {std::string("ペトリネットを保存できませんでした。\r\n") +
           platform::ExceptionText(
               store::KeyFileError(platform::KeyError(platform::KeyProblem{platform::KeyFault::TooOpen, key}))),
       key},
      {std::string("ペトリネットを保存できませんでした。\r\n") +
           platform::ExceptionText(store::DataFileError::Worded(folder, store::BusyText(folder, true))),
       folder},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_TRUE(c.text.ends_with("\r\n" + platform::PathText(c.path)));
    const Copied copied = CopyFromBox(c.text);
    for (const std::string& fault : copied.cut) ADD_FAILURE() << fault;
    EXPECT_EQ(copied.lastLine.toStdString(), platform::PathText(c.path));
    QString given = QString::fromStdString(c.text);
    given.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    EXPECT_EQ(copied.whole, given);
  }
}

// A name longer than a box is wide breaks inside itself rather than run past
// the box's edge, whether the box is narrow or as wide as a box gets: in a
// path, and where the renamed-data-set box names the folder outside one.
TEST_F(WrappedTextsTest, ANameLongerThanTheBoxIsWholeInIt) {
  const std::string name(150, 'n');
  const std::string kana = [] {
    std::string k;
    for (int i = 0; i < 90; ++i) k += "ア";
    return k;
  }();
  std::string kanji;
  for (int i = 0; i < 80; ++i) kanji += i % 2 == 0 ? "町" : "区";
  const std::string texts[] = {
      "ファイル「/home/planner/" + name + "/データ作成状況.csv」を開けません。",
      "画像ファイルを開けません。\r\n/home/planner/" + kana + ".png",
      "ファイル「/home/planner/" + name + kana + "」: 書き込めません。",
      RenamedText(temp_.Path() / "letters", std::string(200, 'n')),
      RenamedText(temp_.Path() / "kanji", kanji),
  };
  platform::QtPrompter prompter;
  std::vector<std::string> cut;
  prompter.beforeMessageBox = [&](QMessageBox* box) {
    QTimer::singleShot(0, box, [&, box] {
      cut = tools::LayOutBox(*box).cut;
      box->button(QMessageBox::Ok)->click();
    });
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    cut = {"not shown"};
    prompter.MsgBox(text, platform::MsgButtons::OK, platform::MsgIcon::Exclamation, "注意！");
    for (const std::string& fault : cut) ADD_FAILURE() << fault;
  }
}

}  // namespace
