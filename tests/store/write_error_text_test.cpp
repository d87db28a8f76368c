// What a failed write of a data file tells the user: the file once, and why.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "platform/files/files.h"
#include "store/data_files.h"
#include "store/data_store.h"
#include "store/table_files.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// While alive, no file of this process grows beyond `bytes`: writes fail as on
// a full disk (also for root).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &old_);
    rlimit limit = old_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, oldHandler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit old_{};
  void (*oldHandler_)(int) = nullptr;
};

const common::DataStatus kStatus{"Town", "初期状態", ".png", 4, 4, 2};

TEST(WriteErrorText, NamesTheFileOnce) {
  const test_support::TempFolder dir;
  const fs::path file = dir / "データ作成状況.csv";
  store::WriteStatusFile(file, kStatus);
  try {
    const FileSizeLimit limit(8);
    store::WriteStatusFile(file, kStatus);
    ADD_FAILURE() << "written";
  } catch (const store::DataFileError& e) {
    const std::string text = e.what();
    EXPECT_EQ(Count(text, platform::PathText(file)), 1) << text;
    EXPECT_NE(text.find("ファイルが大きすぎます"), std::string::npos) << text;
  }
}

// A file on a read-only drive is refused for where it lies, not called a
// read-only file. The drive is a memory file system mounted read-only in a
// mount namespace of a child process.
TEST(WriteErrorText, AReadOnlyDriveIsNotCalledAReadOnlyFile) {
  const test_support::TempFolder dir;
  const fs::path mountPoint = dir / "drive";
  fs::create_directory(mountPoint);
  const pid_t child = ::fork();
  if (child == 0) {
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("none", mountPoint.c_str(), "tmpfs", 0, nullptr) != 0)
      ::_exit(77);
    const fs::path file = mountPoint / "データ作成状況.csv";
    try {
      store::WriteStatusFile(file, kStatus);
    } catch (...) {
      ::_exit(4);
    }
    if (::mount(nullptr, mountPoint.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) ::_exit(77);
    try {
      store::WriteStatusFile(file, kStatus);
      ::_exit(1);
    } catch (const store::DataFileError& e) {
      const std::string text = e.what();
      const bool drive = text.find("読み取り専用のドライブ") != std::string::npos;
      const bool readOnlyFile = text.find("読み取り専用のファイル") != std::string::npos;
      ::_exit(drive && !readOnlyFile ? 0 : 2);
    } catch (...) {
      ::_exit(3);
    }
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no mount namespace to be had here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
