#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/files.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("varmo_files_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  void Write(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
  }
  // Names in the folder other than `keep`: leftovers of a failed write.
  int Others(const fs::path& keep) {
    int n = 0;
    for (const auto& e : fs::directory_iterator(dir_)) {
      if (e.path() != keep) ++n;
    }
    return n;
  }

  fs::path dir_;
};

TEST_F(FilesTest, AtomicWriteReplacesTheFileAndLeavesNoTemporary) {
  const fs::path file = dir_ / "メッシュ＿性質.csv";
  Write(file, "old contents\r\n");
  AtomicWriteFile(file, std::string("new\r\n\0bytes", 12));
  EXPECT_EQ(ReadWholeFile(file), std::string("new\r\n\0bytes", 12));
  EXPECT_EQ(Others(file), 0);
  AtomicWriteFile(file, "");
  EXPECT_EQ(ReadWholeFile(file), "");
}

TEST_F(FilesTest, AtomicWriteFailsIntoAMissingFolder) {
  const fs::path file = dir_ / "missing" / "a.csv";
  try {
    AtomicWriteFile(file, "x");
    FAIL() << "no error";
  } catch (const FileError& e) {
    EXPECT_NE(std::string(e.what()).find("a.csv"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(fs::exists(dir_ / "missing"));
}

TEST_F(FilesTest, AtomicWriteOverAFolderFailsAndKeepsIt) {
  const fs::path target = dir_ / "Output";
  fs::create_directory(target);
  Write(target / "inside.txt", "kept");
  EXPECT_THROW(AtomicWriteFile(target, "x"), FileError);
  EXPECT_TRUE(fs::is_directory(target));
  EXPECT_EQ(ReadWholeFile(target / "inside.txt"), "kept");
  EXPECT_EQ(Others(target), 0);
}

// A full disk, simulated with a file-size limit in a child process: the write
// fails part way, the caller is told, and the old file stays whole.
TEST_F(FilesTest, AtomicWriteOnAFullDiskKeepsThePreviousFile) {
  const fs::path file = dir_ / "建物＿形態.csv";
  const std::string previous(3000, 'p');
  Write(file, previous);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{1024, 1024};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    int code = 1;
    try {
      AtomicWriteFile(file, std::string(100000, 'n'));
      code = 2;  // reported success
    } catch (const FileError&) {
      code = 0;
    }
    ::_exit(code);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "2 means the failed write was reported as success";
  EXPECT_EQ(ReadWholeFile(file), previous);
  EXPECT_EQ(Others(file), 0) << "temporary file left behind";
}

TEST_F(FilesTest, ReadWholeFileReportsWhatCannotBeRead) {
  EXPECT_THROW(ReadWholeFile(dir_ / "none.csv"), FileError);
  EXPECT_THROW(ReadWholeFile(dir_), FileError);
}

TEST_F(FilesTest, CountLinesAtEnd) {
  struct Case {
    const char* name;
    std::string bytes;
    std::int64_t lines;
  };
  const Case cases[] = {
      {"empty", "", 1},
      {"one line without break", "\"a\",1", 1},
      {"one line with CRLF", "\"a\",1\r\n", 2},
      {"three lines, last without CRLF", "a\r\nb\r\nc", 3},
      {"lone LF and lone CR", "a\nb\rc", 3},
      {"empty lines", "\r\n\r\n", 3},
      {"CR then CRLF", "a\r\r\n", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = dir_ / "lines.csv";
    Write(file, c.bytes);
    EXPECT_EQ(CountLinesAtEnd(file), c.lines);
  }
}

TEST_F(FilesTest, CountLinesAtEndNeedsOnlyReadAccess) {
  const fs::path file = dir_ / "ro.csv";
  Write(file, "a\r\nb\r\n");
  fs::permissions(file, fs::perms::owner_read);
  EXPECT_EQ(CountLinesAtEnd(file), 3);
  EXPECT_THROW(CountLinesAtEnd(dir_ / "none.csv"), FileError);
  EXPECT_THROW(CountLinesAtEnd(dir_), FileError);
}

}  // namespace
}  // namespace platform
