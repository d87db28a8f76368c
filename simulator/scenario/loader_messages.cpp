// The loader's words for the user: the hint and the question of an opening,
// the question of a status file that names other folders, and the message of
// a load that failed.
#include <string>

#include "common/codes.h"
#include "platform/files/files.h"
#include "simulator/scenario/loader.h"
#include "store/data_files.h"

namespace simulator {

namespace fs = std::filesystem;

namespace {

// Shared tail that every message below ends with, after a blank line, except the busy case and the
// empty fallback. It asks the user to pick the status file of a data folder from the menu.
const char* const kClosingLines =
    "　メニューから読み込みたいデータフォルダ内の　\r\n　データ作成状況.csv　ファイルを指定して下さい！　";

}  // namespace

// An information notice, with no choice to make, asking the user to select the status file inside
// a data folder they made.
Notice OpenDataHint() {
  return Notice{"　作成したデータフォルダ内の　\r\n　データ作成状況.csv ファイルを　\r\n　選択して下さい。", "確認",
                NoticeIcon::Information};
}

// The folder name is put between the fixed label and the question as given. OK or Cancel decides
// whether the run goes ahead.
Question OtherDataQuestion(const std::string& folderName) {
  return Question{"  データフォルダ名：" + folderName + " の\r\n　シミュレーションを実行してもいいですか？　", "確認",
                  QuestionButtons::OkCancel, NoticeIcon::Question};
}

// Yes/No question for a status file whose contents do not match the path it was read from. It
// offers to change the contents to that path and go on loading.
Question FolderNamesQuestion() {
  return Question{
      " 読み込んだデータ作成状況.csvファイルのパスと\r\n "
      "データ作成状況.csvファイルに記述されている内容が一致しません！\r\n\r\n"
      " データ作成状況.csvファイル内容を読み込んだパスへと変更して\r\n 読み込みを続行しますか？",
      "確認", QuestionButtons::YesNo, NoticeIcon::Exclamation};
}

// Turns a load result code into the text to show. A code none of the branches handle gives an
// empty string.
std::string LoadFailureMessage(int code, const Model& m, const fs::path& statusFilePath, const std::string& reason,
                               const fs::path& badFile) {
  // An empty reason adds nothing. Otherwise the reason goes on its own indented line after the
  // path.
  const std::string reasonLine = reason.empty() ? std::string() : "\r\n　" + platform::Sentence(reason);
  if (code == kLoadNoStatus || code == kLoadRefused)
    return "　実行可能なデータフォルダがありません！　\r\n　失敗したフォルダパス:\r\n　" +
           platform::PathText(statusFilePath) + reasonLine + "\r\n\r\n" + kClosingLines;
  // Each code in this range is turned by ToDataFileCode into a data file, whose name joined to the
  // state folder is shown, with the code printed as the error number.
  if (code >= kLoadNoMeshLayout && code <= kLoadNoBlockLinks)
    return "　実行に必要なデータが揃っていません！　エラー" + std::to_string(code) +
           "\r\n　失敗したファイルパス:\r\n　" +
           platform::PathText(m.StateFolder / std::string(common::DataFileName(common::ToDataFileCode(code)))) +
           reasonLine + "\r\n\r\n" + kClosingLines;
  // A missing background names two paths, the state folder's and the data-name folder's, and adds
  // no reason line.
  if (code == kLoadNoBackground)
    return "　実行に必要なデータが揃っていません！　エラー9\r\n　失敗したファイルパス1:\r\n　" +
           platform::PathText(m.StateFolder / m.BackgroundFileName) + "\r\n　失敗したファイルパス2:\r\n　" +
           platform::PathText(store::DataNameFolderPath(m.BaseFolder, m.DataName) / m.BackgroundFileName) + "\r\n\r\n" +
           kClosingLines;
  // The memory failure shows badFile and adds no reason line.
  if (code == kLoadOutOfMemory)
    return "　データを読み込むためのメモリが足りません！　エラー12\r\n　失敗したフォルダパス:\r\n　" +
           platform::PathText(badFile) + "\r\n\r\n" + kClosingLines;
  // The opening's own words, as the data program shows them.
  if (code == kLoadBusy) return reason;
  if (code == kLoadBadFile)
    return "　データファイルを読み込めません！　エラー11\r\n　失敗したファイルパス:\r\n　" +
           platform::PathText(badFile) + reasonLine + "\r\n\r\n" + kClosingLines;
  return {};
}

}  // namespace simulator
