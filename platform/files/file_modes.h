#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// What a file or folder written in place of another takes from it: its
// permission bits, its owner and its access control lists, so that the new
// one grants no one more than the old one did.

namespace platform {

// The permission bits a file (or, with `folder`, a folder) the program makes
// gets: 0666 (0777) less the process's file-mode mask.
mode_t NewFileMode(bool folder = false);

// Gives the regular file (or, with `folder`, the folder) at `path`, not
// followed when a link, the permission bits `mode` and the owner `uid`/`gid`
// (-1: left as it is). A new owner is given only where the system lets this
// user (a file stays the user's own otherwise, given the group alone where it
// may be; where not even that, the group bits are WithinOthers); the bits are
// always set.
// Returns 0, or an errno value (EINVAL: something else stands at `path`).
int SetModeAndOwner(const std::filesystem::path& path, mode_t mode, uid_t uid, gid_t gid, bool folder = false);

// `mode` with its group part at most its others' part: the bits of an entry
// left in another group than the one it replaces, whose members had only the
// others' part.
mode_t WithinOthers(mode_t mode);

// The permission bits a new file (or, with `folder`, a folder) put in place of
// one with st_mode `old` takes: the old one's, a file's without the set-user
// and set-group bits (a data file never carries privilege). A folder keeps
// them (set-group on a folder hands its group to new files).
mode_t CarriedMode(mode_t old, bool folder);

// Permission bits that grant no more than `mode` did with the access list
// `list` (the bytes of a system.posix_acl_access attribute), for an entry
// that cannot be given the list: with a list, a mode's group part is the
// list's mask, which is what its named users and groups may have at most; the
// owning group's own entry (within the mask) is what the group had. A list
// that cannot be read leaves the group nothing.
mode_t ModeWithoutList(mode_t mode, std::string_view list);

// Gives `fresh`, a file the process made (or, with `folder`, a folder) about
// to be renamed over `old`, whose lstat is `oldState`, the mode (CarriedMode)
// and owner of `old` and its access list (with a folder's default list),
// taking away what `fresh` inherited where `old` has none. The owner is given
// only where the system lets this user; where not even the group can be,
// the group part (the mode's, the list's owning group's) is WithinOthers.
// Where a list cannot be given, ModeWithoutList. Returns 0, or an errno value (EINVAL: something else
// stands at `fresh`).
int TakeModesOf(const std::filesystem::path& old, const struct stat& oldState, const std::filesystem::path& fresh,
                bool folder);
// The same for a regular file held open by `fd`.
int TakeModesOf(const std::filesystem::path& old, const struct stat& oldState, int fd);

// Gives `staged`, about to be renamed to `target`, the modes of what it
// replaces (TakeModesOf): `target`, or, for a folder, `aside` when the old
// folder was moved there already (a kill between the two renames); those of a
// new entry of the program (NewFileMode, the process's user) where nothing of
// its kind stands.
int TakeModesOfReplaced(const std::filesystem::path& target, const std::filesystem::path& aside,
                        const std::filesystem::path& staged, bool folder);

// The default access list of the folder a staged folder replaces (`target`,
// or `aside` as for TakeModesOfReplaced): nullopt where no folder stands
// there, empty where it has no default list.
std::optional<std::string> ReplacedFolderDefaults(const std::filesystem::path& target,
                                                  const std::filesystem::path& aside);
// Gives a file of a staged folder the mode of a new file of the program and
// the process's user, and the access list a file made in the folder it
// replaces would have had from that folder's default list `defaults`
// (ReplacedFolderDefaults; none where it is empty, the file's own where
// nullopt). Returns 0, or an errno value.
int GiveNewFileModes(const std::filesystem::path& file, const std::optional<std::string>& defaults);

}  // namespace platform
