#include "store/staged_files.h"

#include "platform/files/files.h"
#include "store/csv_reader.h"
#include "store/data_files.h"

namespace store {

namespace fs = std::filesystem;

void StageDataFile(platform::FileSet& set, const fs::path& target, const std::function<void(const fs::path&)>& write) {
  platform::ReleaseCachedPages(target);  // its contents are not read again
  try {
    write(set.StagingFolder());
  } catch (const DataFileError& e) {
    throw DataFileError(target, e.Problem(), e.Line(), e.Row(), e.Column());
  } catch (const platform::KeyError& e) {
    throw KeyFileError(e);
  } catch (const platform::FileError& e) {
    throw DataFileError(target, "ファイルを書き込めません（" + e.Reason() + "）。元のファイルはそのままです。");
  }
  set.Adopt(target);
}

DataFileError KeyFileError(const platform::KeyError& e) {
  const platform::KeyProblem& problem = e.Problem();
  // What to do first; then what is wrong, that nothing changed, the way out
  // the window offers next where there is one, and the key.
  std::string text =
      platform::KeyFixText(problem) + "。\r\n\r\n" + platform::KeyFaultText(problem) + "。どのファイルもそのままです。";
  if (platform::Replaceable(problem)) text += "このプログラムで新しい鍵に置き換えることもできます。";
  return DataFileError::Worded(problem.key, text + "\r\n鍵ファイルパス:\r\n" + platform::PathText(problem.key));
}

void CommitDataFiles(platform::FileSet& set) {
  try {
    set.Commit();
  } catch (const platform::ReadOnlyFileError&) {
    throw DataFileError(set.FailedTarget(),
                        "読み取り専用のファイルなので書き込めません。読み取り専用を外してから、もう一度保存して下さい。"
                        "どのファイルもそのままです。");
  } catch (const platform::NotRegularFileError& e) {
    throw DataFileError(set.FailedTarget(), csv::NotAFileText(e.Kind()) + "。書き込めません。" +
                                                csv::MoveAsideText(e.Kind()) + "どのファイルもそのままです。");
  } catch (const platform::IncompleteCommitError& e) {
    throw DataFileError(set.FailedTarget(), std::string("ファイルを置き換えられません（") + e.what() +
                                                "）。残りのファイルは次に開くときに置き換えられます。");
  } catch (const platform::FileError& e) {
    // A failure of the set as a whole names its folder in what().
    const std::string reason = set.FailedTarget().empty() ? std::string(e.what()) : e.Reason();
    throw DataFileError(set.FailedTarget(), "ファイルを書き込めません（" + reason + "）。どのファイルもそのままです。");
  }
}

}  // namespace store
