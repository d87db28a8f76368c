#include "platform/files/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <string>

#include "platform/files/file_modes.h"
#include "platform/files/unique_name.h"
#include "platform/system/memory.h"

namespace platform {

namespace fs = std::filesystem;

FileStamp StampOf(const struct stat& st) {
  FileStamp stamp;
  stamp.device = static_cast<std::uint64_t>(st.st_dev);
  stamp.inode = static_cast<std::uint64_t>(st.st_ino);
  stamp.size = static_cast<std::int64_t>(st.st_size);
  stamp.modifiedSeconds = static_cast<std::int64_t>(st.st_mtim.tv_sec);
  stamp.modifiedNanoseconds = static_cast<std::int64_t>(st.st_mtim.tv_nsec);
  return stamp;
}

std::optional<FileStamp> StampOf(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return StampOf(st);
}

std::string PathText(const fs::path& path) {
  auto u8 = path.u8string();
  return std::string(reinterpret_cast<const char*>(u8.data()), u8.size());
}

bool Exists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

bool IsFile(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

fs::path Child(const fs::path& folder, std::string_view name) { return folder / fs::path(std::string(name)); }

namespace {

// "ファイル「<path>」を<what>: <reason>"; `what` says what could not be done
// ("書き込めません", "読み込めません", ...).
std::string FileText(const fs::path& path, const std::string& what) {
  return "ファイル「" + PathText(path) + "」を" + what;
}

[[noreturn]] void Fail(const fs::path& path, const std::string& what, int err) {
  std::string msg = FileText(path, what);
  std::string reason = err != 0 ? ErrorText(err) : std::string();
  if (err != 0) msg += ": " + reason;
  throw FileError(msg, std::move(reason));
}

[[noreturn]] void FailKind(const fs::path& path, const std::string& what, FileKind kind) {
  throw NotRegularFileError(FileText(path, what) + ": " + std::string(KindText(kind)), kind,
                            std::string(KindText(kind)));
}

constexpr std::string_view kTempMark = ".tmp";

// ".<name>.tmp", with <name> cut (at a character boundary) so that the whole
// temporary name stays within the 255 bytes a file name may have: a target
// whose own name is long but allowed must still be writable. Two long names
// that begin alike share a prefix; that only lets a writer remove the other's
// leftovers of a dead process, which is what it does with its own.
std::string TempPrefix(const fs::path& path) {
  constexpr std::size_t kLongestNamePart = 200;  // 255 less the mark, the dot and the longest suffix
  std::string name = PathText(path.filename());
  if (name.size() > kLongestNamePart) {
    std::size_t cut = kLongestNamePart;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name.resize(cut);
  }
  return "." + name + std::string(kTempMark);
}

// ".<name>.tmp<pid>_<serial>_<random>": the writer's process id is in the
// name, so a later writer can tell the leftovers of a dead one.
std::string TempName(const fs::path& path) { return TempPrefix(path) + UniqueSuffix('_'); }

// The writer's process id of a temporary file name of `path`, or 0.
pid_t TempOwner(std::string_view name, std::string_view prefix) {
  if (name.substr(0, prefix.size()) != prefix) return 0;
  return UniqueSuffixOwner(name.substr(prefix.size()), '_');
}

// Removes the temporary files of `target` whose writer process is gone (killed
// during its write). Temporaries of live writers, this process's included, stay.
void RemoveStaleTemporaries(const fs::path& folder, const fs::path& target) {
  const std::string prefix = TempPrefix(target);
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  while (const dirent* entry = ::readdir(dir)) {
    const pid_t owner = TempOwner(entry->d_name, prefix);
    if (owner == 0 || owner == ::getpid()) continue;
    if (::kill(owner, 0) == 0 || errno != ESRCH) continue;  // alive, or not ours to judge
    struct stat st {};
    if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
      ::unlinkat(::dirfd(dir), entry->d_name, 0);
  }
  ::closedir(dir);
}

}  // namespace

FileKind KindOfMode(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::Regular;
  if (S_ISDIR(mode)) return FileKind::Folder;
  if (S_ISFIFO(mode)) return FileKind::NamedPipe;
  if (S_ISCHR(mode) || S_ISBLK(mode)) return FileKind::Device;
  if (S_ISSOCK(mode)) return FileKind::Socket;
  return FileKind::Other;
}

fs::path WriteTarget(const fs::path& path) {
  fs::path current = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
    std::error_code ec;
    const fs::path link = fs::read_symlink(current, ec);
    if (ec) Fail(path, "書き込めません", ec.value());
    current = link.is_absolute() ? link : current.parent_path() / link;
  }
  FailKind(path, "書き込めません", FileKind::LinkLoop);
}

std::string_view KindText(FileKind kind) {
  switch (kind) {
    case FileKind::Missing:
      return "ファイルが見つかりません";
    case FileKind::Regular:
      return "";
    case FileKind::Folder:
      return "通常のファイルではなくフォルダです";
    case FileKind::NamedPipe:
      return "通常のファイルではなく名前付きパイプです";
    case FileKind::Device:
      return "通常のファイルではなくデバイスです";
    case FileKind::Socket:
      return "通常のファイルではなくソケットです";
    case FileKind::LinkLoop:
      return "シンボリックリンクが循環していて、ファイルにたどり着けません";
    case FileKind::Other:
      break;
  }
  return "通常のファイルではありません";
}

std::string ErrorText(int err) {
  const char* reason = nullptr;
  switch (err) {
    case EACCES:
      reason = "アクセスが許可されていません";
      break;
    case EPERM:
      reason = "操作が許可されていません";
      break;
    case EROFS:
      reason = "読み取り専用のドライブ（ファイルシステム）です";
      break;
    case ENOSPC:
      reason = "ディスクの空き容量が足りません";
      break;
    case EDQUOT:
      reason = "ディスクの使用量が上限に達しています";
      break;
    case EFBIG:
      reason = "ファイルが大きすぎます";
      break;
    case ENAMETOOLONG:
      reason = "ファイル名またはパスが長すぎます";
      break;
    case EISDIR:
      reason = "ファイルではなくフォルダです";
      break;
    case ENOTDIR:
      reason = "パスの途中にフォルダではないものがあります";
      break;
    case EEXIST:
      reason = "同じ名前のものが既にあります";
      break;
    case ENOENT:
      reason = "ファイルまたはフォルダが見つかりません";
      break;
    case ENOTEMPTY:
      reason = "フォルダが空ではありません";
      break;
    case ELOOP:
      reason = "シンボリックリンクが循環しています";
      break;
    case EBUSY:
    case ETXTBSY:
      reason = "使用中です";
      break;
    case EXDEV:
      reason = "別のドライブ（ファイルシステム）をまたいでいます";
      break;
    case EMFILE:
    case ENFILE:
      reason = "開いているファイルが多すぎます";
      break;
    case ENOMEM:
      reason = "メモリが足りません";
      break;
    case EIO:
      reason = "装置の読み書きでエラーが起きました";
      break;
    case EINVAL:
      reason = "この操作はできません";
      break;
    default:
      break;
  }
  if (reason != nullptr) return reason;
  // A failure the programs have no words for: its number, and the system's
  // own English words after it, which a search finds.
  return "システムのエラーです（エラー番号 " + std::to_string(err) + "、" + std::strerror(err) + "）";
}

std::string ErrorText(const std::error_code& ec) {
  if (ec.category() == std::system_category() || ec.category() == std::generic_category()) return ErrorText(ec.value());
  return "エラーです（" + ec.message() + "）";
}

namespace {

std::string ExceptionReason(const std::exception& e) {
  if (const auto* fsError = dynamic_cast<const fs::filesystem_error*>(&e)) {
    std::string paths;
    for (const fs::path& path : {fsError->path1(), fsError->path2()})
      if (!path.empty()) paths += "「" + PathText(path) + "」";
    return paths.empty() ? ErrorText(fsError->code()) : paths + ": " + ErrorText(fsError->code());
  }
  if (const auto* systemError = dynamic_cast<const std::system_error*>(&e)) return ErrorText(systemError->code());
  if (dynamic_cast<const std::bad_alloc*>(&e) != nullptr) return "メモリが足りません";
  // The programs' own texts are Japanese; one without a single character
  // beyond ASCII is a library's or a programmer's words.
  const std::string_view what = e.what();
  if (std::any_of(what.begin(), what.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
    return std::string(what);
  return "予期しないエラーが起きたため、処理を続けられません。もう一度やり直して下さい。"
         "同じエラーが続くときは、プログラムを終了してから起動し直して下さい";
}

}  // namespace

std::string ExceptionText(const std::exception& e) { return Sentence(ExceptionReason(e)); }

std::string Sentence(std::string reason) {
  for (const std::string_view end : {"。", "！", "？", "!", "?", "　"}) {
    if (reason.ends_with(end)) return reason;
  }
  // A last line that is a path stays bare: a 。 after it would be copied with it.
  std::string_view last(reason);
  if (const std::size_t line = last.rfind('\n'); line != std::string_view::npos) last.remove_prefix(line + 1);
  while (last.starts_with(" ") || last.starts_with("　")) last.remove_prefix(last.starts_with(" ") ? 1 : 3);
  if (last.starts_with('/')) return reason;
  return reason + "。";
}

int OpenRegularForReading(const fs::path& path, FileKind& kind, int& err) {
  // O_NONBLOCK keeps the open of a named pipe without writer from waiting for
  // one; it has no effect on a regular file's reads.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    err = errno;
    kind = err == ELOOP ? FileKind::LinkLoop : FileKind::Missing;
    if (kind == FileKind::LinkLoop) err = 0;
    return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    err = errno;
    kind = FileKind::Other;
    ::close(fd);
    return -1;
  }
  kind = KindOfMode(st.st_mode);
  if (kind != FileKind::Regular) {
    err = 0;
    ::close(fd);
    return -1;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  err = 0;
  return fd;
}

int WriteAll(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return 0;
}

void SyncFolder(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

void ReleaseCachedPages(const fs::path& path) {
  // Looked at first, so that nothing but a regular file is ever opened.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) return;
  FileKind kind = FileKind::Missing;
  int err = 0;
  const int fd = OpenRegularForReading(path, kind, err);
  if (fd < 0) return;
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  ::close(fd);
}

void AtomicWriteFile(const fs::path& path, std::string_view bytes) {
  const fs::path target = WriteTarget(path);
  fs::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  // What is there now decides whether it may be replaced and the new file's
  // mode, owner and access lists.
  bool keepMode = false;
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0) {
    const FileKind kind = KindOfMode(st.st_mode);
    if (kind != FileKind::Regular) FailKind(path, "書き込めません", kind);
    // The permission bits, not access(): a privileged user may write anything,
    // yet a file made read-only is meant to stay as it is.
    const bool noWriteBits = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
    if (noWriteBits || ::access(target.c_str(), W_OK) != 0) {
      // A read-only drive refuses the file for where it lies, not as a read-only file.
      if (!noWriteBits && errno == EROFS) Fail(path, "書き込めません", EROFS);
      throw ReadOnlyFileError(FileText(path, "書き込めません") + ": 読み取り専用のファイルです",
                              "読み取り専用のファイルです");
    }
    keepMode = true;
  } else if (errno != ENOENT) {
    Fail(path, "書き込めません", errno);
  }
  RemoveStaleTemporaries(folder, target);
  if (keepMode) ReleaseCachedPages(target);
  fs::path temp = folder / TempName(target);
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) Fail(path, "書き込めません", errno);
  auto abandon = [&](const char* what, int err) {
    ::close(fd);
    ::unlink(temp.c_str());
    Fail(path, what, err);
  };
  if (keepMode) {
    if (const int err = TakeModesOf(target, st, fd); err != 0) abandon("書き込めません", err);
  }
  if (const int err = WriteAll(fd, bytes); err != 0) abandon("書き込めません", err);
  if (::fsync(fd) != 0 && errno != EINVAL) abandon("書き込めません", errno);
  if (::close(fd) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    Fail(path, "書き込めません", err);
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    Fail(path, "置き換えられません", err);
  }
  // Make the rename itself durable; the new file is complete either way.
  SyncFolder(folder);
}

namespace {

// Opens a file for reading; anything but a regular file is refused here
// (without blocking on a named pipe or device).
int OpenForReading(const fs::path& path) {
  FileKind kind = FileKind::Missing;
  int err = 0;
  const int fd = OpenRegularForReading(path, kind, err);
  if (fd >= 0) return fd;
  if (kind == FileKind::Missing || err != 0) Fail(path, "読み込めません", err);
  FailKind(path, "読み込めません", kind);
}

// Calls `chunk(data, size)` for the whole file, in order.
template <typename Chunk>
void ReadChunks(const fs::path& path, Chunk&& chunk) {
  int fd = OpenForReading(path);
  char buf[1 << 16];
  while (true) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      Fail(path, "読み込めません", err);
    }
    if (n == 0) break;
    chunk(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
}

}  // namespace

std::string ReadWholeFile(const fs::path& path) {
  const int fd = OpenForReading(path);
  // Read straight into a string of the file's size (one byte more shows the
  // end), not grown chunk by chunk: a picture of some megabytes was copied
  // several times over, into memory fresh each time.
  struct stat st {};
  std::size_t capacity = ::fstat(fd, &st) == 0 && st.st_size > 0 ? static_cast<std::size_t>(st.st_size) + 1 : 1 << 16;
  std::string data;
  std::size_t size = 0;
  try {
    while (true) {
      if (size == data.size()) {
        capacity = std::max(capacity, 2 * data.size());  // the file grew while it was read
        data.reserve(capacity);
        AskLargePages(data.data(), capacity);
        data.resize(capacity);
      }
      const ssize_t n = ::read(fd, data.data() + size, data.size() - size);
      if (n < 0) {
        if (errno == EINTR) continue;
        const int err = errno;
        ::close(fd);
        Fail(path, "読み込めません", err);
      }
      if (n == 0) break;
      size += static_cast<std::size_t>(n);
    }
  } catch (const std::bad_alloc&) {
    ::close(fd);
    throw;
  }
  ::close(fd);
  data.resize(size);
  return data;
}

std::int64_t CountLinesAtEnd(const fs::path& path) {
  std::int64_t lines = 1;
  bool pendingCr = false;
  ReadChunks(path, [&](const char* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
      const char c = p[i];
      if (c == '\n') {
        if (!pendingCr) ++lines;  // a CR just before already counted this break
        pendingCr = false;
      } else if (c == '\r') {
        ++lines;
        pendingCr = true;
      } else {
        pendingCr = false;
      }
    }
  });
  return lines;
}

}  // namespace platform
