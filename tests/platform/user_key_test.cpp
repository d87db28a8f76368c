// The user's key for the seals of saves: made private on first use, the same
// key afterwards, and refused (never taken, nothing sealed with it) whenever
// anybody else could have read it or put a key of their own in its place.
#include "platform/user_key.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/files.h"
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

// Each case spoils the key or its folder after it was made; the key is then
// neither taken nor replaced.
TEST(UserKey, AKeyOthersCouldReadOrReplaceIsRefused) {
  const struct {
    const char* name;
    std::function<void(const fs::path& folder, const fs::path& key)> spoil;
  } cases[] = {
      {"key readable by the group", [](const fs::path&, const fs::path& key) { ::chmod(key.c_str(), 0640); }},
      {"key writable by others", [](const fs::path&, const fs::path& key) { ::chmod(key.c_str(), 0602); }},
      {"folder writable by others", [](const fs::path& folder, const fs::path&) { ::chmod(folder.c_str(), 0777); }},
      {"key of another size", [](const fs::path&, const fs::path& key) { AtomicWriteFile(key, "short"); }},
      {"key a link",
       [](const fs::path& folder, const fs::path& key) {
         fs::rename(key, folder / "elsewhere");
         fs::create_symlink(folder / "elsewhere", key);
       }},
      {"key a folder",
       [](const fs::path&, const fs::path& key) {
         fs::remove(key);
         fs::create_directory(key);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::TempFolder temp;
    const EnvironmentSetting state("XDG_STATE_HOME", temp.Path().string());
    const fs::path folder = temp.Path() / "varmo";
    const fs::path key = folder / "file-set.key";
    (void)UserKey();
    c.spoil(folder, key);
    const std::string before = fs::is_regular_file(fs::symlink_status(key)) ? ReadWholeFile(key) : "";
    EXPECT_EQ(ExistingUserKey(), std::nullopt);
    EXPECT_THROW((void)UserKey(), FileError);
    if (!before.empty()) {
      EXPECT_EQ(ReadWholeFile(key), before);  // not replaced
    }
  }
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
