// Staging folders of file sets (platform/files/file_set.h) that a data set received
// from elsewhere may carry, made by hand, to check that no opening's recovery
// changes anything outside a set's own folder: unsealed ones, ones sealed for
// another folder or with another user's key, and ones sealed with this user's
// key whose targets the rule of the folder refuses.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/files/file_set.h"

namespace test_support {

// Writes `bytes` to the file `path`, making its folders.
void Put(const std::filesystem::path& path, const std::string& bytes);

// The id of a process that ran and has ended (reaped: nothing runs with it).
pid_t EndedProcessId();

// A rule that allows every target (for sets in plain test folders).
platform::TargetRule AnyTarget();

// Where the set lies: a state folder (its files are the state's) or a data
// set's folder (its entries are whole state folders).
enum class SetKind { State, DataSet };

// What is put around the set's folder S:
//   State: S/建物＿形態(元ファイル).csv "old a" and S/gone.Ndata "old gone";
//   DataSet: S/変更2/x.csv "old x";
//   outside it, under `root`: root/outside.txt, root/outside/y.txt,
//   S/../keep.txt, S/../../x and S/../変更1/x.csv (a sibling).
void LaySetSurroundings(const std::filesystem::path& setFolder, const std::filesystem::path& root, SetKind kind);

// What a recovery makes of a crafted staging folder.
enum class Outcome {
  Foreign,   // not this user's for this folder: left as it is and reported
  Refused,   // this user's, but a target is refused: nothing done, the set not whole
  Finished,  // as the program writes it: carried out (AfterWellFormed)
};

struct CraftedStaging {
  std::string name;
  Outcome outcome = Outcome::Foreign;
  // Fills the staging folder (the journal and what it names).
  std::function<void(const std::filesystem::path& staging, const std::filesystem::path& root)> fill;
};

// The table for a set of `kind`; the last entry is the well-formed one.
std::vector<CraftedStaging> CraftedStagingFolders(SetKind kind);

// Makes a staging folder of an ended process in `setFolder`, filled by `c`;
// returns its path.
std::filesystem::path PutCraftedStaging(const CraftedStaging& c, const std::filesystem::path& setFolder,
                                        const std::filesystem::path& root);

// A journal line as the program writes it: a file's with the size and
// checksum of `staging`/`staged` (zero when it is not there or no staging
// folder is given), a folder's with its identity and the size and checksum
// of each of its files.
std::string JournalLine(char kind, const std::string& staged, const std::string& target,
                        const std::filesystem::path& staging = {});

// The journal of `list` (lines as the program writes them, "end" included)
// sealed with this user's key for `staging` in its folder.
std::string SealedJournal(const std::filesystem::path& staging, const std::string& list);

// The same in the previous version's form: its list without what the entries
// hold, its seal bound to the two identities alone. Written now, it is past
// that form's end (platform::set_journal::kEarlierFormsEnd) unless a test
// moves the end.
std::string EarlierSealedJournal(const std::filesystem::path& staging, const std::string& list);

// The same in the second form: a staged folder recorded by its identity
// alone, its files not listed (platform::set_journal::kSecondFormEnd).
std::string SecondSealedJournal(const std::filesystem::path& staging, const std::string& list);

// The same in the third form: a staged folder with its files, and no
// superseded staging folders (taken whenever it was written).
std::string ThirdSealedJournal(const std::filesystem::path& staging, const std::string& list);

// The lock in the previous version's form, for `staging` in its folder.
std::string EarlierLockSeal(const std::filesystem::path& staging);

// $XDG_STATE_HOME set to `home` (where the key that seals saves is looked
// for) for the life of the object, then put back.
class ScopedStateHome {
 public:
  explicit ScopedStateHome(const std::filesystem::path& home);
  ~ScopedStateHome();
  ScopedStateHome(const ScopedStateHome&) = delete;
  ScopedStateHome& operator=(const ScopedStateHome&) = delete;

 private:
  std::optional<std::string> old_;
};

// Everything below `root` by relative path, links and pipes not followed:
// "<dir>", "<pipe>", "<link>target", or the bytes of a file; `skip` (when
// given) and what lies in it are left out.
std::map<std::string, std::string> Snapshot(const std::filesystem::path& root, const std::filesystem::path& skip = {});

// `before` as the well-formed journal's recovery leaves it, the staging folder
// gone: State: the backup file new and gone.Ndata removed; DataSet: 変更2
// replaced by the staged folder (x.csv "new x").
std::map<std::string, std::string> AfterWellFormed(std::map<std::string, std::string> before,
                                                   const std::filesystem::path& root,
                                                   const std::filesystem::path& setFolder,
                                                   const std::filesystem::path& staging, SetKind kind);

}  // namespace test_support
