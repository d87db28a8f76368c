// The user's key for the seals of saves: made private on first use, the same
// key afterwards, and refused (never taken, nothing sealed with it) whenever
// anybody else could have read it or put a key of their own in its place, or
// it is no key of 32 bytes; what is wrong is named, and the program replaces
// only a key of the user's own that others could read or replace or that has
// the wrong size.
#include "platform/files/user_key.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "platform/files/files.h"
#include "platform/services/key_replacement.h"
#include "platform/services/prompter.h"
#include "tests/support/crafted_sets.h"
#include "tests/support/temp_folder.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// Sets an environment variable for the life of the object, then puts back
// what was there.
class EnvironmentSetting {
 public:
  EnvironmentSetting(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~EnvironmentSetting() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

mode_t ModeOf(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

TEST(UserKey, MadePrivateOnceAndTheSameAfterwards) {
  test_support::TempFolder temp;
  const EnvironmentSetting state("XDG_STATE_HOME", (temp.Path() / "state").string());
  EXPECT_EQ(UserStateFolder(), temp.Path() / "state" / "varmo");
  EXPECT_EQ(ExistingUserKey(), std::nullopt);  // nothing made by looking
  EXPECT_FALSE(fs::exists(temp.Path() / "state"));
  const std::string key = UserKey();
  EXPECT_EQ(key.size(), 32u);
  EXPECT_EQ(ModeOf(temp.Path() / "state" / "varmo"), 0700u);
  EXPECT_EQ(ModeOf(temp.Path() / "state" / "varmo" / "file-set.key"), 0600u);
  EXPECT_EQ(UserKey(), key);
  EXPECT_EQ(ExistingUserKey(), key);
  EXPECT_EQ(fs::directory_iterator(temp.Path() / "state" / "varmo")->path().filename(), "file-set.key");
}

TEST(UserKey, ARelativeStateHomeIsNotTaken) {
  test_support::TempFolder temp;
  const EnvironmentSetting state("XDG_STATE_HOME", "relative/state");
  const EnvironmentSetting home("HOME", temp.Path().string());
  EXPECT_EQ(UserStateFolder(), temp.Path() / ".local" / "state" / "varmo");
}

// Each case spoils the key or its folder after it was made: the key is then
// neither taken nor replaced by a save, and the fault is named by its kind,
// with a text of its own. The faults the program may mend (a key others could
// read or replace, one of the wrong size) are mended by a new key; the others
// are left as they are.
TEST(UserKey, EachFaultIsNamedAndOnlyTheMendableOnesAreReplaced) {
  using F = KeyFault;
  const bool root = ::geteuid() == 0;  // another owner can be made only then
  const struct {
    const char* name;
    std::function<void(const fs::path& folder, const fs::path& key)> spoil;
    KeyFault fault;
    bool replaceable;
  } cases[] = {
      {"key empty", [](const fs::path&, const fs::path& key) { AtomicWriteFile(key, ""); }, F::WrongSize, true},
      {"key of 31 bytes", [](const fs::path&, const fs::path& key) { AtomicWriteFile(key, std::string(31, 'k')); },
       F::WrongSize, true},
      {"key of 33 bytes", [](const fs::path&, const fs::path& key) { AtomicWriteFile(key, std::string(33, 'k')); },
       F::WrongSize, true},
      {"key readable by others", [](const fs::path&, const fs::path& key) { ::chmod(key.c_str(), 0644); }, F::TooOpen,
       true},
      {"key writable by others", [](const fs::path&, const fs::path& key) { ::chmod(key.c_str(), 0666); }, F::TooOpen,
       true},
      {"folder writable by others", [](const fs::path& folder, const fs::path&) { ::chmod(folder.c_str(), 0777); },
       F::FolderNotPrivate, true},
      {"key a link",
       [](const fs::path& folder, const fs::path& key) {
         fs::rename(key, folder / "elsewhere");
         fs::create_symlink(folder / "elsewhere", key);
       },
       F::Link, false},
      {"key a folder",
       [](const fs::path&, const fs::path& key) {
         fs::remove(key);
         fs::create_directory(key);
       },
       F::NotAFile, false},
      {"key a named pipe",
       [](const fs::path&, const fs::path& key) {
         fs::remove(key);
         ::mkfifo(key.c_str(), 0600);
       },
       F::NotAFile, false},
      {"folder a link",
       [](const fs::path& folder, const fs::path&) {
         fs::rename(folder, folder.parent_path() / "real");
         fs::create_directory_symlink(folder.parent_path() / "real", folder);
       },
       F::FolderNotAFolder, false},
      {"key another user's", [](const fs::path&, const fs::path& key) { (void)!::chown(key.c_str(), 1, 1); },
       root ? F::OfOther : F::Unreadable, false},
      {"folder another user's", [](const fs::path& folder, const fs::path&) { (void)!::chown(folder.c_str(), 1, 1); },
       root ? F::FolderOfOther : F::Unreadable, false},
  };
  std::map<KeyFault, std::string> texts;  // one of each fault
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!root && (c.fault == F::Unreadable)) continue;
    test_support::TempFolder temp;
    const EnvironmentSetting state("XDG_STATE_HOME", temp.Path().string());
    const fs::path folder = temp.Path() / "varmo";
    const fs::path key = folder / "file-set.key";
    const std::string old = UserKey();
    c.spoil(folder, key);
    const auto before = test_support::Snapshot(temp.Path());
    const KeyLookup found = LookUpUserKey();
    EXPECT_EQ(found.key, std::nullopt);
    ASSERT_TRUE(found.problem);
    EXPECT_EQ(found.problem->fault, c.fault);
    EXPECT_EQ(found.problem->key, key);
    EXPECT_EQ(Replaceable(*found.problem), c.replaceable);
    texts.emplace(c.fault, KeyProblemText(*found.problem));
    try {
      (void)UserKey();
      ADD_FAILURE() << "a key was taken";
    } catch (const KeyError& e) {
      EXPECT_EQ(e.Problem(), *found.problem);
      EXPECT_NE(std::string(e.what()).find(PathText(key)), std::string::npos) << e.what();
    }
    EXPECT_EQ(test_support::Snapshot(temp.Path()), before) << "changed by a save";
    if (c.replaceable) {
      ReplaceUserKey();
      const std::string now = UserKey();
      EXPECT_NE(now, old);
      EXPECT_EQ(ExistingUserKey(), now);
      EXPECT_EQ(ModeOf(folder), 0700u);
      EXPECT_EQ(ModeOf(key), 0600u);
    } else {
      EXPECT_THROW(ReplaceUserKey(), KeyError);
      EXPECT_EQ(test_support::Snapshot(temp.Path()), before) << "changed by a replacement";
    }
  }
  std::set<std::string> distinct;
  for (const auto& [fault, text] : texts) distinct.insert(text);
  EXPECT_EQ(distinct.size(), texts.size()) << "a text of its own for each fault";
}

// Another user's key or key folder that this user may not even open is named
// as that user's, not as unreadable: this user cannot make it readable, and
// its text says to ask its owner or to keep the key in a folder of their own.
// (Seen by a child that has become another user, which only root can make.)
TEST(UserKey, AnotherUsersKeyOrFolderClosedToThisUserIsNamedAsTheirs) {
  if (::geteuid() != 0) GTEST_SKIP() << "another user can be made only by root";
  constexpr uid_t kOther = 65534;
  const struct {
    const char* name;
    bool folderOfChild;  // the folder is the child's own, the key root's
    KeyFault fault;
  } cases[] = {{"folder", false, KeyFault::FolderOfOther}, {"key", true, KeyFault::OfOther}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::TempFolder temp;
    ::chmod(temp.Path().c_str(), 0755);  // the child may look into it
    const EnvironmentSetting state("XDG_STATE_HOME", temp.Path().string());
    (void)UserKey();
    if (c.folderOfChild) {
      ASSERT_EQ(::chown((temp.Path() / "varmo").c_str(), kOther, kOther), 0);
    }
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (::setresgid(kOther, kOther, kOther) != 0 || ::setresuid(kOther, kOther, kOther) != 0) ::_exit(100);
      const KeyLookup found = LookUpUserKey();
      ::_exit(found.problem ? static_cast<int>(found.problem->fault) : 101);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), static_cast<int>(c.fault));
    const std::string text = KeyProblemText(KeyProblem{c.fault, temp.Path() / "varmo" / "file-set.key"});
    EXPECT_EQ(text.find("読めるようにして"), std::string::npos) << text;
  }
  const std::string folderText = KeyFixText(KeyProblem{KeyFault::FolderOfOther, "/k"});
  EXPECT_NE(folderText.find("持ち主"), std::string::npos) << folderText;
  EXPECT_NE(folderText.find("XDG_STATE_HOME"), std::string::npos) << folderText;
}

// A key of the program's own that can be used is kept by a replacement asked
// for meanwhile (a user who mended it by hand loses nothing).
TEST(UserKey, AUsableKeyIsNotReplaced) {
  test_support::TempFolder temp;
  const EnvironmentSetting state("XDG_STATE_HOME", temp.Path().string());
  const std::string key = UserKey();
  ReplaceUserKey();
  EXPECT_EQ(UserKey(), key);
}

// The way out a window offers after a failed save: asked only for a key the
// program may mend and only when the save's error named the key; the
// question tells what becomes of a save sealed with the old key; the key is
// replaced on Yes alone.
TEST(NewKeyOffer, AskedForAMendableKeyAndCarriedOutOnYesOnly) {
  test_support::TempFolder temp;
  const EnvironmentSetting state("XDG_STATE_HOME", temp.Path().string());
  const fs::path key = temp.Path() / "varmo" / "file-set.key";
  const std::string old = UserKey();
  ::chmod(key.c_str(), 0644);
  {
    ScriptedPrompter prompter;
    OfferNewKeyAfterFailedSave(prompter, temp.Path() / "交差点.csv");  // another file's fault
    EXPECT_TRUE(prompter.Asked().empty());
  }
  {
    ScriptedPrompter prompter;
    prompter.Expect("新しい鍵に置き換えますか", MsgResult::No);
    OfferNewKeyAfterFailedSave(prompter, key);
    prompter.ExpectNoMore();
    ASSERT_EQ(prompter.Asked().size(), 1u);
    const std::string& question = prompter.Asked()[0].text;
    EXPECT_NE(question.find("古い鍵で記録された途中の保存"), std::string::npos) << question;
    EXPECT_NE(question.find(PathText(key)), std::string::npos) << question;
    EXPECT_EQ(ModeOf(key), 0644u);
  }
  {
    ScriptedPrompter prompter;
    prompter.Expect("新しい鍵に置き換えますか", MsgResult::Yes).Expect("新しい鍵に置き換えました", MsgResult::OK);
    OfferNewKeyAfterFailedSave(prompter, key);
    prompter.ExpectNoMore();
    const std::optional<std::string> now = ExistingUserKey();
    ASSERT_TRUE(now);
    EXPECT_NE(*now, old);
  }
  // A link is not the program's to replace: nothing is asked.
  fs::rename(key, temp.Path() / "kept");
  fs::create_symlink(temp.Path() / "kept", key);
  ScriptedPrompter prompter;
  OfferNewKeyAfterFailedSave(prompter);
  EXPECT_TRUE(prompter.Asked().empty());
}

TEST(UserKey, ASealFitsOnlyItsOwnKeyAndMessage) {
  const std::string key(32, 'k');
  const std::string seal = SealOf(key, "message");
  EXPECT_EQ(seal.size(), 64u);
  EXPECT_TRUE(SealFits(key, "message", seal));
  EXPECT_FALSE(SealFits(key, "messagE", seal));
  EXPECT_FALSE(SealFits(std::string(32, 'K'), "message", seal));
  EXPECT_FALSE(SealFits(key, "message", seal.substr(1)));
  std::string changed = seal;
  changed[10] = changed[10] == '0' ? '1' : '0';
  EXPECT_FALSE(SealFits(key, "message", changed));
}

}  // namespace
}  // namespace platform
