// A saved file or folder takes the mode, owner and access lists of the one it
// replaces, and grants no one more than that one did.
#include "platform/files/file_modes.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/files/file_set.h"
#include "platform/files/files.h"
#include "platform/files/folder_lock.h"
#include "tests/support/crafted_sets.h"
#include "tests/support/temp_folder.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;
constexpr const char* kAccess = "system.posix_acl_access";
constexpr const char* kDefault = "system.posix_acl_default";

bool Root() { return ::geteuid() == 0; }

// A mode as octal digits after a 0: std::to_chars reads no locale, so the
// trace is the same whatever locale an earlier test left set.
std::string Octal(mode_t mode) {
  char text[16] = {'0'};
  const auto end = std::to_chars(text + 1, text + sizeof text, static_cast<unsigned>(mode), 8).ptr;
  return std::string(text, end);
}

std::chrono::steady_clock::time_point Soon() { return std::chrono::steady_clock::now() + FolderLock::Wait(); }

struct stat StatOf(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st;
}

// The bytes of an access list attribute: the version, then each entry's tag,
// permissions and id, little-endian.
struct ListEntry {
  std::uint16_t tag;
  std::uint16_t permissions;
  std::uint32_t id = 0xFFFFFFFF;
};
std::string ListBytes(std::initializer_list<ListEntry> entries) {
  std::string bytes;
  const auto put = [&](std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes += static_cast<char>(value >> (8 * i) & 0xFF);
  };
  put(2, 4);
  for (const ListEntry& e : entries) {
    put(e.tag, 2);
    put(e.permissions, 2);
    put(e.id, 4);
  }
  return bytes;
}
enum : std::uint16_t { kUserObj = 0x01, kUser = 0x02, kGroupObj = 0x04, kGroup = 0x08, kMask = 0x10, kOther = 0x20 };

// user::rw-, user:nobody:rw-, group::r--, mask::rw-, other::---: the mode's
// group part shows the mask (rw-), the owning group has r-- only.
std::string NobodyWrites() {
  return ListBytes({{kUserObj, 6}, {kUser, 6, kNobody}, {kGroupObj, 4}, {kMask, 6}, {kOther, 0}});
}

std::optional<std::string> ListOf(const fs::path& path, const char* name) {
  std::string bytes(1024, '\0');
  const ssize_t got = ::lgetxattr(path.c_str(), name, bytes.data(), bytes.size());
  if (got < 0) return std::nullopt;
  bytes.resize(static_cast<std::size_t>(got));
  return bytes;
}

// The access list and mode of `file`.
std::pair<std::optional<std::string>, mode_t> ModesOf(const fs::path& file) {
  return {ListOf(file, kAccess), StatOf(file).st_mode & 07777};
}

// Those of a file made in `folder` as the program makes its files (0666).
std::pair<std::optional<std::string>, mode_t> MadeIn(const fs::path& folder) {
  const fs::path probe = folder / "probe";
  const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  EXPECT_GE(fd, 0);
  ::close(fd);
  const auto modes = ModesOf(probe);
  fs::remove(probe);
  return modes;
}

// Sets the list; false where the temporary folder's file system takes none.
bool SetList(const fs::path& path, const char* name, const std::string& list) {
  if (::lsetxattr(path.c_str(), name, list.data(), list.size(), 0) == 0) return true;
  EXPECT_EQ(errno, ENOTSUP) << path;
  return false;
}

// The two ways a data file is saved: alone, and as one of a set.
struct Save {
  const char* name;
  std::function<void(const fs::path&, const std::string&)> write;
};
const Save kSaves[] = {
    {"alone", [](const fs::path& path, const std::string& bytes) { AtomicWriteFile(path, bytes); }},
    {"in a set",
     [](const fs::path& path, const std::string& bytes) {
       FileSet set(path.parent_path(), test_support::AnyTarget());
       set.Write(path, bytes);
       set.Commit();
     }},
};

TEST(FileModes, AReplacedFileDropsItsSetIdBitsAndKeepsItsOwner) {
  struct Case {
    mode_t before, after;
    uid_t owner;
  };
  const Case cases[] = {
      {04755, 0755, 0}, {02750, 0750, 0},       {06775, 0775, 0},
      {0640, 0640, 0},  {04755, 0755, kNobody}, {06770, 0770, kNobody},
  };
  const test_support::TempFolder dir;
  for (const Save& save : kSaves) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(save.name) + " " + Octal(c.before) + " of " + std::to_string(c.owner));
      if (c.owner != 0 && !Root()) continue;  // only then can owners be given
      const fs::path file = dir / "data.csv";
      AtomicWriteFile(file, "old");
      if (Root()) {
        ASSERT_EQ(::chown(file.c_str(), c.owner, c.owner), 0);
      }
      ASSERT_EQ(::chmod(file.c_str(), c.before), 0);
      save.write(file, "new");
      EXPECT_EQ(ReadWholeFile(file), "new");
      const struct stat st = StatOf(file);
      EXPECT_EQ(st.st_mode & 07777, c.after);
      if (Root()) {
        EXPECT_EQ(st.st_uid, c.owner);
        EXPECT_EQ(st.st_gid, c.owner);
      }
    }
  }
}

TEST(FileModes, AReplacedFileKeepsItsAccessList) {
  const test_support::TempFolder dir;
  for (const Save& save : kSaves) {
    SCOPED_TRACE(save.name);
    const fs::path file = dir / "data.csv";
    AtomicWriteFile(file, "old");
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    if (!SetList(file, kAccess, NobodyWrites()))
      GTEST_SKIP() << "the temporary folder's file system has no access lists";
    const std::optional<std::string> list = ListOf(file, kAccess);
    ASSERT_TRUE(list);
    ASSERT_EQ(StatOf(file).st_mode & 07777, 0660u);  // the group part is the mask
    save.write(file, "new");
    EXPECT_EQ(ReadWholeFile(file), "new");
    EXPECT_EQ(ListOf(file, kAccess), list);
    EXPECT_EQ(StatOf(file).st_mode & 07777, 0660u);
  }
}

TEST(FileModes, AReplacedFolderKeepsItsAccessLists) {
  const test_support::TempFolder dir;
  const fs::path folder = dir / "set" / "state";
  fs::create_directories(folder);
  const std::string folderList =
      ListBytes({{kUserObj, 7}, {kUser, 7, kNobody}, {kGroupObj, 5}, {kMask, 7}, {kOther, 0}});
  if (!SetList(folder, kAccess, folderList) || !SetList(folder, kDefault, NobodyWrites()))
    GTEST_SKIP() << "the temporary folder's file system has no access lists";
  const std::optional<std::string> access = ListOf(folder, kAccess);
  const std::optional<std::string> defaults = ListOf(folder, kDefault);
  // The files of the new folder as if made in the old one: other::--- of the
  // default list, not the mode of a new file.
  const auto made = MadeIn(folder);
  ASSERT_EQ(made.second, 0660u);
  {
    FileSet set(dir / "set", test_support::AnyTarget());
    AtomicWriteFile(set.StageFolder(folder) / "x.csv", "new x");
    set.Commit();
  }
  EXPECT_EQ(ReadWholeFile(folder / "x.csv"), "new x");
  EXPECT_EQ(ListOf(folder, kAccess), access);
  EXPECT_EQ(ListOf(folder, kDefault), defaults);
  EXPECT_EQ(StatOf(folder).st_mode & 07777, 0770u);
  EXPECT_EQ(ModesOf(folder / "x.csv"), made);
}

// A user who may not give a file away still gives it the group of the one it
// replaces (a group of the user's): the group bits stay that group's, not the
// user's own group's.
TEST(FileModes, AFileTheUserMayNotGiveAwayKeepsItsGroup) {
  if (!Root()) GTEST_SKIP() << "the other user is made by a privileged one";
  constexpr uid_t kOwner = 1234;
  constexpr uid_t kUser = 6000;
  constexpr gid_t kUsersGroup = 5000;
  constexpr gid_t kSharedGroup = 4321;  // the user's too
  struct Way {
    const char* name;
    void (*give)(const fs::path& file, const fs::path& fresh);  // in the user's process
  };
  const Way ways[] = {
      {"saved alone", [](const fs::path& file, const fs::path&) { AtomicWriteFile(file, "new"); }},
      {"carried out in a set",
       [](const fs::path& file, const fs::path& fresh) {
         AtomicWriteFile(fresh, "new");
         if (TakeModesOfReplaced(file, {}, fresh, false) != 0) throw FileError("not given");
       }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    const test_support::TempFolder dir;
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0777), 0);
    const fs::path file = dir / "data.csv";
    const fs::path fresh = dir / "fresh.csv";
    AtomicWriteFile(file, "old");
    ASSERT_EQ(::chown(file.c_str(), kOwner, kSharedGroup), 0);
    ASSERT_EQ(::chmod(file.c_str(), 0664), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const gid_t groups[] = {kSharedGroup};
      int code = 2;
      if (::setgroups(1, groups) == 0 && ::setresgid(kUsersGroup, kUsersGroup, kUsersGroup) == 0 &&
          ::setresuid(kUser, kUser, kUser) == 0) {
        try {
          way.give(file, fresh);
          code = 0;
        } catch (const FileError&) {
          code = 1;
        }
      }
      ::_exit(code);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const fs::path given = fs::exists(fresh) ? fresh : file;  // the file made where one was
    const struct stat st = StatOf(given);
    EXPECT_EQ(st.st_uid, kUser);
    EXPECT_EQ(st.st_gid, kSharedGroup);
    EXPECT_EQ(st.st_mode & 07777, 0664u);
  }
}

// Runs `work` in a child process as `uid` with the group `gid` and no other
// groups; its exit code: 0 done, 1 a FileError, 2 the user not taken, 3 a
// set's change that failed after its commit point.
int AsUser(uid_t uid, gid_t gid, const std::function<void()>& work) {
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    int code = 2;
    if (::setgroups(0, nullptr) == 0 && ::setresgid(gid, gid, gid) == 0 && ::setresuid(uid, uid, uid) == 0) {
      try {
        work();
        code = 0;
      } catch (const IncompleteCommitError&) {
        code = 3;
      } catch (const FileError&) {
        code = 1;
      }
    }
    ::_exit(code);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// A user who may give a saved file or folder neither the owner nor the group
// of the one it replaces leaves it in a group of the user's own: that group
// gets no more than the outsiders of the old group had, in the mode and in
// the access list alike.
TEST(FileModes, AnEntryLeftInTheUsersOwnGroupGivesItNoMoreThanOutsidersHad) {
  if (!Root()) GTEST_SKIP() << "the other user is made by a privileged one";
  constexpr gid_t kNobodysGroup = 65534;
  constexpr gid_t kOldGroup = 4321;  // not the user's
  struct Case {
    const char* name;
    bool folder;
    mode_t before, after;
  };
  const Case cases[] = {
      {"read and write", false, 0660, 0600},
      {"others read", false, 0664, 0644},
      {"others more than the group", false, 0604, 0604},
      {"a part of the group's", false, 0675, 0655},
      {"a folder", true, 02770, 02700},
      {"a folder others enter", true, 0775, 0755},
  };
  enum class Way { Alone, InASet };
  const test_support::TempFolder dir;
  ASSERT_EQ(::chmod(dir.Path().c_str(), 0777), 0);
  for (const Case& c : cases) {
    for (const Way way : {Way::Alone, Way::InASet}) {
      if (c.folder && way == Way::Alone) continue;
      SCOPED_TRACE(std::string(c.name) + (way == Way::Alone ? " saved alone" : " carried out in a set"));
      const fs::path old = dir / "old";
      const fs::path fresh = dir / "fresh";
      fs::remove_all(old);
      fs::remove_all(fresh);
      if (c.folder) {
        fs::create_directory(old);
      } else {
        AtomicWriteFile(old, "old");
      }
      ASSERT_EQ(::chown(old.c_str(), kNobody, kOldGroup), 0);
      ASSERT_EQ(::chmod(old.c_str(), c.before), 0);
      const int code = AsUser(kNobody, kNobodysGroup, [&] {
        if (way == Way::Alone) {
          AtomicWriteFile(old, "new");
          return;
        }
        if (c.folder) {
          fs::create_directory(fresh);
        } else {
          AtomicWriteFile(fresh, "new");
        }
        if (TakeModesOfReplaced(old, {}, fresh, c.folder) != 0) throw FileError("not given");
      });
      ASSERT_EQ(code, 0);
      const struct stat st = StatOf(way == Way::Alone ? old : fresh);
      EXPECT_EQ(st.st_gid, kNobodysGroup);
      EXPECT_EQ(Octal(st.st_mode & 07777), Octal(c.after));
    }
  }
  // With an access list: its owning group's entry too.
  const fs::path old = dir / "listed";
  AtomicWriteFile(old, "old");
  ASSERT_EQ(::chown(old.c_str(), kNobody, kOldGroup), 0);
  if (!SetList(old, kAccess, ListBytes({{kUserObj, 6}, {kUser, 6, 1234}, {kGroupObj, 6}, {kMask, 6}, {kOther, 4}})))
    GTEST_SKIP() << "the temporary folder's file system has no access lists";
  ASSERT_EQ(AsUser(kNobody, kNobodysGroup, [&] { AtomicWriteFile(old, "new"); }), 0);
  EXPECT_EQ(StatOf(old).st_gid, kNobodysGroup);
  EXPECT_EQ(ListOf(old, kAccess),
            ListBytes({{kUserObj, 6}, {kUser, 6, 1234}, {kGroupObj, 4}, {kMask, 6}, {kOther, 4}}));
}

// So does a set's file in the staging folder, from the checks before the
// commit point until it is carried out (a kill in between leaves it there).
TEST(FileModes, AStagedFileLeftInTheUsersOwnGroupGivesItNoMoreThanOutsidersHad) {
  if (!Root()) GTEST_SKIP() << "the other user is made by a privileged one";
  const test_support::TempFolder dir;
  ASSERT_EQ(::chmod(dir.Path().c_str(), 0777), 0);
  const fs::path set = dir / "set";
  fs::create_directory(set);
  ASSERT_EQ(::chown(set.c_str(), kNobody, kNobody), 0);
  const fs::path file = set / "data.csv";
  AtomicWriteFile(file, "old");
  ASSERT_EQ(::chown(file.c_str(), kNobody, 4321), 0);
  ASSERT_EQ(::chmod(file.c_str(), 0660), 0);
  // In the user's process: exits 4 at a staged file whose group part is more
  // than its others' part.
  const int code = AsUser(kNobody, kNobody, [&] {
    ::setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
    ::umask(022);
    for (int k = 0;; ++k) {
      FileSet::StopAfterStepsForTesting(k);
      try {
        FileSet files(set, test_support::AnyTarget());
        files.Write(file, "new");
        files.Commit();
        return;
      } catch (const SimulatedKill&) {
      }
      for (const auto& staging : fs::directory_iterator(set)) {
        if (!staging.path().filename().string().starts_with(".varmo-set-")) continue;
        for (const auto& staged : fs::directory_iterator(staging.path())) {
          struct stat st {};
          if (::lstat(staged.path().c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
              (st.st_mode & 070 & ~((st.st_mode & 07) << 3)) != 0)
            ::_exit(4);
        }
      }
      FileSet::StopAfterStepsForTesting(-1);
      if (!FileSet::Recover(set, test_support::AnyTarget(), Soon()).whole) ::_exit(5);
    }
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(ReadWholeFile(file), "new");
  EXPECT_EQ(StatOf(file).st_mode & 07777, 0600u);
}

// A folder the user may not write cannot be moved aside into the staging
// folder: a set replacing it is refused before its commit point, with
// nothing changed. One the user may write is replaced even where its carried
// mode takes away the owner's write permission, and ends with that mode.
TEST(FileModes, AFolderTheUserMayNotWriteIsRefusedBeforeTheCommitPoint) {
  if (!Root()) GTEST_SKIP() << "the other user is made by a privileged one";
  constexpr uid_t kOther = 1234;
  constexpr gid_t kOthersGroup = 4321;
  struct Case {
    const char* name;
    uid_t owner;
    mode_t mode;
    bool refused;
  };
  const Case cases[] = {
      {"read-only", kNobody, 0555, true},
      {"another's", kOther, 0755, true},
      {"another's the user writes", kOther, 0557, false},
      {"the user's", kNobody, 0750, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const test_support::TempFolder dir;
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0777), 0);
    const fs::path set = dir / "set";
    const fs::path folder = set / "state";
    fs::create_directories(folder);
    AtomicWriteFile(folder / "x.csv", "old x");
    ASSERT_EQ(::chown(set.c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(::chown(folder.c_str(), c.owner, c.owner == kNobody ? kNobody : kOthersGroup), 0);
    ASSERT_EQ(::chmod(folder.c_str(), c.mode), 0);
    const int code = AsUser(kNobody, kNobody, [&] {
      ::setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);  // the user's key for the journal
      FileSet files(set, test_support::AnyTarget());
      AtomicWriteFile(files.StageFolder(folder) / "x.csv", "new x");
      files.Commit();
    });
    EXPECT_EQ(code, c.refused ? 1 : 0);
    EXPECT_EQ(ReadWholeFile(folder / "x.csv"), c.refused ? "old x" : "new x");
    const struct stat st = StatOf(folder);
    EXPECT_EQ(Octal(st.st_mode & 07777), Octal(c.mode));
    EXPECT_EQ(st.st_uid, c.refused ? c.owner : kNobody);
    EXPECT_TRUE(FileSet::Recover(set, test_support::AnyTarget(), Soon()).whole);
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(set)) left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"state"});
  }
}

// Killed between the two renames of a replaced folder (the old one moved
// aside into the staging folder, the new one not yet in), the recovery gives
// the new folder what the old one had, not the mode and owner of a new one.
TEST(FileModes, AFolderMovedAsideGivesTheNewOneItsModeAndOwner) {
  struct Case {
    mode_t mode;
    uid_t owner;
    bool lists;
  };
  const Case cases[] = {{0700, 0, false}, {0555, 0, false}, {02750, 0, false}, {0700, kNobody, false}, {0770, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(Octal(c.mode) + " of " + std::to_string(c.owner) + (c.lists ? " with lists" : ""));
    if (c.owner != 0 && !Root()) continue;
    bool killedBetween = false;
    for (int k = 0; !killedBetween; ++k) {
      ASSERT_LT(k, 100) << "no kill between the renames";
      const test_support::TempFolder dir;
      const fs::path folder = dir / "set" / "state";
      fs::create_directories(folder);
      AtomicWriteFile(folder / "x.csv", "old x");
      if (Root()) {
        ASSERT_EQ(::chown(folder.c_str(), c.owner, c.owner), 0);
      }
      ASSERT_EQ(::chmod(folder.c_str(), c.mode), 0);
      if (c.lists && (!SetList(folder, kAccess, ListBytes({{kUserObj, 7}, {kGroupObj, 5}, {kMask, 7}, {kOther, 0}})) ||
                      !SetList(folder, kDefault, NobodyWrites())))
        GTEST_SKIP() << "the temporary folder's file system has no access lists";
      const std::optional<std::string> access = ListOf(folder, kAccess);
      const std::optional<std::string> defaults = ListOf(folder, kDefault);
      const struct stat old = StatOf(folder);
      const auto made = MadeIn(folder);
      FileSet::StopAfterStepsForTesting(k);
      try {
        FileSet set(dir / "set", test_support::AnyTarget());
        AtomicWriteFile(set.StageFolder(folder) / "x.csv", "new x");
        set.Commit();
        FAIL() << "the save ended before a kill between the renames";
      } catch (const SimulatedKill&) {
      }
      FileSet::StopAfterStepsForTesting(-1);
      killedBetween = !fs::exists(folder);
      ASSERT_TRUE(FileSet::Recover(dir / "set", test_support::AnyTarget(), Soon()).whole);
      if (!killedBetween) continue;
      EXPECT_EQ(ReadWholeFile(folder / "x.csv"), "new x");
      const struct stat now = StatOf(folder);
      EXPECT_EQ(now.st_mode & 07777, old.st_mode & 07777);
      EXPECT_EQ(now.st_uid, old.st_uid);
      EXPECT_EQ(now.st_gid, old.st_gid);
      EXPECT_EQ(ListOf(folder, kAccess), access);
      EXPECT_EQ(ListOf(folder, kDefault), defaults);
      EXPECT_EQ(ModesOf(folder / "x.csv"), made);
    }
  }
}

// Where a list cannot be given, the mode bits alone grant no more than it
// did: the owning group's own entry within the mask, not the mask.
TEST(FileModes, ModeBitsWithoutTheListGrantNoMoreThanIt) {
  struct Case {
    const char* name;
    mode_t mode;
    std::string list;
    mode_t alone;
  };
  const Case cases[] = {
      {"a named user writes", 0660, NobodyWrites(), 0640},
      {"the group within the mask", 0750,
       ListBytes({{kUserObj, 7}, {kGroupObj, 7}, {kGroup, 7, 100}, {kMask, 5}, {kOther, 0}}), 0750},
      {"no mask", 0644, ListBytes({{kUserObj, 6}, {kGroupObj, 4}, {kOther, 4}}), 0644},
      {"the group has nothing", 01770, ListBytes({{kUserObj, 7}, {kGroupObj, 0}, {kMask, 7}, {kOther, 0}}), 01700},
      {"not a list", 0664, "garbage", 0604},
      {"empty", 0664, "", 0604},
  };
  for (const Case& c : cases) EXPECT_EQ(ModeWithoutList(c.mode, c.list), c.alone) << c.name;
}

}  // namespace
}  // namespace platform
