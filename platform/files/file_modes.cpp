#include "platform/files/file_modes.h"

#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

namespace platform {

namespace fs = std::filesystem;

namespace {

constexpr const char* kAccessList = "system.posix_acl_access";
constexpr const char* kDefaultList = "system.posix_acl_default";

// The tags of a list's entries.
constexpr std::uint32_t kOwnerTag = 0x01;
constexpr std::uint32_t kOwningGroupTag = 0x04;
constexpr std::uint32_t kMaskTag = 0x10;
constexpr std::uint32_t kOthersTag = 0x20;

// True for the errors of an entry without the list, or of a file system
// without lists.
bool NoList(int err) { return err == ENODATA || err == ENOTSUP; }

// Reads the list `name` of `path` (not followed when a link) into `list`;
// `has` tells whether there is one. Returns 0, or an errno value.
int ReadList(const fs::path& path, const char* name, std::string& list, bool& has) {
  has = false;
  for (int tries = 0; tries < 4; ++tries) {  // the list may grow between the two calls
    const ssize_t size = ::lgetxattr(path.c_str(), name, nullptr, 0);
    if (size < 0) return NoList(errno) ? 0 : errno;
    list.resize(static_cast<std::size_t>(size));
    const ssize_t got = ::lgetxattr(path.c_str(), name, list.data(), list.size());
    if (got >= 0) {
      list.resize(static_cast<std::size_t>(got));
      has = true;
      return 0;
    }
    if (errno != ERANGE) return NoList(errno) ? 0 : errno;
  }
  return ERANGE;
}

std::uint32_t LittleEndian(std::string_view bytes, std::size_t at, std::size_t size) {
  std::uint32_t value = 0;
  for (std::size_t i = size; i-- > 0;) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// The owning group's entry of the list within the others' entry: for an
// entry whose group is not the old one's, whose members had the others' part.
std::string ListWithinOthers(std::string list) {
  if (list.size() < 4 || (list.size() - 4) % 8 != 0) return list;
  int others = 0;
  for (std::size_t at = 4; at < list.size(); at += 8)
    if (LittleEndian(list, at, 2) == kOthersTag) others = static_cast<int>(LittleEndian(list, at + 2, 2) & 07);
  for (std::size_t at = 4; at < list.size(); at += 8)
    if (LittleEndian(list, at, 2) == kOwningGroupTag) list[at + 2] = static_cast<char>(list[at + 2] & others);
  return list;
}

// Where the new entry is changed: by its descriptor, or by its path (never
// followed).
struct Fresh {
  int fd = -1;
  const fs::path* path = nullptr;
  bool folder = false;

  int SetList(const char* name, const std::string& list) const {
    const int done = fd >= 0 ? ::fsetxattr(fd, name, list.data(), list.size(), 0)
                             : ::lsetxattr(path->c_str(), name, list.data(), list.size(), 0);
    return done == 0 ? 0 : errno;
  }
  int RemoveList(const char* name) const {
    const int done = fd >= 0 ? ::fremovexattr(fd, name) : ::lremovexattr(path->c_str(), name);
    return done == 0 || NoList(errno) ? 0 : errno;
  }
  int SetMode(mode_t mode) const {
    if (fd >= 0) return ::fchmod(fd, mode) == 0 ? 0 : errno;
    return SetModeAndOwner(*path, mode, static_cast<uid_t>(-1), static_cast<gid_t>(-1), folder);
  }
};

// Gives `fresh` the access list of `old` (and a folder's default list), or
// takes away the one it inherited from its folder where `old` has none. With
// `otherGroup` (`fresh` could not be given the old group) the owning group's
// entry grants at most what the others' did.
int CarryLists(const fs::path& old, const Fresh& fresh, mode_t mode, bool otherGroup) {
  std::string list;
  bool has = false;
  if (const int err = ReadList(old, kAccessList, list, has); err != 0) return err;
  if (has && otherGroup) list = ListWithinOthers(std::move(list));
  if (!has) {
    if (const int err = fresh.RemoveList(kAccessList); err != 0) return err;
  } else if (fresh.SetList(kAccessList, list) != 0) {
    // The mode bits alone, granting no more than the list did.
    if (const int err = fresh.SetMode(ModeWithoutList(mode, list)); err != 0) return err;
  }
  if (!fresh.folder) return 0;
  if (const int err = ReadList(old, kDefaultList, list, has); err != 0) return err;
  if (!has) return fresh.RemoveList(kDefaultList);
  // A default list only shapes what is made in the folder later (the files
  // the program puts there take their modes themselves): one the file system
  // will not take is passed over.
  (void)fresh.SetList(kDefaultList, list);
  return 0;
}

}  // namespace

mode_t NewFileMode(bool folder) {
  // The mask is read from the system's account of the process: umask() would
  // change it for a moment under the other threads' new files.
  mode_t mask = 022;
  const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    char text[4096];
    ssize_t got = 0;
    while (got < static_cast<ssize_t>(sizeof text) - 1) {
      const ssize_t n = ::read(fd, text + got, sizeof text - 1 - static_cast<std::size_t>(got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += n;
    }
    ::close(fd);
    text[got] = '\0';
    if (const char* line = std::strstr(text, "\nUmask:")) {
      const char* p = line + 7;
      while (*p == ' ' || *p == '\t') ++p;
      mode_t value = 0;
      int digits = 0;
      for (; *p >= '0' && *p <= '7' && digits < 4; ++p, ++digits) value = value * 8 + static_cast<mode_t>(*p - '0');
      if (digits > 0) mask = value & 0777;
    }
  }
  return (folder ? 0777 : 0666) & ~mask;
}

namespace {

// Gives the entry of `fd`, whose state `st` holds (read again here once it
// may have changed), the owner `uid` and group `gid` (-1: left as it is) where
// this user may; else the group alone (one of the user's), so that the
// group's bits stay the group's. Left in a group of the user's own, the entry
// gives that group no more than the old group's outsiders had: `mode` is
// narrowed so. Returns whether the owner or group was to change (a new owner
// clears the set-id bits, so the mode is set after it); errno in `err`.
bool GiveOwner(int fd, uid_t uid, gid_t gid, struct stat& st, mode_t& mode, int& err) {
  const bool newOwner =
      (uid != static_cast<uid_t>(-1) && st.st_uid != uid) || (gid != static_cast<gid_t>(-1) && st.st_gid != gid);
  if (!newOwner) return false;
  if (::fchownat(fd, "", uid, gid, AT_EMPTY_PATH) != 0 && gid != static_cast<gid_t>(-1))
    (void)::fchownat(fd, "", static_cast<uid_t>(-1), gid, AT_EMPTY_PATH);
  if (::fstat(fd, &st) != 0) {
    err = errno;
    return true;
  }
  if (gid != static_cast<gid_t>(-1) && st.st_gid != gid) mode = WithinOthers(mode);
  return true;
}

}  // namespace

int SetModeAndOwner(const fs::path& path, mode_t mode, uid_t uid, gid_t gid, bool folder) {
  // Held by a handle that names the entry itself, never what a link leads to.
  const int fd = ::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno;
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) return errno;
  if (folder ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode)) return EINVAL;
  // A user who may not give the file away keeps it, as any file the user saves.
  int err = 0;
  const bool newOwner = GiveOwner(fd, uid, gid, st, mode, err);
  if (err != 0) return err;
  if (!newOwner && (st.st_mode & 07777) == mode) return 0;
  // After the owner: a new owner clears the set-id bits.
  const std::string handle = "/proc/self/fd/" + std::to_string(fd);
  if (::chmod(handle.c_str(), mode) == 0) return 0;
  if (errno != ENOENT) return errno;
  // Without /proc the entry is opened (not blocking, not followed) to be changed.
  const int rw = ::open(path.c_str(),
                        (folder ? O_RDONLY | O_DIRECTORY : O_RDONLY) | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (rw < 0) return errno;
  struct stat again {};
  if (::fstat(rw, &again) != 0 || again.st_dev != st.st_dev || again.st_ino != st.st_ino)
    err = EINVAL;
  else if (::fchmod(rw, mode) != 0)
    err = errno;
  ::close(rw);
  return err;
}

mode_t WithinOthers(mode_t mode) { return (mode & ~static_cast<mode_t>(070)) | (mode & (mode & 07) << 3); }

mode_t CarriedMode(mode_t old, bool folder) { return old & (folder ? 07777 : 07777 & ~(S_ISUID | S_ISGID)); }

mode_t ModeWithoutList(mode_t mode, std::string_view list) {
  // A version (2) in 4 bytes, then entries of 8: a tag and permissions in 2
  // bytes each and an id in 4, all little-endian.
  constexpr std::uint32_t kVersion = 2;
  int group = -1;
  int mask = 07;
  if (list.size() >= 4 && (list.size() - 4) % 8 == 0 && LittleEndian(list, 0, 4) == kVersion) {
    for (std::size_t at = 4; at < list.size(); at += 8) {
      const std::uint32_t tag = LittleEndian(list, at, 2);
      const int permissions = static_cast<int>(LittleEndian(list, at + 2, 2) & 07);
      if (tag == kOwningGroupTag) group = permissions;
      if (tag == kMaskTag) mask = permissions;
    }
  }
  const mode_t rest = mode & ~static_cast<mode_t>(070);
  return group < 0 ? rest : rest | static_cast<mode_t>((group & mask) << 3);
}

int TakeModesOf(const fs::path& old, const struct stat& oldState, const fs::path& fresh, bool folder) {
  const mode_t mode = CarriedMode(oldState.st_mode, folder);
  if (const int err = SetModeAndOwner(fresh, mode, oldState.st_uid, oldState.st_gid, folder); err != 0) return err;
  struct stat st {};
  if (::lstat(fresh.c_str(), &st) != 0) return errno;
  const bool otherGroup = st.st_gid != oldState.st_gid;
  return CarryLists(old, Fresh{-1, &fresh, folder}, otherGroup ? WithinOthers(mode) : mode, otherGroup);
}

int TakeModesOf(const fs::path& old, const struct stat& oldState, int fd) {
  mode_t mode = CarriedMode(oldState.st_mode, false);
  struct stat st {};
  if (::fstat(fd, &st) != 0) return errno;
  int err = 0;
  GiveOwner(fd, oldState.st_uid, oldState.st_gid, st, mode, err);
  if (err != 0) return err;
  const bool otherGroup = st.st_gid != oldState.st_gid;
  // After the owner: a new owner clears the set-id bits.
  if (::fchmod(fd, mode) != 0) return errno;
  return CarryLists(old, Fresh{fd, nullptr, false}, mode, otherGroup);
}

namespace {

// What `staged` replaces: `target`, or a folder moved aside to `aside`
// already (its lstat into `old`); nullptr where nothing of its kind stands.
const fs::path* Replaced(const fs::path& target, const fs::path& aside, bool folder, struct stat& old) {
  const auto standsThere = [&](const fs::path& path) {
    return ::lstat(path.c_str(), &old) == 0 && (folder ? S_ISDIR(old.st_mode) : S_ISREG(old.st_mode));
  };
  if (standsThere(target)) return &target;
  if (folder && standsThere(aside)) return &aside;
  return nullptr;
}

// The access list the system gives a file made with `mode` in a folder whose
// default list is `list`: the owner's, the mask's (the owning group's
// without a mask) and the others' permissions within `mode`.
std::string NewFileList(std::string list, mode_t mode) {
  if (list.size() < 4 || (list.size() - 4) % 8 != 0) return list;
  bool masked = false;
  for (std::size_t at = 4; at < list.size(); at += 8) masked = masked || LittleEndian(list, at, 2) == kMaskTag;
  for (std::size_t at = 4; at < list.size(); at += 8) {
    const std::uint32_t tag = LittleEndian(list, at, 2);
    const int shift = tag == kOwnerTag                                         ? 6
                      : tag == kMaskTag || (tag == kOwningGroupTag && !masked) ? 3
                      : tag == kOthersTag                                      ? 0
                                                                               : -1;
    if (shift >= 0) list[at + 2] = static_cast<char>(list[at + 2] & (mode >> shift & 07));
  }
  return list;
}

}  // namespace

int TakeModesOfReplaced(const fs::path& target, const fs::path& aside, const fs::path& staged, bool folder) {
  struct stat old {};
  if (const fs::path* replaced = Replaced(target, aside, folder, old))
    return TakeModesOf(*replaced, old, staged, folder);
  return SetModeAndOwner(staged, NewFileMode(folder), ::geteuid(), static_cast<gid_t>(-1), folder);
}

std::optional<std::string> ReplacedFolderDefaults(const fs::path& target, const fs::path& aside) {
  struct stat old {};
  const fs::path* replaced = Replaced(target, aside, true, old);
  if (replaced == nullptr) return std::nullopt;
  std::string list;
  bool has = false;
  if (ReadList(*replaced, kDefaultList, list, has) != 0 || !has) return std::string();
  return list;
}

int GiveNewFileModes(const fs::path& file, const std::optional<std::string>& defaults) {
  if (const int err = SetModeAndOwner(file, NewFileMode(), ::geteuid(), static_cast<gid_t>(-1)); err != 0) return err;
  if (!defaults) return 0;
  const Fresh fresh{-1, &file, false};
  if (defaults->empty()) return fresh.RemoveList(kAccessList);
  // Made with 0666, as the program makes its files: the list, not the
  // process's file-mode mask, decides.
  const std::string list = NewFileList(*defaults, 0666);
  if (fresh.SetList(kAccessList, list) == 0) return 0;
  return fresh.SetMode(ModeWithoutList(NewFileMode(), list));
}

}  // namespace platform
