// What a file set (platform/files/file_set.h) keeps on disk and how its recovery
// reads it: the staging folder's name, the owner's lock, and the journal, the
// list of the set's changes with what each staged entry holds (a file's size
// and checksum, a folder's identity and files) and the earlier staging folders
// the set supersedes, sealed with this user's key
// (platform/files/user_key.h) and bound to the identity of the set's folder and of
// the staging folder and to the staging folder's name.
// Shared by the commit and the recovery; not for use elsewhere.
//
// Earlier versions wrote journals and locks of earlier forms. The first form
// was bound to the two identities alone, its journal without what its entries
// hold; the second form's journal recorded a staged folder by its identity
// alone, not the files in it. Their seals are taken until a stated end: only
// on a journal or lock whose status-change time lies before the end of its
// form (kEarlierFormsEnd, kSecondFormEnd), the time the first version that
// writes the next form was made. Such a journal is finished as its version
// did: in the first form a staged entry that is gone counts as moved, in the
// second a staged folder is taken as it stands. A seal of an earlier form on
// a file changed later is not taken: the set is then a leftover, told and
// left as it is. The lock's form did not change with the journal's second.
// The third form is the present one without superseded staging folders: it is
// taken whenever it was written, as it says nothing the present form reads
// otherwise. Which forms are taken is decided in one place (FormTaken); a
// journal's form is the one its seal has, and its list is read by that
// form's reader alone.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/set_target.h"

namespace platform::set_journal {

inline constexpr std::string_view kPrefix = ".varmo-set-";
// Staged entries keep their targets' names, which never start with a dot;
// the set's own files do.
inline constexpr const char* kJournal = ".journal";
inline constexpr const char* kJournalNew = ".journal.new";
// The owner's lock, held while the set lives; the system lets go of it when
// the owner ends, however it ends. It holds the seal of its staging folder.
inline constexpr const char* kLock = ".lock";
inline constexpr const char* kLockNew = ".lock.new";

// A folder as the file system knows it, whatever its path.
struct Identity {
  dev_t device = 0;
  ino_t inode = 0;
};

// One change: F a file, D a removal, R a folder.
struct Entry {
  char kind = 0;
  std::string staged;
  std::string target;
  // What the staged entry holds, when the journal records it (journals of
  // the first form do not): a file's size and checksum
  // (platform/files/content_hash.h), a folder's identity.
  bool recorded = false;
  unsigned long long size = 0;
  unsigned long long hash = 0;
  Identity identity;
  // A folder's files, by name, when the journal lists them (journals of the
  // present form do): a staged folder is then carried out only when it holds
  // these files and nothing else.
  bool listed = false;
  std::vector<FolderFile> files;
};
// The folder at `path` (links followed); nullopt when it cannot be had.
std::optional<Identity> IdentityOf(const std::filesystem::path& path);

// One entry of a folder: not empty, no separator, not "." or "..".
bool IsBareName(std::string_view name);
// The change of an entry kind letter, and the letter of a change.
SetChange ChangeOf(char kind);
char LetterOf(SetChange change);

// The folder `path` lies in ("." for a bare name).
std::filesystem::path FolderOf(const std::filesystem::path& path);

// A staging folder a set supersedes: an earlier set of this user's in the
// same folder that could not be finished, every target of which the set
// replaces or removes. The set's roll-forward deletes it (by its name, and
// only while it is the same folder), so the folder never holds the two.
struct Superseded {
  std::string name;
  Identity identity;
};

// The forms of a journal's list, each read by one reader (ParseList): the
// first, without what the entries hold; the second, a folder by its identity
// alone; the third, a folder with its files; the present one, the third's
// with the staging folders the set supersedes.
enum class ListForm { First, Second, Third, Present };

// A journal's list as read in its form.
struct List {
  ListForm form = ListForm::Present;
  std::vector<Entry> entries;
  std::vector<Superseded> superseded;
};

// The journal's list: one line per change, its fields written as
// <length>:<bytes> so that any name survives, then one line per superseded
// staging folder, and a last line "end". A file's line ends with its size and
// checksum (hex), a folder's with its device and inode, the number of its
// files and each file's name, size and checksum, in the order of their names;
// a superseded folder's line holds its name, device and inode.
std::string FormatEntries(const std::vector<Entry>& entries, const std::vector<Superseded>& superseded = {});
// The list FormatEntries (or an earlier version) wrote in `form`; nullopt for
// anything else.
std::optional<List> ParseList(std::string_view text, ListForm form);
// Its entries alone.
std::optional<std::vector<Entry>> ParseEntries(std::string_view text, ListForm form);
// The same in the present form (`recorded`), or the first one.
std::optional<std::vector<Entry>> ParseEntries(std::string_view text, bool recorded = true);

// The most files a staged folder may hold (a rebuilt state has a few dozen):
// the writer refuses more before its commit point, and a list that claims
// more is not one of ours.
inline constexpr std::size_t kMostFolderFiles = 10000;
// The largest journal there is: a staged folder of kMostFolderFiles files of
// the longest names fits in it, with room for about two thousand other
// changes of the longest names.
// The writer refuses a set whose journal would be larger before its commit
// point, and the recovery reads journals up to this size, so every journal
// written is read.
inline constexpr std::size_t kLargestJournal = 4 * 1024 * 1024;
// The longest line of a file of a staged folder: its name of at most 255
// bytes, its size and its checksum, each as a field.
inline constexpr std::size_t kLongestFolderFileLine = (1 + 3 + 1 + 255) + (1 + 2 + 1 + 20) + (1 + 2 + 1 + 16);
static_assert(kMostFolderFiles * kLongestFolderFileLine + 64 * 1024 <= kLargestJournal,
              "a staged folder of the most files the writer takes must fit in the journal the reader reads");

// The files of a staged folder as a journal records them, in the order of
// their names; nullopt when it holds anything but regular files of one link
// each, or one cannot be read.
std::optional<std::vector<FolderFile>> FolderFilesOf(const std::filesystem::path& folder);

// What the seals are bound to: the set's folder and its staging folder, by
// identity (a copy is another folder; a folder renamed on its drive is not),
// and the staging folder's name (a journal or lock fits only the staging
// folder it was written for).
using Binding = SetBinding;
Binding BindingOf(const Identity& folder, const Identity& staging, std::string_view stagingName);
// The journal as written: the list, then "seal <hex>".
std::string SealedJournal(std::string_view key, const Binding& binding, std::string_view list);
// The list of a journal, split from its seal; nullopt when it has not that form.
struct JournalText {
  std::string list;
  std::string seal;
};
std::optional<JournalText> SplitJournal(std::string_view journal);
// The end of the earlier forms, in seconds since the epoch: 2026-12-14
// 02:00:09 UTC, when the first version that writes the present form was made
// (every version made since writes only that form). A sealed file's
// status-change time is set by the system whenever the file is written,
// renamed or linked, and nobody can set it back through the file system
// (touch, tar and cp -p set the other times only): a journal or lock changed
// before the end was written, and last touched, by an earlier version; one
// changed since may not have been, and its earlier seal is not taken.
inline constexpr std::int64_t kEarlierFormsEnd = 1797213609;
// The end of the second form of the journal: 2026-12-14 14:20:00 UTC, when
// the first version that lists a staged folder's files was made.
inline constexpr std::int64_t kSecondFormEnd = 1797258000;
// True when a seal of the first form is taken on a lock whose status-change
// time is `changed` (seconds since the epoch).
bool EarlierFormTaken(std::int64_t changed);
// Which forms a journal is taken in, decided here alone: the present and the
// third always, the second and the first only on a journal whose
// status-change time `changed` lies before their end.
bool FormTaken(ListForm form, std::int64_t changed);
// Test hook: `end` stands in for the end of both earlier forms (kEarlierFormsEnd
// and kSecondFormEnd); nullopt puts them back.
void SetEarlierFormsEndForTesting(std::optional<std::int64_t> end);

// The list of a journal whose seal fits `binding` under `key` in a form taken
// (FormTaken, `changed` its status-change time): its form is the one whose
// seal fits, and the list is read by that form's reader alone; nullopt
// otherwise.
std::optional<List> OpenJournal(std::string_view key, const Binding& binding, std::string_view journal,
                                std::int64_t changed);
// True when `journal` has the form of one the program writes, in a form
// taken, its seal not checked (there is no key to check it with).
bool WellFormed(std::string_view journal, std::int64_t changed);
// The contents of a staging folder's lock: the seal of the folder alone, which
// lets a recovery delete a staging folder without a journal that it knows as
// this user's own (a seal of the earlier form fits too when `earlierTaken`).
std::string LockSeal(std::string_view key, const Binding& binding);
bool LockFits(std::string_view key, const Binding& binding, std::string_view lock, bool earlierTaken);
// True when `text` has the form of a seal (64 lower-case hex digits), or of
// its start (`start`: nothing at all included), what writing a seal leaves
// when a kill stops it. Only the form is looked at: nothing is compared with
// the key or anything made from it.
bool SealShaped(std::string_view text, bool start = false);

enum class FileState { Missing, Read, Unreadable, Foreign };
// The largest lock read: a seal, with room to spare.
inline constexpr std::size_t kLargestLock = 64 * 1024;
// Reads a small file of a staging folder (the journal or the lock). Anything
// but a regular file of at most `largest` bytes (a link, a pipe, a folder, a
// larger file) is foreign, found so without blocking and without reading it.
// `changed`, when given, gets the status-change time of the file read
// (seconds since the epoch).
FileState ReadSmallFile(const std::filesystem::path& path, std::string& text, std::int64_t* changed = nullptr,
                        std::size_t largest = kLargestLock);

// True when every staged entry the list names is what it claims to be: a
// regular file for a file, a real folder for a folder, or gone (moved
// already). A recorded file that is there must hold what was recorded, its
// size and checksum, and have no other name; a listed folder must hold its
// files as recorded and nothing else; a recorded entry that is gone must be
// found at its target: a file of the same size and checksum (through a link
// the rule allows), the same folder.
bool StagedEntriesFit(const std::filesystem::path& folder, const std::filesystem::path& staging,
                      const std::vector<Entry>& entries);

// Why a change cannot be made in `folder` (errno-like), 0 when it can: the
// rule must allow its target, and a file is never written through a link
// whose final target lies outside `folder`.
int RefusalOf(const std::filesystem::path& folder, const Identity& folderId, const Entry& entry,
              const TargetRule& rule);

// Carries out the changes from where they stand; every step is skipped when
// already done. A staged file takes the mode and owner of the file it
// replaces (the mode a new file of the program gets when there is none), a
// staged folder those of the folder it replaces, the files in a listed one
// the mode of a new file: never what was set on them after they were staged.
// Returns the first failure (errno), 0 when all went; `failed` names its path.
int RollForward(const std::filesystem::path& folder, const std::filesystem::path& staging,
                const std::vector<Entry>& entries, const std::function<void()>& step, std::filesystem::path& failed);

// Deletes a finished or abandoned staging folder: the journal first, then the rest.
void RemoveStaging(const std::filesystem::path& staging, const std::function<void()>& step);

// What RollForward moves a staged folder's target to in the staging folder,
// before the staged folder takes its place: this prefix and the staged name.
inline constexpr std::string_view kAsidePrefix = ".old-";
// Puts back what a set that cannot be finished moved aside: each target
// folder RollForward moved into the staging folder goes back to its place
// while that place is empty, so the folder holds what it held before and the
// staging folder none of it. `step` runs after each.
void PutBack(const std::filesystem::path& folder, const std::filesystem::path& staging,
             const std::vector<Entry>& entries, const std::function<void()>& step);
// The folders moved aside that are still in `staging`, each with the place
// in `folder` it was moved from: what the folder held, never to be deleted
// with the staging folder.
struct Aside {
  std::filesystem::path folder;
  std::filesystem::path place;
};
std::vector<Aside> MovedAside(const std::filesystem::path& folder, const std::filesystem::path& staging);

// Deletes the staging folders of `folder` a set supersedes (its journal's
// list), each only while it is the very folder recorded (its name and
// identity), no set of this process has it open and its owner is gone.
// Nothing of them is carried out; `step` runs after each step. Returns the
// paths of those gone now.
std::vector<std::filesystem::path> RemoveSuperseded(const std::filesystem::path& folder,
                                                    const std::vector<Superseded>& superseded,
                                                    const std::function<void()>& step);

// The owner's process id of a staging folder's name; 0 when the name is not one.
pid_t OwnerOf(std::string_view name);

// Creates the lock of a new staging folder, with its seal, and holds it. It is
// made and locked under another name and only then renamed into place, so
// that a recovery never finds ".lock" free while its owner lives; `step` runs
// once it is made and once its seal is written. Returns -1 when it cannot be
// had (no room, no such locks on the drive).
int HoldOwnerLock(const std::filesystem::path& staging, std::string_view seal, const std::function<void()>& step);

// True when the staging folder's owner is gone, with `lock` holding its lock
// (or -1). A folder with its lock (".lock", or ".lock.new" before it was put
// in place) is judged by that lock alone; one without by the owner's process
// id.
bool OwnerGone(const std::filesystem::path& staging, pid_t owner, int& lock);

// Whether the entry `path` names is there, a link itself (not followed).
bool EntryExists(const std::filesystem::path& path);

// The staging folders this process has open, by path: a recovery leaves them
// alone.
void MarkOpen(const std::string& staging);
void MarkClosed(const std::string& staging);
bool IsOpen(const std::string& staging);

}  // namespace platform::set_journal
