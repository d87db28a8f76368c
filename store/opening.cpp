#include "store/opening.h"

#include <algorithm>
#include <exception>
#include <new>
#include <optional>
#include <string_view>
#include <vector>

#include "common/codes.h"
#include "platform/files/files.h"
#include "store/set_rules.h"
#include "store/table_files.h"

namespace store {

namespace fs = std::filesystem;

namespace {

// The data name of the status file in `stateFolder`; empty when it cannot be read.
std::string DataNameIn(const fs::path& stateFolder) {
  try {
    return ReadStatusFile(stateFolder / std::string(common::kStatusFileName)).DataName;
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace

bool IsDataSetFolderOf(const fs::path& folder, const fs::path& stateFolder) {
  const std::string name = platform::PathText(folder.filename());
  if (name.empty() || name == "." || name == "..") return false;
  std::error_code ec;
  const fs::path status = stateFolder / std::string(common::kStatusFileName);
  const fs::path named =
      fs::exists(fs::symlink_status(status, ec)) ? stateFolder : folder / std::string(common::StateKind::Initial);
  return DataNameIn(named) == name;
}

std::string BusyText(const fs::path& folder, bool saving, const std::vector<fs::path>& staging,
                     const std::vector<platform::FileSet::Recovery::Aside>& kept) {
  if (saving)
    return "他のプログラムがこのデータを保存しています！\r\n"
           "保存が終わってから、もう一度開いて下さい。\r\n"
           "フォルダパス:\r\n" +
           platform::PathText(folder);
  std::string text =
      "途中で止まった保存を完了できません！\r\n"
      "フォルダに書き込めるか確かめてから、もう一度開いて下さい。\r\n"
      "\r\n"
      "このデータの保存が途中で止まっています。フォルダが読み取り専用でないか、ディスクに空きがあるかを"
      "確かめて下さい。";
  // A folder the save moved aside and could not put back holds what was
  // there before it: it is taken out before the working folder is deleted.
  if (kept.empty())
    text +=
        "それでも完了できないときは、下の作業用フォルダ（名前が「.」で始まる隠しフォルダ）を削除すると、"
        "開けるようになります。";
  else
    text +=
        "作業用フォルダ（名前が「.」で始まる隠しフォルダ）の中に、保存の前からあったフォルダが残っています。"
        "それでも完了できないときは、下の「保存前のフォルダ」を「元の場所」に移してから（元の場所にほかのものが"
        "あるときは、別の場所に移してから）、作業用フォルダを削除すると、開けるようになります。"
        "保存前のフォルダは削除しないで下さい。";
  text +=
      "その保存でまだ置き換えていなかったファイルの新しい内容は失われ、古い保存と新しい保存のファイルが"
      "混ざることがあるので、その保存をやり直して下さい。\r\n"
      "フォルダパス:\r\n" +
      platform::PathText(folder);
  if (!staging.empty()) {
    text += "\r\n作業用フォルダ:";
    for (const fs::path& s : staging) text += "\r\n" + platform::PathText(s);
  }
  for (const platform::FileSet::Recovery::Aside& aside : kept)
    text += "\r\n保存前のフォルダ:\r\n" + platform::PathText(aside.folder) + "\r\n元の場所:\r\n" +
            platform::PathText(aside.place);
  return text;
}

std::string UncheckedSaveText(const fs::path& folder, const platform::KeyProblem& problem) {
  return "鍵を直すまで、このデータは開けません！\r\n" + platform::KeyFixText(problem) +
         "。\r\n"
         "\r\n"
         "このデータの保存が途中で止まっていますが、保存の記録に使う鍵が使えないため、このプログラムの保存か"
         "確かめられません。" +
         platform::KeyFaultText(problem) +
         "。鍵を置き換えたり削除したりすると、その保存は確かめられないまま残り、開くときに知らせて"
         "そのままにします。\r\n"
         "鍵ファイルパス:\r\n" +
         platform::PathText(problem.key) + "\r\nフォルダパス:\r\n" + platform::PathText(folder);
}

std::string RefusalText(const fs::path& folder, const platform::FileSet::Recovery& recovery) {
  if (recovery.key) return UncheckedSaveText(folder, *recovery.key);
  return BusyText(folder, recovery.busy, recovery.unfinished, recovery.kept);
}

Opening::Opening(const fs::path& folder, OpeningScope scope) {
  if (folder.empty()) return;
  const auto deadline = std::chrono::steady_clock::now() + platform::FolderLock::Wait();
  const fs::path parent = scope == OpeningScope::State ? folder.parent_path() : fs::path();
  // Said from here to the hold: a save about to take either folder lets the
  // opening in first, so none comes in between its recovery and its hold.
  const platform::WaitingReader waitingState(folder);
  std::optional<platform::WaitingReader> waitingParent;
  if (!parent.empty()) waitingParent.emplace(parent);
  platform::OpeningNotes found;
  while (true) {
    platform::FileSet::Recovery state;
    platform::FileSet::Recovery dataSet;
    bool dataSetRecovered = false;
    try {
      state = platform::FileSet::Recover(folder, StateFolderRule(), deadline);
      dataSetRecovered = state.whole && !parent.empty() && IsDataSetFolderOf(parent, folder);
      if (dataSetRecovered) dataSet = platform::FileSet::Recover(parent, DataSetFolderRule(), deadline);
      for (platform::FileSet::Recovery* recovery : {&dataSet, &state})
        found.Add({std::move(recovery->foreign), std::move(recovery->keyless), std::move(recovery->keyFile)});
    } catch (const std::bad_alloc&) {
      // Nothing is left even to say it; the leftover stays where it is.
    }
    // A folder that holds a set that could not be finished is not read.
    if (!state.whole || !dataSet.whole) {
      busy_ = !state.whole ? RefusalText(folder, state) : RefusalText(parent, dataSet);
      break;
    }
    if (!parent.empty()) dataName_ = platform::FolderLock(parent, platform::FolderAccess::Shared, deadline);
    if (dataName_.Held() || parent.empty())
      state_ = platform::FolderLock(folder, platform::FolderAccess::Shared, deadline);
    if (!state_.Held()) {
      dataName_.Release();
      busy_ = BusyText(folder, true);
      break;
    }
    // Held: no save can start now. One that took a folder after its recovery
    // and ended before the hold left nothing, or a set to finish first.
    if (!platform::FileSet::AppearedSince(folder, state) &&
        !(dataSetRecovered && platform::FileSet::AppearedSince(parent, dataSet)))
      break;
    state_.Release();
    dataName_.Release();
    if (std::chrono::steady_clock::now() >= deadline) {
      busy_ = BusyText(folder, true);
      break;
    }
  }
  try {
    // Those a window told already are not handed on again (one opening
    // follows another when a data set is opened at a step).
    notes_ = platform::Untold(std::move(found));
  } catch (const std::bad_alloc&) {
  }
}

}  // namespace store
