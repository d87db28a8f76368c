// A set of files (and folders) in one folder that is replaced as one change:
// after a failed save, and after the process is killed at any moment, either
// every file of the set is the new one or every file is the old one.
//
// How it works
// - New contents are staged in a hidden staging folder inside the set's
//   folder, named ".varmo-set-<pid>-<serial>-<random>". Every staged file is
//   complete and flushed to disk before the journal is renamed into place
//   (Write's files are flushed together in Commit while the journal is
//   written, their write-back started as each was written).
// - Commit() first checks every target (a folder, device or read-only file in
//   place of a file refuses the whole set while nothing is touched yet, and
//   so does a journal longer than any recovery reads), then
//   writes the journal, the list of the set's changes with what each staged
//   entry holds (a file's size and checksum, a folder's identity and each of
//   its files' size and checksum) and the earlier sets it supersedes (see
//   below), as ".journal.new" in the staging folder, flushes it and renames
//   it to ".journal". That rename is the commit point. Then the superseded
//   sets are deleted, every staged file is renamed over its target (a staged
//   folder replaces its target folder, the old one moved into the staging
//   folder first), every removal is carried out, the set's folder is flushed,
//   the journal is deleted and at last the staging folder with it.
// - Recover(folder) finishes what a killed or failed commit left: a staging
//   folder whose owner is gone and that holds a ".journal" is rolled forward
//   (each step is repeatable: a staged entry already moved is skipped, a
//   removal of a missing file is done); one without a journal is deleted,
//   which rolls the set back to the old files. A staged file is carried out
//   only when it holds what the journal says it held (its size and
//   checksum), a staged folder only when it holds its files as recorded and
//   nothing else, and a staged entry that is gone counts as moved only when
//   its target holds it; otherwise the set cannot be finished, and nothing of
//   it is done. What is carried out takes the mode and owner of what it
//   replaces (a new file's mode where nothing is replaced), not what was set
//   on it in the staging folder. A set that cannot be finished puts back
//   what its roll-forward moved aside (a staged folder's target) while its
//   place is empty; what it cannot put back is reported (Recovery::kept).
// - A save cleans up after the saves of its own before it: once it has the
//   folder, and before it stages anything, it finishes or rolls back what
//   earlier sets of this user's left there (their owners gone, or closed sets
//   of this process), as the next opening would; it then writes over them.
//   One that cannot be finished, every target of which the new set replaces
//   or removes, is named in the new set's journal (by its name and identity)
//   and deleted by its roll-forward, in the commit or in any later recovery:
//   past the commit point the folder never holds the two. Otherwise it stays
//   for the openings to refuse. What is not this user's is left as the
//   openings leave it.
//
// Only this user's own program is obeyed
// - A folder can come from elsewhere (unpacked, copied, made by hand) with
//   staging folders in it. Recovery carries out only what this user's own
//   program wrote for this very folder: the journal is sealed with the user's
//   secret key (platform/files/user_key.h), and the seal binds it to the identity
//   (device and inode) of the set's folder and of its staging folder and to
//   the staging folder's name; the owner's lock (or, when a kill came while
//   it was being put in place, ".lock.new") holds a seal of the staging
//   folder alone, which lets a staging folder without journal be deleted.
//   Anything whose seal does not fit (another user's, a copy, a hand-made
//   one) changes nothing and is reported as a leftover. While the key cannot
//   be used nothing can be checked: a journal of the program's form then
//   keeps the folder from being read (Recovery::key), and a staging folder
//   without one is left as it is. While there is no key at all (deleted, or
//   a new state folder), the user's own set cannot be told from a leftover
//   from elsewhere: it is reported as one, saying that the key is missing
//   (Recovery::keyless), and the folder is read as it stands.
// - A staging folder that holds nothing but ".lock.new" (stopped while its
//   lock was made, before anything was staged) is judged as an empty one is,
//   without its seal: when its owner is gone it is deleted, provided the file
//   holds no more than what writing a seal leaves. No secret is compared with
//   bytes anyone could have put there.
// - A folder moved (renamed on its drive) keeps its identity, and its
//   interrupted save is finished at its next opening; a copy, or a folder
//   moved to another drive, does not: its leftover is reported and the files
//   stand as they are.
// - As a second wall, the commit and the recovery apply one rule to every
//   target: a bare name of the set's folder, not starting with a dot, that the
//   folder's TargetRule allows; a file is never written through a link whose
//   final target lies outside the set's folder.
//
// Why a kill between any two system calls leaves a whole set
// - Before the rename of ".journal.new" nothing outside the staging folder has
//   changed: the old set is whole, and Recover deletes the staging folder.
// - rename() is atomic: ".journal" either exists complete (flushed before the
//   rename) or not at all, so a kill can never leave half a journal.
// - After the rename every change is listed in the journal and every staged
//   file is complete on disk, and Recover repeats the remaining steps until
//   the new set is whole. Each step is a rename or an unlink and is done once
//   whatever the point of the kill.
// - The journal is deleted only after every change was carried out and
//   flushed, and the staging folder only after the journal: a staging folder
//   without journal is then either unused or finished, and deleting it is
//   right in both cases.
// A set holds its folder exclusively (platform/files/folder_lock.h) from its first
// staged change to the end of its commit, and so does Recover while it
// finishes sets: openings, which hold the folders they read shared, never read
// a set half-saved. A set that cannot have its folder in time writes nothing.
// The owner holds a lock in the staging folder (".lock") for as long as the
// set lives, which the system lets go of when the owner ends however it ends:
// Recover takes a set only when it can take that lock, and holds it while it
// works. A staging folder without it is judged by the owner's process id,
// which its name carries (a live process keeps it). The sets this process
// has open are always left alone.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/files/files.h"
#include "platform/files/folder_lock.h"
#include "platform/files/set_target.h"
#include "platform/files/user_key.h"

namespace platform {

namespace set_journal {
struct Superseded;
}

// A commit that passed its commit point but could not carry out every
// change; the rest is carried out by the next Recover of the folder.
class IncompleteCommitError : public FileError {
 public:
  using FileError::FileError;
};

// A set that could not have its folder in time (another program reads or
// saves it); nothing was written.
class FolderBusyError : public FileError {
 public:
  using FileError::FileError;
};

// A file of FileSet::WriteTogether that cannot be written; the set stays as
// it was before the call.
class StagingError : public FileError {
 public:
  StagingError(const FileError& e, std::filesystem::path target)
      : FileError(e.what(), e.Reason()), target_(std::move(target)) {}
  const std::filesystem::path& Target() const { return target_; }

 private:
  std::filesystem::path target_;
};

// Thrown by the test hook in place of a kill; deliberately not a
// std::exception, so no handler of the program treats it as an error to
// clean up after.
struct SimulatedKill {};

class FileSet {
 public:
  // A set of changes in `folder`, the folder that holds the staging folder
  // and every target, each allowed by `rule`. Nothing is created before the
  // first change.
  FileSet(std::filesystem::path folder, TargetRule rule);
  // Rolls back when not committed.
  ~FileSet();
  FileSet(const FileSet&) = delete;
  FileSet& operator=(const FileSet&) = delete;

  // The hidden staging folder (created on first use, once the set has its
  // folder: FolderBusyError when another program holds it longer than
  // FolderLock::Wait(), FileError when the user's key cannot be had).
  const std::filesystem::path& StagingFolder();

  // Targets are named by their file names, which must not start with a dot
  // and must differ within one set.
  // `target` gets `bytes`: they are written in the staging folder now and
  // flushed to disk by Commit, before its commit point. The memory the system
  // caches the replaced file's contents in is given back first.
  void Write(const std::filesystem::path& target, std::string_view bytes);
  // The same with the file's bytes in pieces, written one after the other: a
  // large text made in parts is written without being joined first.
  void Write(const std::filesystem::path& target, const std::vector<std::string>& pieces);
  // The next piece of a file made as it is written, valid until the next
  // call; nothing once the file is complete. A large file made from what is
  // in memory (the Petri net's bitmap of its background) is written without
  // being held whole.
  using PieceSource = std::function<std::optional<std::string_view>()>;
  // A file to stage and the source of its bytes.
  struct Staging {
    std::filesystem::path target;
    PieceSource source;
  };
  // Stages the files at once, each written on a thread of its own while the
  // others are (a source may wait there for its bytes to be made): a set of
  // large files reaches the system's cache in the time of its largest. They
  // are recorded in the order given, as by Write one after the other. When
  // one cannot be written none of them is staged, and the failure of the
  // first in that order is thrown once every file has ended: a write failure
  // as StagingError, naming its target, an exception of a source as it is.
  void WriteTogether(std::span<const Staging> files);
  // `target` gets the file the caller wrote as StagingFolder()/target's file name.
  void Adopt(const std::filesystem::path& target);
  // `target` is deleted (nothing when it is missing).
  void Remove(const std::filesystem::path& target);
  // `target` (a folder, or nothing) is replaced by the folder returned, which
  // the caller fills; the old folder and its contents are deleted.
  std::filesystem::path StageFolder(const std::filesystem::path& target);

  // Replaces every target as one change (see above). Throws ReadOnlyFileError,
  // NotRegularFileError or FileError (naming the target) when a target cannot
  // be replaced; nothing was changed then and the set is rolled back.
  // Throws IncompleteCommitError when a change failed after the commit point.
  void Commit();
  // Deletes the staging folder; the targets stay as they are.
  void RollBack();
  // The target a failed Commit() names (empty when the failure concerns the set).
  const std::filesystem::path& FailedTarget() const { return failed_; }

  struct Recovery {
    // False: a set of this user's could not be finished now (it is tried
    // again next time); the folder may hold a mix of old and new files.
    bool whole = true;
    // With whole false: another program holds the folder or the set (it is
    // being saved), rather than a set that cannot be finished.
    bool busy = false;
    // With whole false: the staging folders of sets that cannot be finished
    // (a target that cannot be replaced or is refused, a staged file that is
    // neither there nor in its target's place, a journal that cannot be read).
    std::vector<std::filesystem::path> unfinished;
    // With whole false: folders that sets of `unfinished` moved aside into
    // their staging folders (the targets of staged folders) and could not put
    // back, their places taken or not writable: what the folder held before,
    // the user's data, each with the place it came from. They are to be kept
    // when a staging folder is deleted.
    struct Aside {
      std::filesystem::path folder;
      std::filesystem::path place;
    };
    std::vector<Aside> kept;
    // With whole false: a set that may be this user's could not be checked,
    // as the user's key cannot be used; the folder is not to be read.
    std::optional<KeyProblem> key;
    // Staging folders this user's program did not write for this folder:
    // left as they are.
    std::vector<std::filesystem::path> foreign;
    // Of `foreign`, those that may be sets of this user's all the same, met
    // while there is no key (deleted, or looked for in another state folder):
    // without it they cannot be told from a leftover from elsewhere, and are
    // not finished. `keyFile` is where the key was looked for.
    std::vector<std::filesystem::path> keyless;
    std::filesystem::path keyFile;
    // Every staging folder left in the folder, listed before the recovery let
    // go of it (see AppearedSince).
    std::vector<std::filesystem::path> left;
  };
  // Finishes or rolls back the sets that processes no longer running (or
  // sets of this process that are closed) left in `folder`, each change
  // allowed by `rule`, waiting for the folder until `deadline`. Never throws.
  static Recovery Recover(const std::filesystem::path& folder, const TargetRule& rule,
                          std::chrono::steady_clock::time_point deadline);
  // True when a staging folder lies in `folder` that `recovery` of it did not
  // leave there: a save that took the folder after the recovery and ended
  // (or was killed) before an opening had its hold. The opening must then
  // recover again before it reads.
  static bool AppearedSince(const std::filesystem::path& folder, const Recovery& recovery);
  // True for the name of a staging folder (for lists that must skip them).
  static bool IsStagingName(std::string_view name);

  // Test hook: the next `steps` changes on disk (staging, commit and clean-up
  // steps of every set of the process, and the steps of every recovery)
  // happen, then SimulatedKill is thrown and the set is left exactly as a
  // kill would leave it. -1 turns it off.
  static void StopAfterStepsForTesting(int steps);
  // Steps counted since the hook was last set.
  static int StepsForTesting();

 private:
  void WritePieces(const std::filesystem::path& target, const PieceSource& next);
  // A file written into the staging folder, still open, and what it holds.
  struct StagedFile {
    int fd = -1;
    unsigned long long size = 0, hash = 0;
  };
  // Writes `target`'s staged file from `next` (nothing else of the set is
  // touched: several may be written at once); a failure leaves no file.
  StagedFile StageFile(const std::filesystem::path& target, const PieceSource& next) const;
  using Kind = SetChange;
  struct Entry {
    Kind kind;
    std::string staged;             // name in the staging folder (File, Folder)
    std::filesystem::path target;   // as given
    std::filesystem::path written;  // what is replaced (a link's final target for File)
    // What the staged entry holds, for the journal: a file's size and
    // checksum (recorded by Write, else at the commit), a folder's identity
    // and its files.
    bool recorded = false;
    unsigned long long size = 0, hash = 0;
    unsigned long long device = 0, inode = 0;
    std::vector<FolderFile> files{};
  };
  // A file Write staged, still open until Commit flushes it.
  struct Unflushed {
    int fd;
    std::filesystem::path target;
  };
  void Step();
  static void RecoveryStep();
  // Finishes or rolls back the sets in `folder` that `sets` lists (staging
  // folders and their owners), the folder held; see Recover.
  static void RecoverHeld(const std::filesystem::path& folder, const TargetRule& rule, const KeyLookup& key,
                          const std::vector<std::pair<std::filesystem::path, pid_t>>& sets, Recovery& report);
  // Before the first staged change, the folder held: finishes what earlier
  // sets of this user's left in the folder, and keeps those that cannot be
  // finished (leftovers_) for SupersededSets.
  void FinishEarlierSets();
  // Before the commit point: those of leftovers_ whose every target this set
  // replaces (or removes), for its journal, whose roll-forward deletes them.
  std::vector<set_journal::Superseded> SupersededSets() const;
  void Check(Entry& e) const;
  // The set's journal, sealed, its list in `listText`: each target by its
  // name in the folder, with what its staged entry holds, and the earlier
  // sets it supersedes. A journal longer than any recovery reads is refused,
  // the set rolled back.
  std::string JournalText(std::string& listText);
  void CloseUnflushed();
  void RecordContents();  // of the entries Write did not record
  void LetGo() noexcept;  // lets go of the owner's lock and of the folder
  std::string StagedNameFor(const std::filesystem::path& target) const;

  std::filesystem::path folder_;
  TargetRule rule_;
  std::string key_;  // the user's key, had with the staging folder
  SetBinding binding_;
  std::filesystem::path staging_;
  std::string stagingName_;
  std::vector<Entry> entries_;
  std::vector<Unflushed> unflushed_;
  std::vector<std::filesystem::path> leftovers_;  // earlier sets of this user's that could not be finished
  std::filesystem::path failed_;
  int ownerLock_ = -1;
  FolderLock folderLock_;  // exclusive from the first staged change to the end of the commit
  bool done_ = false;
  bool abandoned_ = false;
};

// What an opening tells the user of the staging folders Recover left as they
// are (Recovery::foreign): what to do first, why, how many, naming the first
// few. With `missingKey` (some may be this user's, met without the key:
// Recovery::keyless), what to do is to put the key back where it is looked
// for (an opening then finishes the save) or else to save again; the folders
// are never offered for deletion.
std::string LeftoverSaveText(const std::vector<std::filesystem::path>& staging,
                             const std::filesystem::path& missingKey = {});

}  // namespace platform
