#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/files/file_set.h"
#include "platform/files/files.h"
#include "platform/system/signals.h"
#include "tests/support/crafted_sets.h"
#include "tests/support/temp_folder.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

class FilesTest : public ::testing::Test {
 protected:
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

  test_support::TempFolder temp_;
  const fs::path& dir_ = temp_.Path();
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

// A file is read whole whatever its size, also one the system does not know
// the size of before it is read (the files of /proc say 0).
TEST_F(FilesTest, ReadWholeFileGivesEveryByte) {
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{65535}, std::size_t{65536},
                                 std::size_t{65537}, (std::size_t{5} << 20) + 3}) {
    SCOPED_TRACE(size);
    std::string bytes(size, '\0');
    for (std::size_t k = 0; k < size; ++k) bytes[k] = static_cast<char>((k * 131) >> 3);
    const fs::path file = dir_ / "bytes.bin";
    Write(file, bytes);
    EXPECT_TRUE(ReadWholeFile(file) == bytes);
  }
  const std::string status = ReadWholeFile("/proc/self/status");
  EXPECT_EQ(status.rfind("Name:", 0), 0u);
  EXPECT_NE(status.find("\nVmRSS:"), std::string::npos);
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

mode_t ModeOf(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0);
  return st.st_mode & 07777;
}

TEST_F(FilesTest, AReadOnlyFileIsRefusedAndLeftAsItIs) {
  const fs::path file = dir_ / "建物＿形態.csv";
  Write(file, "kept");
  ::chmod(file.c_str(), 0444);
  try {
    AtomicWriteFile(file, "new");
    FAIL() << "a read-only file was replaced";
  } catch (const FileError& e) {
    EXPECT_NE(std::string(e.what()).find("読み取り専用"), std::string::npos) << e.what();
  }
  EXPECT_EQ(ReadWholeFile(file), "kept");
  EXPECT_EQ(ModeOf(file), 0444u);
  EXPECT_EQ(Others(file), 0);
}

TEST_F(FilesTest, AReplacedFileKeepsItsMode) {
  for (mode_t mode : {0600u, 0640u, 0664u, 0755u}) {
    const fs::path file = dir_ / "mode.csv";
    Write(file, "old");
    ::chmod(file.c_str(), mode);
    AtomicWriteFile(file, "new");
    EXPECT_EQ(ReadWholeFile(file), "new");
    EXPECT_EQ(ModeOf(file), mode) << std::oct << mode;
  }
}

TEST_F(FilesTest, ASymbolicLinkIsWrittenThroughToItsTarget) {
  fs::create_directory(dir_ / "real");
  const fs::path target = dir_ / "real" / "道路.csv";
  Write(target, "old");
  ::chmod(target.c_str(), 0600);
  const fs::path relative = dir_ / "relative.csv";
  const fs::path absolute = dir_ / "absolute.csv";
  const fs::path chained = dir_ / "chained.csv";
  fs::create_symlink(fs::path("real") / "道路.csv", relative);
  fs::create_symlink(target, absolute);
  fs::create_symlink("relative.csv", chained);
  int round = 0;
  for (const fs::path& link : {relative, absolute, chained}) {
    const std::string bytes = "new " + std::to_string(++round);
    AtomicWriteFile(link, bytes);
    EXPECT_TRUE(fs::is_symlink(link)) << link;
    EXPECT_EQ(ReadWholeFile(target), bytes);
    EXPECT_EQ(ModeOf(target), 0600u);
  }
  EXPECT_EQ(Others(dir_ / "real"), 3) << "only the three links beside the folder";
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "real"), fs::directory_iterator()), 1);
}

// A failed write says what failed and why in Japanese; the system's own
// English words come only for a failure without Japanese words, after them.
TEST_F(FilesTest, AFailedWriteGivesItsReasonInJapanese) {
  Write(dir_ / "plain", "x");
  const std::pair<fs::path, const char*> cases[] = {
      {dir_ / std::string(256, 'n'), "ファイル名またはパスが長すぎます"},
      {dir_ / "plain" / "建物＿形態.csv", "パスの途中にフォルダではないものがあります"},
      {dir_ / "no folder" / "建物＿形態.csv", "ファイルまたはフォルダが見つかりません"},
  };
  for (const auto& [path, reason] : cases) {
    SCOPED_TRACE(reason);
    try {
      AtomicWriteFile(path, "x");
      ADD_FAILURE() << "written";
    } catch (const FileError& e) {
      const std::string text = e.what();
      EXPECT_EQ(text, "ファイル「" + PathText(path) + "」を書き込めません: " + reason);
    }
  }
  EXPECT_EQ(ErrorText(EROFS), "読み取り専用のドライブ（ファイルシステム）です");
  EXPECT_EQ(ErrorText(ENOSPC), "ディスクの空き容量が足りません");
  EXPECT_EQ(ErrorText(std::make_error_code(std::errc::permission_denied)), "アクセスが許可されていません");
  // Without Japanese words: the number, then the system's words.
  EXPECT_EQ(ErrorText(EOVERFLOW),
            "システムのエラーです（エラー番号 " + std::to_string(EOVERFLOW) + "、" + std::strerror(EOVERFLOW) + "）");
}

// Whatever was thrown, the words for the user are Japanese: the system's
// failures by their code, the programs' own texts as they are, and a
// library's English words never; each closed as the sentence that ends its
// box, once, but for a last line that is a path, which stays bare.
TEST(ExceptionText, SaysWhatWentWrongInJapaneseWhateverWasThrown) {
  const std::string denied = ErrorText(std::make_error_code(std::errc::permission_denied));
  const std::filesystem::filesystem_error fsError("cannot create directories", "/base/町",
                                                  std::make_error_code(std::errc::permission_denied));
  const std::system_error systemError(std::make_error_code(std::errc::no_space_on_device), "write");
  const std::bad_alloc noMemory;
  const std::runtime_error own("画像が大きすぎます");
  const std::runtime_error ownSentence("画像が大きすぎます。小さくして下さい。");
  const std::runtime_error ownExclaimed("画像が大きすぎます！");
  const std::runtime_error padded("　画像ファイルが見つかりません！　\r\n　メニューから指定して下さい　");
  const std::runtime_error bracketed("鍵を読み込めません（システムのエラーです（エラー番号 75、Value too large））");
  const FileError fileError("ファイル「/a」を書き込めません: " + denied);
  const std::out_of_range library("vector::_M_range_check: __n (which is 7) >= this->size() (which is 2)");
  const std::logic_error programmer("a message box came up during an unattended run");
  // Texts whose last line is a path, as a save refused for its key and a busy
  // folder end: a 。 glued to the path would be copied with it.
  const std::runtime_error keyPath(
      "鍵を直して下さい。\r\n鍵ファイルパス:\r\n/home/planner/.local/state/varmo/file-set.key");
  const std::runtime_error paddedPath("フォルダに書き込めません！\r\nフォルダパス:\r\n　/home/My Data/町/初期状態");
  const std::runtime_error pathThenWords("フォルダパス:\r\n/home/町/初期状態\r\nこのフォルダは使えません");
  const std::runtime_error slashInWords("建物/ブロック数が合いません");
  const std::string unexpected =
      "予期しないエラーが起きたため、処理を続けられません。もう一度やり直して下さい。"
      "同じエラーが続くときは、プログラムを終了してから起動し直して下さい。";
  const struct {
    const std::exception& e;
    std::string text;
  } cases[] = {
      {fsError, "「/base/町」: " + denied + "。"},
      {systemError, ErrorText(ENOSPC) + "。"},
      {noMemory, "メモリが足りません。"},
      {own, "画像が大きすぎます。"},
      {ownSentence, ownSentence.what()},
      {ownExclaimed, ownExclaimed.what()},
      {padded, padded.what()},
      {bracketed, std::string(bracketed.what()) + "。"},
      {fileError, std::string(fileError.what()) + "。"},
      {library, unexpected},
      {programmer, unexpected},
      {keyPath, keyPath.what()},
      {paddedPath, paddedPath.what()},
      {pathThenWords, std::string(pathThenWords.what()) + "。"},
      {slashInWords, std::string(slashInWords.what()) + "。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.e.what());
    EXPECT_EQ(ExceptionText(c.e), c.text);
    EXPECT_EQ(Sentence(ExceptionText(c.e)), c.text);
  }
}

// A name close to the longest a file may have is written like any other, and
// no temporary file is left beside it.
TEST_F(FilesTest, ALongNameThatTheFileSystemAllowsIsWritten) {
  std::string kana;
  while (kana.size() + 3 + 4 <= 255) kana += "あ";  // three bytes each
  for (const std::string& name : {std::string(251, 'n') + ".csv", kana + ".csv"}) {
    SCOPED_TRACE(name.size());
    AtomicWriteFile(dir_ / name, "x");
    AtomicWriteFile(dir_ / name, "yz");
    EXPECT_EQ(ReadWholeFile(dir_ / name), "yz");
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2) << "the two files alone";
}

TEST_F(FilesTest, WhatIsNotARegularFileIsRefusedWithoutBlocking) {
  const fs::path pipe = dir_ / "pipe.csv";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
  const fs::path loop = dir_ / "loop.csv";
  fs::create_symlink("loop2.csv", loop);
  fs::create_symlink("loop.csv", dir_ / "loop2.csv");
  const fs::path device = dir_ / "device.csv";
  fs::create_symlink("/dev/null", device);
  const std::pair<fs::path, const char*> cases[] = {
      {pipe, "名前付きパイプ"}, {loop, "循環"}, {device, "デバイス"}, {dir_, "フォルダ"}};
  for (const auto& [path, says] : cases) {
    SCOPED_TRACE(says);
    ReleaseCachedPages(path);  // passes it over
    for (bool write : {false, true}) {
      try {
        if (write)
          AtomicWriteFile(path, "x");
        else
          ReadWholeFile(path);
        ADD_FAILURE() << "not refused";
      } catch (const FileError& e) {
        EXPECT_NE(std::string(e.what()).find(says), std::string::npos) << e.what();
      }
    }
  }
  struct stat st {};
  ASSERT_EQ(::lstat(pipe.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_TRUE(fs::is_symlink(device));
}

// Replacing a file first gives back the cached pages of the file replaced
// (seen here through a second link that keeps it), whichever way it is
// written; its contents stay as they are.
TEST_F(FilesTest, ReplacingAFileGivesBackItsCachedPagesFirst) {
  const std::string old(4 << 20, 'o');
  const fs::path file = dir_ / "a.csv";
  const fs::path kept = dir_ / "a.kept";
  // The pages of a file in the cache, counted through a mapping made for that.
  auto cachedPages = [](const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    const auto size = static_cast<std::size_t>(fs::file_size(path));
    void* map = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    EXPECT_NE(map, MAP_FAILED);
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> in((size + page - 1) / page);
    EXPECT_EQ(::mincore(map, size, in.data()), 0);
    ::munmap(map, size);
    return std::count_if(in.begin(), in.end(), [](unsigned char c) { return (c & 1) != 0; });
  };
  const std::pair<const char*, std::function<void()>> cases[] = {
      {"atomic write", [&] { AtomicWriteFile(file, "new"); }},
      {"a file set's write, before its commit", [&] { FileSet(dir_, test_support::AnyTarget()).Write(file, "new"); }},
  };
  for (const auto& [name, replace] : cases) {
    SCOPED_TRACE(name);
    fs::remove(kept);
    AtomicWriteFile(file, old);
    fs::create_hard_link(file, kept);
    ASSERT_EQ(ReadWholeFile(kept), old);  // now in the cache
    if (cachedPages(kept) == 0) GTEST_SKIP() << "this file system keeps no page cache the test can see";
    replace();
    EXPECT_EQ(cachedPages(kept), 0);
    EXPECT_EQ(ReadWholeFile(kept), old);
  }
}

// A writer killed during its write leaves its temporary file; the next write
// of the same file removes it, but not one of a writer still running or one of
// another file.
TEST_F(FilesTest, TheNextWriteRemovesTemporariesOfDeadWriters) {
  const fs::path file = dir_ / "メッシュ＿ブロック.csv";
  Write(file, "old");
  const pid_t dead = ::fork();
  ASSERT_GE(dead, 0);
  if (dead == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(dead, nullptr, 0), dead);
  const std::string name = PathText(file.filename());
  const fs::path stale = dir_ / ("." + name + ".tmp" + std::to_string(dead) + "_0_123");
  const fs::path live = dir_ / ("." + name + ".tmp" + std::to_string(::getppid()) + "_4_5678");
  const fs::path other = dir_ / (".道路.csv.tmp" + std::to_string(dead) + "_0_123");
  const fs::path lookalike = dir_ / ("." + name + ".tmp" + std::to_string(dead) + "_0_12x");
  for (const fs::path& p : {stale, live, other, lookalike}) Write(p, std::string(1000, 't'));
  AtomicWriteFile(file, "new");
  EXPECT_EQ(ReadWholeFile(file), "new");
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(live));
  EXPECT_TRUE(fs::exists(other));
  EXPECT_TRUE(fs::exists(lookalike));
}

// With SIGXFSZ ignored as both programs do at start-up, a write beyond the
// file-size limit is a failed write, not the end of the program.
TEST_F(FilesTest, UnderAFileSizeLimitTheWriteFailsCleanly) {
  const fs::path file = dir_ / "建物＿形態.csv";
  Write(file, "previous");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_DFL);
    IgnoreFileSizeSignal();
    rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    int code = 1;
    try {
      AtomicWriteFile(file, std::string(100000, 'n'));
      code = 2;
    } catch (const FileError&) {
      code = 0;
    }
    ::_exit(code);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadWholeFile(file), "previous");
  EXPECT_EQ(Others(file), 0);
}

}  // namespace
}  // namespace platform
