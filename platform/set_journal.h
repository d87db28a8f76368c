// What a file set (platform/file_set.h) keeps on disk and how its recovery
// reads it: the staging folder's name, the owner's lock, and the journal, the
// list of the set's changes, sealed with this user's key (platform/user_key.h)
// and bound to the identity of the set's folder and of the staging folder.
// Shared by the commit and the recovery; not for use elsewhere.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/set_target.h"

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

// One change: F a file, D a removal, R a folder.
struct Entry {
  char kind = 0;
  std::string staged;
  std::string target;
};

// A folder as the file system knows it, whatever its path.
struct Identity {
  dev_t device = 0;
  ino_t inode = 0;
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

// The journal's list: one line per change, its fields written as
// <length>:<bytes> so that any name survives, and a last line "end".
std::string FormatEntries(const std::vector<Entry>& entries);
// The entries of a list FormatEntries wrote; nullopt for anything else.
std::optional<std::vector<Entry>> ParseEntries(std::string_view text);

// What the seals are bound to: the set's folder and its staging folder, by
// identity (a copy is another folder; a folder renamed on its drive is not).
using Binding = SetBinding;
Binding BindingOf(const Identity& folder, const Identity& staging);
// The journal as written: the list, then "seal <hex>".
std::string SealedJournal(std::string_view key, const Binding& binding, std::string_view list);
// The list of a journal whose seal fits `binding` under `key`; nullopt otherwise.
std::optional<std::string> OpenJournal(std::string_view key, const Binding& binding, std::string_view journal);
// The contents of a staging folder's lock: the seal of the folder alone, which
// lets a recovery delete a staging folder without a journal that it knows as
// this user's own.
std::string LockSeal(std::string_view key, const Binding& binding);
bool LockFits(std::string_view key, const Binding& binding, std::string_view lock);

enum class FileState { Missing, Read, Unreadable, Foreign };
// Reads a small file of a staging folder (the journal or the lock). Anything
// but a regular file of at most a few dozen KiB (a link, a pipe, a folder, a
// huge file) is foreign, found so without blocking and without reading it.
FileState ReadSmallFile(const std::filesystem::path& path, std::string& text);

// True when every staged entry the list names is what it claims to be: a
// regular file for a file, a real folder for a folder, or gone (moved
// already).
bool StagedEntriesFit(const std::filesystem::path& staging, const std::vector<Entry>& entries);

// Why a change cannot be made in `folder` (errno-like), 0 when it can: the
// rule must allow its target, and a file is never written through a link
// whose final target lies outside `folder`.
int RefusalOf(const std::filesystem::path& folder, const Identity& folderId, const Entry& entry,
              const TargetRule& rule);

// Carries out the changes from where they stand; every step is skipped when
// already done. Returns the first failure (errno), 0 when all went; `failed`
// names its path.
int RollForward(const std::filesystem::path& folder, const std::filesystem::path& staging,
                const std::vector<Entry>& entries, const std::function<void()>& step, std::filesystem::path& failed);

// Deletes a finished or abandoned staging folder: the journal first, then the rest.
void RemoveStaging(const std::filesystem::path& staging, const std::function<void()>& step);

// The owner's process id of a staging folder's name; 0 when the name is not one.
pid_t OwnerOf(std::string_view name);

// Creates the lock of a new staging folder, with its seal, and holds it. It is
// made and locked under another name and only then renamed into place, so
// that a recovery never finds ".lock" free while its owner lives. Returns -1
// when it cannot be had (no room, no such locks on the drive).
int HoldOwnerLock(const std::filesystem::path& staging, std::string_view seal);

// True when the staging folder's owner is gone, with `lock` holding its lock
// (or -1). A folder with its lock is judged by that lock alone; one without
// by the owner's process id.
bool OwnerGone(const std::filesystem::path& staging, pid_t owner, int& lock);

// Whether the entry `path` names is there, a link itself (not followed).
bool EntryExists(const std::filesystem::path& path);

// The staging folders this process has open, by path: a recovery leaves them
// alone.
void MarkOpen(const std::string& staging);
void MarkClosed(const std::string& staging);
bool IsOpen(const std::string& staging);

}  // namespace platform::set_journal
